// The host's message rules, outlets and cords, deferred calls and the text forms of
// atoms, seen through a probe class linked into the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "host/patch.h"
#include "support/patch_fixture.h"

namespace {

// The object header comes first because the creators and handlers reinterpret the kosdk::Object
// pointer from newobject as a Probe. out is filled only by probe_new and made_with only by
// pair_new.
struct Probe {
  kosdk::Object ob;
  kosdk::Outlet* out[2];
  std::int32_t made_with[2];
};

kosdk::Class* probe_class;
kosdk::Class* pair_class;
// Every probe and pair handler appends to this log. SetUp clears it, and tests clear it again
// before each step whose calls they compare.
std::string calls;

// The right outlet fires before the left, so printed lines show p.1 before p.0, and "bang;" is
// logged before any receiver logs the 7.
void probe_bang(Probe* x) {
  calls += "bang;";
  kosdk::outlet_bang(x->out[1]);
  kosdk::outlet_int(x->out[0], 7);
}
// Appends words to the call log.
void log(std::initializer_list<std::string> words) {
  for (const std::string& w : words) calls += w;
}

// Besides ints, this handler receives floats (truncated toward zero) and one-number lists, as the
// case table shows.
void probe_int(Probe*, std::int32_t n) { log({"int ", std::to_string(n), ";"}); }
// The float is narrowed to float and printed with format_float, so a missing optional float prints
// as "0.0" and 2.5 as "2.5".
void probe_typed(Probe*, std::int32_t a, double b, std::int32_t c) {
  log({"typed ", std::to_string(a), " ", kohost::format_float(static_cast<float>(b)), " ", std::to_string(c), ";"});
}
void probe_need(Probe*, double a) { log({"need ", kohost::format_float(static_cast<float>(a)), ";"}); }
void probe_right(Probe*, std::int32_t n) { log({"right ", std::to_string(n), ";"}); }
// Re-sends the selector and atoms unchanged on outlet 0. With a cord from p 0 back to p 0, this
// recurses until the host drops the message with a stack overflow error.
void probe_relay(Probe* x, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::outlet_anything(x->out[0], s, static_cast<short>(argc), argv);
}
// Logs the selector and each atom in its text form, giving for example "later go 2 x;".
void probe_later(Probe*, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  log({"later ", s->s_name});
  for (int i = 0; i < argc; ++i) log({" ", kohost::format_atom(argv[i])});
  log({";"});
}
// Queues probe_later with the selector go and this message's atoms. A second defer from the same
// object replaces the waiting one, so only the last atoms are logged.
void probe_defer(Probe* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::defer_low(&x->ob, kosdk::handler<probe_later>(), kosdk::gensym("go"), static_cast<short>(argc), argv);
}
// Bound as A_CANT, so a "send p assist" line is refused as not understood. The test shows the same
// inlet text for inlet 0 and inlet 9, and text only for outlet 1.
void probe_assist(Probe*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet, {"(int) left", "(bang) right"});
}
Probe* probe_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom*) {
  // The host reports this null return as could not create "probe".
  if (argc == 1) return nullptr;  // a creation that fails
  auto* x = reinterpret_cast<Probe*>(kosdk::newobject(probe_class));
  // Outlets are made right to left: this first one becomes outlet 1, and the outlet_new below
  // becomes outlet 0.
  x->out[1] = kosdk::bangout(&x->ob);
  x->out[0] = kosdk::outlet_new(&x->ob, nullptr);
  // This adds inlet 1, so patch.inlets reports 2. Ints arriving there go to probe_right through
  // addinx(1).
  kosdk::intin(&x->ob, 1);
  return x;
}
int probe_main() {
  kosdk::setup<probe_new, nullptr, kosdk::A_GIMME>(&probe_class, sizeof(Probe));
  kosdk::addbang<probe_bang>();
  kosdk::addint<probe_int>();
  // The first long is required and the other two are optional. An empty "typed", or a symbol in
  // the long's place, fails with bad arguments, and extra atoms are ignored.
  kosdk::addmess<probe_typed, kosdk::A_LONGARG, kosdk::A_DEFFLOAT, kosdk::A_DEFLONG>("typed");
  kosdk::addmess<probe_need, kosdk::A_FLOATARG>("need");
  kosdk::addmess<probe_relay, kosdk::A_GIMME>("relay");
  kosdk::addmess<probe_defer, kosdk::A_GIMME>("defer");
  kosdk::addinx<probe_right>(1);
  kosdk::addmess<probe_assist, kosdk::A_CANT>("assist");
  return 0;
}

// A class made from two optional longs.
Probe* pair_new(std::int32_t a, std::int32_t b) {
  auto* x = reinterpret_cast<Probe*>(kosdk::newobject(pair_class));
  x->made_with[0] = a;
  x->made_with[1] = b;
  return x;
}
void pair_bang(Probe* x) {
  log({"made ", std::to_string(x->made_with[0]), " ", std::to_string(x->made_with[1]), ";"});
}
int pair_main() {
  kosdk::setup<pair_new, nullptr, kosdk::A_DEFLONG, kosdk::A_DEFLONG>(&pair_class, sizeof(Probe));
  kosdk::addbang<pair_bang>();
  // Makes "new c pair-too 8" build this same class.
  kosdk::alias("pair-too");
  return 0;
}

class HostTest : public PatchTest {
 protected:
  // Both classes are registered before each test; PatchTest supplies patch, run and mistakes.
  void SetUp() override {
    kohost::register_class("probe", probe_main);
    kohost::register_class("pair", pair_main);
    calls.clear();
  }
};

TEST_F(HostTest, SelectorsReachTheirHandlersAndNumbersFallBack) {
  run("new p probe");
  struct Case {
    const char* line;
    const char* calls;
    const char* printed;
  } cases[] = {
      {"send p 5", "int 5;", ""},
      {"send p -2.7", "int -2;", ""},  // a float with only an int handler is truncated toward zero
      {"send p list 9", "int 9;", ""},  // a one-number list goes as that number
      {"send p typed 1 2.5 3 extra", "typed 1 2.5 3;", ""},
      {"send p typed 1.9", "typed 1 0.0 0;", ""},  // optional places are 0, a float long truncates
      {"send p typed 4 5", "typed 4 5.0 0;", ""},
      {"send p typed", "", "error: probe: bad arguments for message \"typed\"\n"},
      {"send p typed x", "", "error: probe: bad arguments for message \"typed\"\n"},
      {"send p need", "", "error: probe: bad arguments for message \"need\"\n"},
      {"send p 1 2 3", "", "error: probe: doesn't understand \"list\"\n"},
      {"send p nothing 1", "", "error: probe: doesn't understand \"nothing\"\n"},
      {"send p assist", "", "error: probe: doesn't understand \"assist\"\n"},  // hidden
      {"send p:1 4.9", "right 4;", ""},
      {"send p:1 fwd 2", "", "error: probe: doesn't understand \"fwd\"\n"},
  };
  // Each case starts with an empty log, so a row's calls belong to that line alone.
  for (const Case& c : cases) {
    calls.clear();
    EXPECT_EQ(run(c.line), c.printed) << c.line;
    EXPECT_EQ(calls, c.calls) << c.line;
  }
  // Handler errors appear in run's output, so the script's own mistakes must stay empty.
  EXPECT_EQ(mistakes(), "");
}

TEST_F(HostTest, CreationCodesAndAliases) {
  EXPECT_EQ(run("new a pair\nsend a bang\nnew b pair 3 -4.5\nsend b bang\nnew c pair-too 8\nsend c bang"), "");
  EXPECT_EQ(calls, "made 0 0;made 3 -4;made 8 0;");
  run("new d pair x");
  // Each mistake is prefixed with the line's number within that run call, here 1.
  EXPECT_EQ(mistakes(), "kohost: 1: pair: bad creation arguments\n");
  run("new e probe 1");
  EXPECT_EQ(mistakes(), "kohost: 1: could not create \"probe\"\n");
  run("new f nosuchclass");
  EXPECT_EQ(mistakes(), "kohost: 1: no class \"nosuchclass\"\n");
}

TEST_F(HostTest, OutletsAreMadeRightToLeftAndCordsRunDepthFirstInOrder) {
  run("new p probe\nnew q probe\nnew r probe");
  kosdk::Object* p = patch.find("p");
  EXPECT_EQ(patch.outlets(p), 2);
  EXPECT_EQ(patch.inlets(p), 2);
  // Cords from one outlet are followed in the order they were made: p 0 reaches q before r. Each
  // receiver finishes before the next starts. q only logs its int and sends nothing, so r's inlet
  // 1 gets nothing.
  run("connect p 0 q 0\nconnect p 0 r 0\nconnect q 0 r 1");
  // p bangs out of its right outlet first; its int 7 reaches q (which relays nothing but
  // prints int) before r, and each inlet in turn.
  calls.clear();
  EXPECT_EQ(run("send p bang"), "p.1: bang\np.0: int 7\n");
  EXPECT_EQ(calls, "bang;int 7;int 7;");
  calls.clear();
  run("disconnect p 0 r 0\nsend p bang");
  EXPECT_EQ(calls, "bang;int 7;");
  // Outlet 5 and inlet 2 do not exist on a probe, and the cord p 0 to r 0 was already removed,
  // giving three numbered mistakes.
  run("connect p 5 q 0\nconnect p 0 q 2\ndisconnect p 0 r 0");
  EXPECT_EQ(mistakes(),
            "kohost: 1: cannot connect p 5 to q 0\nkohost: 2: cannot connect p 0 to q 2\n"
            "kohost: 3: no cord from p 0 to r 0\n");
}

TEST_F(HostTest, ACordLoopIsCutWithAnErrorInsteadOfOverflowingTheStack) {
  run("new p probe\nconnect p 0 p 0");
  const std::string out = run("send p relay 1");
  // The first relay is printed before the guard stops the loop, so the test looks for both lines
  // in sequence.
  EXPECT_NE(out.find("p.0: relay 1\nerror: probe: stack overflow, message \"relay\" dropped\n"), std::string::npos);
}

TEST_F(HostTest, FreeingAnObjectCutsItsCordsBothWays) {
  run("new p probe\nnew q probe\nconnect p 0 q 0\nconnect q 0 p 0\nfree q");
  calls.clear();
  // After q is freed, p's int 7 has no cord left, so only p's own bang is logged.
  EXPECT_EQ(run("send p bang"), "p.1: bang\np.0: int 7\n");
  EXPECT_EQ(calls, "bang;");
  run("send q bang");
  EXPECT_EQ(mistakes(), "kohost: 1: no object \"q\"\n");
}

TEST_F(HostTest, DeferredCallsReplaceTheOneWaitingAndRunAfterTheLineUnlessHeld) {
  run("new p probe\nsend p defer 1");
  // Without hold, the deferred call runs as soon as the line finishes.
  EXPECT_EQ(calls, "later go 1;");
  calls.clear();
  run("defer hold\nsend p defer 1\nsend p defer 2 x");
  EXPECT_EQ(calls, "");
  // A count of 1 after two defers shows the second defer replaced the first.
  EXPECT_EQ(kohost::deferred_count_on_thread(), 1u);
  run("defer run");
  EXPECT_EQ(calls, "later go 2 x;");
  calls.clear();
  run("defer hold\nsend p defer 3\nfree p\ndefer run");
  // The call queued before free p is dropped when defer run comes.
  EXPECT_EQ(calls, "");  // a freed object's calls are dropped
}

TEST_F(HostTest, AssistTextsAnswerEveryInletAndOnlyOutletsThatHaveOne) {
  EXPECT_EQ(run("new p probe\nassist p inlet 0\nassist p inlet 9\nassist p outlet 1\nassist p outlet 2"),
            "assist p inlet 0: echo e   c  h   o\nassist p inlet 9: echo e   c  h   o\n"
            "assist p outlet 1: (bang) right\nassist p outlet 2:\n");
}

TEST(AtomText, FloatsPrintShortestWithAPointNumbersReadBack) {
  struct Case {
    float f;
    const char* text;
  } cases[] = {{1.0f, "1.0"},        {63.5f, "63.5"},   {-0.5f, "-0.5"},      {1e20f, "1e+20"},
               {0.1f, "0.1"},        {-0.0f, "-0.0"},   {320.0f, "320.0"},    {16777216.0f, "16777216.0"},
               {1e-45f, "1e-45"},    {__builtin_nanf(""), "nan"}, {-__builtin_nanf(""), "nan"},
               {__builtin_inff(), "inf"}, {-__builtin_inff(), "-inf"}};
  // Floats print in their shortest form, with ".0" added when integral. The sign of NaN is
  // dropped, while -0.0 keeps its sign.
  for (const Case& c : cases) EXPECT_EQ(kohost::format_float(c.f), c.text);
}

TEST(AtomText, SymbolsAreQuotedWhenTheyWouldNotReadBackAsThemselves) {
  struct Case {
    const char* sym;
    const char* text;
  } cases[] = {{"map", "map"},           {"inter/extra(-)polate", "inter/extra(-)polate"},
               {"12", "\"12\""},         {"1.5", "\"1.5\""},
               {"nan", "\"nan\""},       {"a b", "\"a b\""},
               {"", "\"\""},             {"#x", "\"#x\""},
               {"say \"hi\"", "\"say \\\"hi\\\"\""}, {"1e", "1e"},
               // Bytes a terminal would act on, or that are not ASCII, print as in console lines.
               {"\x1B]0;x\a", "\"\\x1B]0;x\\a\""}, {"a\tb\n", "\"a\\tb\\n\""},
               {"caf\xC3\xA9", "\"caf\\xC3\\xA9\""}, {"\x7F\\", "\"\\x7F\\\\\""}};
  // "12", "1.5" and "nan" would read back as numbers, so they are quoted. "1e" reads as no number
  // and stays bare. Empty text, a space and a leading # are quoted too. Quotes and backslashes are
  // escaped.
  for (const Case& c : cases) EXPECT_EQ(kohost::format_atom(kosdk::sym_atom(c.sym)), c.text) << c.sym;
  // The minimum int32 is written as -2147483647 - 1 so the literal stays in range.
  EXPECT_EQ(kohost::format_atom(kosdk::long_atom(-2147483647 - 1)), "-2147483648");
}

TEST(AtomText, EmissionLinesEscapeTheSelectorAndSymbols) {
  const kosdk::Atom atoms[] = {kosdk::sym_atom("\x1B[2J"), kosdk::float_atom(0.5f), kosdk::sym_atom("plain")};
  const kohost::Emission e{nullptr, 1, kosdk::gensym("\x1B]0;t\a\\"), 3, atoms};
  kohost::LineBuffer line;
  // The line takes the form id.outlet, then the selector, then the atoms. The selector is escaped
  // but not quoted, while an escaped symbol atom is also quoted.
  EXPECT_EQ(line.emission("x", e), "x.1: \\x1B]0;t\\a\\\\ \"\\x1B[2J\" 0.5 plain\n");
}

TEST(AtomText, ConsoleTextEscapesControlAndHighBytes) {
  // Tab, bell, newline and backslash get short escapes. Other control bytes, 0x7F and bytes above
  // 0x7F get \x escapes.
  EXPECT_EQ(kohost::escape_text("a\tb\a\n\\ \x01\x7F\xD0"), "a\\tb\\a\\n\\\\ \\x01\\x7F\\xD0");
}

TEST(AtomText, NumberTokens) {
  using kohost::NumberToken;
  struct Case {
    const char* token;
    NumberToken kind;
    double value;
  } cases[] = {
      {"5", NumberToken::Long, 5},          {"-17", NumberToken::Long, -17},
      {"+3", NumberToken::Long, 3},         {"2147483647", NumberToken::Long, 2147483647},
      {"2147483648", NumberToken::OutOfRange, 0}, {"-2147483649", NumberToken::OutOfRange, 0},
      {"1.5", NumberToken::Float, 1.5},     {"-.25", NumberToken::Float, -0.25},
      {"3.", NumberToken::Float, 3},        {"1e3", NumberToken::Float, 1000},
      {"2E-1", NumberToken::Float, 0.2f},   {"1e39", NumberToken::OutOfRange, 0},
      {"nan", NumberToken::Float, 0},       {"-inf", NumberToken::Float, -__builtin_inf()},
      {"1e", NumberToken::NotNumber, 0},    {"-", NumberToken::NotNumber, 0},
      {"1.2.3", NumberToken::NotNumber, 0}, {"x1", NumberToken::NotNumber, 0},
      {"@pos", NumberToken::NotNumber, 0},  {"-2147483648", NumberToken::Long, -2147483648.0},
      {"007", NumberToken::Long, 7},        {"+.5", NumberToken::Float, 0.5},
      {"1e-50", NumberToken::Float, 0},     {"1.4e-45", NumberToken::Float, 1.4e-45f},
      {"-3.4028236e38", NumberToken::OutOfRange, 0}, {"3.4028234e38", NumberToken::Float, 3.4028234e38f},
  };
  for (const Case& c : cases) {
    kosdk::Atom a{};
    // Longs must fit int32, so 2147483648 is OutOfRange. A float beyond float's range is
    // OutOfRange, but 1e-50 underflows to a Float of 0.
    EXPECT_EQ(kohost::read_number(c.token, a), c.kind) << c.token;
    if (c.kind == NumberToken::Long) {
      EXPECT_EQ(a.a_w.w_long, c.value) << c.token;
    }
    // NaN never compares equal, so its value check is skipped.
    if (c.kind == NumberToken::Float && std::string(c.token) != "nan") {
      EXPECT_EQ(a.a_w.w_float, static_cast<float>(c.value)) << c.token;
    }
  }
}

}  // namespace
