/*
 * Formats what objects post to the console: post_banner picks one of several fixed layouts for the
 * load banner, post_dump frames a title and its field lines between short separator posts, and
 * assist_texts copies an inlet or outlet text into the host's buffer. All output goes through
 * kosdk::post or kosdk::sprintf, and nothing is kept between calls.
 */
#include "sdk/console.h"

namespace kosdk {

namespace {
constexpr const char* kAttribution = "ko objects";
constexpr const char* kBlanks53 = "                                                     ";
constexpr const char* kBlanks33 = "                                 ";
constexpr const char* kBlanks12 = "            ";
constexpr const char* kD0x7 = "\xD0\xD0\xD0\xD0\xD0\xD0\xD0";
}  // namespace

void post_banner(Banner form, const char* name, std::int32_t time, const char* date, const char* clock) {
  // The time is reinterpreted as unsigned, so a negative stamp prints as its 32-bit pattern; for
  // example, -1 gives ffffffff.
  const unsigned t = static_cast<std::uint32_t>(time);
  switch (form) {
    case Banner::BellStamp53:
    case Banner::BellStamp33:
      // The two bell forms differ only in the blank padding before the name, and Stamp33 and
      // Stamp12 differ in the same way.
      kosdk::post("%s \t \a \t  %s\t \a \t %08xd%s%s   %s", date, clock, t,
                form == Banner::BellStamp53 ? kBlanks53 : kBlanks33, name, kAttribution);
      break;
    case Banner::Stamp33:
    case Banner::Stamp12:
      kosdk::post("%s \t \a \t  %s\t %08xd%s%s   %s", date, clock, t, form == Banner::Stamp33 ? kBlanks33 : kBlanks12,
                name, kAttribution);
      break;
    case Banner::TabStamp:
      kosdk::post("\t \t \a \t  %08xd\t  \t\t\t%s %s%s", t, name, kAttribution, clock);
      break;
    case Banner::ShortStamp:
      kosdk::post("%s \t \a \t  %s\t %07xd", date, clock, t);
      break;
    case Banner::Framed:
      kosdk::post("%s%s, %s%s\t\tv.%s", kD0x7, name, kAttribution, kD0x7, "Ax14@");
      break;
    case Banner::FixedStamp:
      kosdk::post("%s", "// 20041212   \xF5\xF5\xF5  \xF8\xF8\xF8\xF8\xF8\xF8  \xF5\xF5\xF5");
      break;
  }
}

void post_dump(const char* title_line, std::initializer_list<DumpLine> fields) {
  kosdk::post(" \t");
  kosdk::post(" \t");
  kosdk::post("%s", title_line);
  kosdk::post(" \t");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Formats come from the caller's DumpLine entries, so the nonliteral-format warning is silenced
  // for this loop; is_long picks the long or double argument, which must match the entry's one
  // conversion.
  for (const DumpLine& f : fields) {
    if (f.is_long)
      kosdk::post(f.format, f.l);
    else
      kosdk::post(f.format, f.d);
  }
#pragma GCC diagnostic pop
  kosdk::post(" \t\t");
  kosdk::post(" \t");
}

void assist_texts(std::int32_t kind, std::int32_t index, char* text, const char* inlet,
                  std::initializer_list<const char*> outlets) {
  if (kind == kosdk::ASSIST_INLET) {
    kosdk::sprintf(text, "%s", inlet);
  } else if (kind == kosdk::ASSIST_OUTLET && index >= 0 && static_cast<std::size_t>(index) < outlets.size()) {
    kosdk::sprintf(text, "%s", outlets.begin()[index]);
  }
}

}  // namespace kosdk
