// The object side shared by every plug-in: the number rule, keyword passes, banners,
// console dumps and assist texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/args.h"
#include "sdk/console.h"
#include "host/patch.h"

namespace {

using kosdk::float_atom;
using kosdk::long_atom;
using kosdk::sym_atom;

// ArgCursor::read fills one slot per leading number and stops at the first non-number. Here the
// symbol at index 2 ends the read after two slots, out[2] and out[3] stay -1, and the cursor is
// left on the symbol at position 2.
TEST(NumberRule, ANonNumberFillsNothingAndIsNotConsumed) {
  const std::vector<kosdk::Atom> list = {long_atom(4), float_atom(2.5f), sym_atom("x"), long_atom(9)};
  double out[4] = {-1, -1, -1, -1};
  kosdk::ArgCursor cur(static_cast<std::int32_t>(list.size()), list.data());
  EXPECT_EQ(cur.read(out, 4), 2);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[1], 2.5);
  EXPECT_EQ(out[2], -1.0);  // kept
  EXPECT_EQ(out[3], -1.0);  // the same symbol again
  EXPECT_EQ(cur.position(), 2);
  // Reading stops at the end of the list.
  double more[2] = {7, 7};
  // With a count of 1, only the first atom (4) is visible. Two slots are asked for but one is
  // filled, and more[1] keeps 7.
  EXPECT_EQ(kosdk::read_numbers(1, list.data(), more, 2), 1);
  EXPECT_EQ(more[1], 7.0);
}

// to_long truncates toward zero, so -2.7 gives -2, not -3. Values past the 32-bit range clamp to
// its limits, and NaN gives 0.
TEST(NumberRule, FloatsBecomeLongsTruncatedTowardZeroAndSaturating) {
  EXPECT_EQ(kosdk::to_long(-2.7), -2);
  EXPECT_EQ(kosdk::to_long(2.7), 2);
  EXPECT_EQ(kosdk::to_long(1e20), 2147483647);
  EXPECT_EQ(kosdk::to_long(-1e20), -2147483647 - 1);
  EXPECT_EQ(kosdk::to_long(__builtin_nan("")), 0);
}

// first_kind reports the kind of the first atom only. read_as then converts every number to that
// kind. A non-number still takes up its slot, which differs from read, where it stops the pass.
TEST(KindRule, TheFirstAtomSetsTheKindAndEveryAtomKeepsItsPlace) {
  kosdk::NumberKind kind = kosdk::NumberKind::Float;
  // An empty list has no first atom, so first_kind returns false.
  EXPECT_FALSE(kosdk::first_kind(0, nullptr, kind));
  const std::vector<kosdk::Atom> longs = {long_atom(4), float_atom(-2.7f), sym_atom("x"), long_atom(9), long_atom(1)};
  ASSERT_TRUE(kosdk::first_kind(5, longs.data(), kind));
  EXPECT_EQ(kind, kosdk::NumberKind::Long);
  // A float among longs is truncated; the symbol fills nothing but is passed over.
  double out[4] = {-1, -1, -1, -1};
  kosdk::ArgCursor cur(5, longs.data());
  // read_as returns 4 although only three slots got values. The symbol used slot 2 and left its -1
  // in place.
  EXPECT_EQ(cur.read_as(kind, out, 4), 4);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[1], -2.0);
  EXPECT_EQ(out[2], -1.0);
  EXPECT_EQ(out[3], 9.0);
  EXPECT_EQ(cur.position(), 4);
  // The end of the list ends the reading.
  double rest[3] = {7, 7, 7};
  // Only atom 4 (value 1) remains, so one slot of three is filled whatever kind is asked for.
  EXPECT_EQ(cur.read_as(kosdk::NumberKind::Float, rest, 3), 1);
  EXPECT_EQ(rest[0], 1.0);
  EXPECT_EQ(rest[1], 7.0);
  const std::vector<kosdk::Atom> floats = {float_atom(2.5f), long_atom(3)};
  ASSERT_TRUE(kosdk::first_kind(2, floats.data(), kind));
  EXPECT_EQ(kind, kosdk::NumberKind::Float);
  // A symbol as first atom gives no kind, and first_kind returns false.
  EXPECT_FALSE(kosdk::first_kind(1, std::vector<kosdk::Atom>{sym_atom("x")}.data(), kind));
}

// Runs keyword passes over keys "@a" (two numbers) and "@b" (one number), recording what
// each key read.
std::string passes(const std::vector<kosdk::Atom>& list, kosdk::Passes kind) {
  // Key 0 ("@a") reads up to two numbers and key 1 ("@b") up to one. Each call appends its key
  // letter, the count read, and v[0], which stays 0 when nothing was read.
  std::string seen;
  kosdk::keyword_passes(static_cast<std::int32_t>(list.size()), list.data(), kind,
                     {kosdk::gensym("@a"), kosdk::gensym("@b")}, [&](int key, kosdk::ArgCursor& cur) {
                       double v[2] = {0, 0};
                       const int n = cur.read(v, key == 0 ? 2 : 1);
                       seen += (key == 0 ? "a" : "b") + std::to_string(n) + ":" +
                               std::to_string(static_cast<int>(v[0])) + ";";
                     });
  return seen;
}

// Single makes one pass in which keys may only appear in key order, so "@b" followed by "@a" stops
// after "@b". Repeated starts new passes, letting keys come in any order and repeat. A key's read
// stops at the next symbol, whether that symbol is a key or not.
TEST(KeywordPasses, KeysMatchInTheirOrderWithinAPassAndAnyOrderAcrossPasses) {
  const auto a = sym_atom("@a");
  const auto b = sym_atom("@b");
  const auto n = long_atom(5);
  struct Case {
    std::vector<kosdk::Atom> list;
    kosdk::Passes kind;
    const char* seen;
  } cases[] = {
      {{}, kosdk::Passes::Repeated, ""},
      {{a, n, n, b, n}, kosdk::Passes::Single, "a2:5;b1:5;"},
      {{b, n, a, n, n}, kosdk::Passes::Repeated, "b1:5;a2:5;"},    // two passes
      {{b, n, a, n, n}, kosdk::Passes::Single, "b1:5;"},            // "@a" had its turn
      {{n, a, n, n}, kosdk::Passes::Repeated, ""},                  // a first atom that is no key
      {{a, b, n}, kosdk::Passes::Repeated, "a0:0;b1:5;"},           // "@b" is tried as the next key
      {{a, n, sym_atom("zz"), b, n}, kosdk::Passes::Repeated, "a1:5;"},  // stops at an unknown atom
      {{b}, kosdk::Passes::Repeated, ""},                           // one atom: no pass
      {{b}, kosdk::Passes::Single, "b0:0;"},
      {{b, n, b, n, b, n}, kosdk::Passes::Repeated, "b1:5;b1:5;b1:5;"},
  };
  // Each case runs the helper on its own list, so one case's result cannot carry into another.
  for (const Case& c : cases) EXPECT_EQ(passes(c.list, c.kind), c.seen);
}

// Collects console lines while a piece of the SDK posts them.
class ConsoleTest : public ::testing::Test {
 protected:
  // The callback receives this as ctx, so each fixture collects only its own patch's lines. Error
  // lines get the "error: " prefix so tests can tell them apart.
  ConsoleTest() {
    patch.on_console(
        [](void* ctx, bool is_error, std::string_view text) {
          static_cast<ConsoleTest*>(ctx)->lines.push_back((is_error ? "error: " : "") + std::string(text));
        },
        this);
  }
  // The patch is declared before lines, so it is constructed first.
  kohost::Patch patch;
  std::vector<std::string> lines;
};

// Every form must post exactly one line, which ASSERT_EQ checks before the text is compared. The
// same date, time and numeric value go to each form.
TEST_F(ConsoleTest, BannerForms) {
  const char* date = "Oct 23 2005";
  const char* time = "04:36:08";
  const std::string b53(53, ' '), b33(33, ' '), b12(12, ' ');
  struct Case {
    kosdk::Banner form;
    std::string line;
  } cases[] = {
      {kosdk::Banner::BellStamp53, "Oct 23 2005 \t \a \t  04:36:08\t \a \t 0000abcdd" + b53 + "ko-x   ko objects"},
      {kosdk::Banner::BellStamp33, "Oct 23 2005 \t \a \t  04:36:08\t \a \t 0000abcdd" + b33 + "ko-x   ko objects"},
      {kosdk::Banner::Stamp33, "Oct 23 2005 \t \a \t  04:36:08\t 0000abcdd" + b33 + "ko-x   ko objects"},
      {kosdk::Banner::Stamp12, "Oct 23 2005 \t \a \t  04:36:08\t 0000abcdd" + b12 + "ko-x   ko objects"},
      {kosdk::Banner::TabStamp, "\t \t \a \t  0000abcdd\t  \t\t\tko-x ko objects04:36:08"},
      {kosdk::Banner::ShortStamp, "Oct 23 2005 \t \a \t  04:36:08\t 000abcdd"},
      {kosdk::Banner::Framed, "\xD0\xD0\xD0\xD0\xD0\xD0\xD0ko-x, ko objects\xD0\xD0\xD0\xD0\xD0\xD0\xD0\t\tv.Ax14@"},
      // A fixed stamp: no name, no time.
      {kosdk::Banner::FixedStamp, "// 20041212   \xF5\xF5\xF5  \xF8\xF8\xF8\xF8\xF8\xF8  \xF5\xF5\xF5"},
  };
  for (const Case& c : cases) {
    // Lines are cleared per case so lines[0] is always the current form's banner.
    lines.clear();
    // post_banner runs inside patch.within so its output reaches the on_console callback
    // registered in the fixture.
    patch.within([&] { kosdk::post_banner(c.form, "ko-x", 0xabcd, date, time); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
  }
  // A negative time value prints as its 32-bit two's complement.
  lines.clear();
  patch.within([&] { kosdk::post_banner(kosdk::Banner::ShortStamp, "ko-x", -1, date, time); });
  EXPECT_EQ(lines[0], "Oct 23 2005 \t \a \t  04:36:08\t ffffffffd");
}

// post_dump frames the title with separator lines, then formats each field with its printf-style
// pattern. For example, %ld with -56 prints "-56" and %f with 0.5 prints "0.500000". Another
// separator pair closes the dump.
TEST_F(ConsoleTest, DumpFramesItsFieldLines) {
  patch.within([] { kosdk::post_dump("  title 1.0", {{" n  = %ld", std::int32_t{-56}}, {" f  = %f", 0.5}}); });
  EXPECT_EQ(lines, (std::vector<std::string>{" \t", " \t", "  title 1.0", " \t", " n  = -56", " f  = 0.500000",
                                             " \t\t", " \t"}));
}

// With two outlet texts, index 2 and index -1 are out of range and leave the buffer as it was,
// while index 1 copies "(float) b". An inlet at any index, even 5 with one text given, gets the
// kEchoInlet text.
TEST(Assist, InletTextForAnyIndexOutletTextOnlyWhereThereIsOne) {
  char text[kosdk::kTextBufferSize] = "untouched";
  kosdk::assist_texts(kosdk::ASSIST_OUTLET, 2, text, kosdk::kEchoInlet, {"(list) a", "(float) b"});
  EXPECT_STREQ(text, "untouched");
  kosdk::assist_texts(kosdk::ASSIST_OUTLET, -1, text, kosdk::kEchoInlet, {"(list) a", "(float) b"});
  EXPECT_STREQ(text, "untouched");
  kosdk::assist_texts(kosdk::ASSIST_OUTLET, 1, text, kosdk::kEchoInlet, {"(list) a", "(float) b"});
  EXPECT_STREQ(text, "(float) b");
  kosdk::assist_texts(kosdk::ASSIST_INLET, 5, text, kosdk::kEchoInlet, {"(list) a"});
  EXPECT_STREQ(text, "echo e   c  h   o");
}

}  // namespace
