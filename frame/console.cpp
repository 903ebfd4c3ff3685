/*
 * Writes console text for the host through max::post and fills assist strings through
 * max::sprintf. post_banner chooses one of several fixed banner layouts from the Banner form.
 * post_dump surrounds caller-supplied format and value pairs with blank padding lines.
 * assist_texts writes either the single inlet text or the outlet text at an index into the
 * caller's buffer.
 */
#include "frame/console.h"

namespace ko {

namespace {
constexpr const char* kAttribution = "ko objects";
// These are runs of blanks. The banner form decides which one goes between the time stamp and the
// name.
constexpr const char* kBlanks53 = "                                                     ";
constexpr const char* kBlanks33 = "                                 ";
constexpr const char* kBlanks12 = "            ";
constexpr const char* kD0x7 = "\xD0\xD0\xD0\xD0\xD0\xD0\xD0";
}  // namespace

void post_banner(Banner form, const char* name, std::int32_t time, const char* date, const char* clock) {
  // The signed time is reinterpreted as unsigned so that the hex conversion gets an unsigned
  // argument. A negative time prints as its two's-complement bits, so -1 prints as ffffffff.
  const unsigned t = static_cast<std::uint32_t>(time);
  switch (form) {
    case Banner::BellStamp53:
    case Banner::BellStamp33:
      // The two bell forms share one layout. Only the padding differs: kBlanks53 for BellStamp53
      // and kBlanks33 for BellStamp33.
      max::post("%s \t \a \t  %s\t \a \t %08xd%s%s   %s", date, clock, t,
                form == Banner::BellStamp53 ? kBlanks53 : kBlanks33, name, kAttribution);
      break;
    case Banner::Stamp33:
    case Banner::Stamp12:
      max::post("%s \t \a \t  %s\t %08xd%s%s   %s", date, clock, t, form == Banner::Stamp33 ? kBlanks33 : kBlanks12,
                name, kAttribution);
      break;
    case Banner::TabStamp:
      max::post("\t \t \a \t  %08xd\t  \t\t\t%s %s%s", t, name, kAttribution, clock);
      break;
    case Banner::ShortStamp:
      max::post("%s \t \a \t  %s\t %07xd", date, clock, t);
      break;
    case Banner::Framed:
      max::post("%s%s, %s%s\t\tv.%s", kD0x7, name, kAttribution, kD0x7, "Ax14@");
      break;
    case Banner::FixedStamp:
      max::post("%s", "// 20041212   \xF5\xF5\xF5  \xF8\xF8\xF8\xF8\xF8\xF8  \xF5\xF5\xF5");
      break;
  }
}

void post_dump(const char* title_line, std::initializer_list<DumpLine> fields) {
  max::post(" \t");
  max::post(" \t");
  max::post("%s", title_line);
  max::post(" \t");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Each field's format is used as given, which is why the warning is suppressed. is_long decides
  // whether l or d is passed, so the format must match that member.
  for (const DumpLine& f : fields) {
    if (f.is_long)
      max::post(f.format, f.l);
    else
      max::post(f.format, f.d);
  }
#pragma GCC diagnostic pop
  max::post(" \t\t");
  max::post(" \t");
}

void assist_texts(std::int32_t kind, std::int32_t index, char* text, const char* inlet,
                  std::initializer_list<const char*> outlets) {
  if (kind == max::ASSIST_INLET) {
    max::sprintf(text, "%s", inlet);
  } else if (kind == max::ASSIST_OUTLET && index >= 0 && static_cast<std::size_t>(index) < outlets.size()) {
    max::sprintf(text, "%s", outlets.begin()[index]);
  }
}

}  // namespace ko
