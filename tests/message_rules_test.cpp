// The message rules on their own, as any host uses them: a class whose method table is
// filled by hand, messages handed to kocore::handle(), error lines as the host prints them
// with no patch at work (on standard error).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/bind.h"
#include "core/rules.h"

namespace {

// Tests the message rules that kocore::handle applies to a hand-filled kocore::MethodTable, with
// no host in between. Each test binds plain handler functions, and each handler appends a trace to
// the shared calls string. run_cases then sends a list of messages to one Rec, whose object points
// at a class named "thing". For each message it compares the trace and whatever reached standard
// error. Covered here: numbers falling back to the other numeric type, one-number lists, typed and
// defaulted arguments, A_GIMME, A_CANT, per-inlet int handlers, and rebinding.
struct Rec {
  kosdk::Object ob;
};

// The handlers get no context of their own, so they all write to this global. run_cases clears it
// before each message, so every expectation sees only that one message's calls.
std::string calls;

void on_int(Rec*, std::int32_t n) { calls += "int " + std::to_string(n) + ";"; }
// std::to_string formats a double with six decimals, which is why the expected strings read "float
// 3.000000;".
void on_float(Rec*, double f) { calls += "float " + std::to_string(f) + ";"; }
void on_bang(Rec*) { calls += "bang;"; }
void on_pair(Rec*, std::int32_t a, double b) { calls += "pair " + std::to_string(a) + " " + std::to_string(b) + ";"; }
// Records only the selector and the argument count, which shows that A_GIMME passes on every atom
// untyped and unchecked.
void on_all(Rec*, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom*) {
  calls += std::string(s->s_name) + "/" + std::to_string(argc) + ";";
}
void on_right(Rec*, std::int32_t n) { calls += "right " + std::to_string(n) + ";"; }

// Copies the argument codes in the order listed. An empty list leaves count at zero, which binds a
// method that takes no arguments.
kocore::Codes codes(std::initializer_list<short> list) {
  kocore::Codes c;
  for (short k : list) c.code[c.count++] = k;
  return c;
}

kosdk::Atom num(std::int32_t n) {
  kosdk::Atom a;
  a.a_type = kosdk::A_LONG;
  a.a_w.w_long = n;
  return a;
}
kosdk::Atom num(float f) {
  kosdk::Atom a;
  a.a_type = kosdk::A_FLOAT;
  a.a_w.w_float = f;
  return a;
}
kosdk::Atom sym(const char* s) {
  kosdk::Atom a;
  a.a_type = kosdk::A_SYM;
  a.a_w.w_sym = kosdk::gensym(s);
  return a;
}

struct Message {
  int inlet;
  const char* sel;
  std::vector<kosdk::Atom> atoms;
  const char* calls;
  const char* error;
};

// The class name "thing" is what starts every expected error line. An empty expected error means
// nothing may be printed at all.
void run_cases(const kocore::MethodTable& t, std::initializer_list<Message> cases) {
  kosdk::Class cls;
  cls.name = "thing";
  cls.methods = t;
  Rec r{};
  r.ob.o_class = &cls;
  for (const Message& m : cases) {
    calls.clear();
    // Captures only the handle() call, so only its error line is compared.
    testing::internal::CaptureStderr();
    kocore::handle(&r.ob, m.inlet, kosdk::gensym(m.sel), static_cast<int>(m.atoms.size()), m.atoms.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, m.calls) << m.sel;
    EXPECT_EQ(err, *m.error ? "error: " + std::string(m.error) + "\n" : "") << m.sel;
  }
}

TEST(MessageRules, NumbersFallBackToTheOtherTypeAndOneNumberListsGoAsNumbers) {
  kocore::MethodTable only_int, only_float;
  only_int.bind(kosdk::gensym("int"), kosdk::handler<on_int>(), codes({kosdk::A_LONGARG}));
  only_float.bind(kosdk::gensym("float"), kosdk::handler<on_float>(), codes({kosdk::A_FLOATARG}));
  // A float sent to an int-only table resolves to the Long method, and it truncates toward zero:
  // -2.7 becomes -2. A list holding one number, such as 9.5, goes the same way and becomes 9.
  EXPECT_EQ(only_int.on_float().kind, kocore::MethodTable::Resolved::Long);
  EXPECT_EQ(only_float.on_int().kind, kocore::MethodTable::Resolved::Float);
  run_cases(only_int, {
                          {0, "int", {num(5)}, "int 5;", ""},
                          {0, "float", {num(-2.7f)}, "int -2;", ""},
                          {0, "list", {num(9.5f)}, "int 9;", ""},
                          {0, "list", {num(1), num(2)}, "", "thing: doesn't understand \"list\""},
                          {0, "bang", {}, "", "thing: doesn't understand \"bang\""},
                      });
  run_cases(only_float, {
                            {0, "int", {num(3)}, "float 3.000000;", ""},
                            {0, "float", {num(0.5f)}, "float 0.500000;", ""},
                        });
}

TEST(MessageRules, TypedArgumentsAndTheTwoErrorLines) {
  kocore::MethodTable t;
  // A_LONGARG followed by A_DEFFLOAT: 2.9 truncates to 2, extra atoms are dropped, and a missing
  // float becomes 0. A missing int or a symbol in its place gives the bad-arguments line.
  t.bind(kosdk::gensym("pair"), kosdk::handler<on_pair>(), codes({kosdk::A_LONGARG, kosdk::A_DEFFLOAT}));
  t.bind(kosdk::gensym("all"), kosdk::handler<on_all>(), codes({kosdk::A_GIMME}));
  t.bind(kosdk::gensym("bang"), kosdk::handler<on_bang>(), codes({}));
  t.bind(kosdk::gensym("assist"), kosdk::handler<on_bang>(), codes({kosdk::A_CANT}));
  // Inlet 1 takes only numbers, so a float or a one-number list goes to on_right. Inlet 2 has no
  // binding, so even an int there is not understood.
  t.bind_inlet_int(1, kosdk::handler<on_right>());
  run_cases(t, {
                   {0, "pair", {num(2.9f), num(4)}, "pair 2 4.000000;", ""},
                   {0, "pair", {num(7), num(1.5f), sym("extra")}, "pair 7 1.500000;", ""},
                   {0, "pair", {num(7)}, "pair 7 0.000000;", ""},
                   {0, "pair", {}, "", "thing: bad arguments for message \"pair\""},
                   {0, "pair", {sym("x")}, "", "thing: bad arguments for message \"pair\""},
                   {0, "all", {num(1), sym("b")}, "all/2;", ""},
                   {0, "bang", {}, "bang;", ""},
                   {0, "assist", {}, "", "thing: doesn't understand \"assist\""},
                   {0, "nothing", {num(1)}, "", "thing: doesn't understand \"nothing\""},
                   {1, "float", {num(4.9f)}, "right 4;", ""},
                   {1, "list", {num(6)}, "right 6;", ""},
                   {1, "fwd", {num(6)}, "", "thing: doesn't understand \"fwd\""},
                   {1, "int", {sym("x")}, "", "thing: bad arguments for message \"int\""},
                   {2, "int", {num(1)}, "", "thing: doesn't understand \"int\""},
               });
  // An A_CANT method is stored and find_any returns it. find skips it, and that is why a sent
  // "assist" is not understood.
  EXPECT_NE(t.find_any(kosdk::gensym("assist")), nullptr);
  EXPECT_EQ(t.find(kosdk::gensym("assist")), nullptr);
}

TEST(MessageRules, ALaterBindingReplacesAndTheTableKeepsTheOrderBound) {
  kocore::MethodTable t;
  std::vector<std::string> names;
  for (const char* s : {"b", "a", "int", "d", "c"}) t.bind(kosdk::gensym(s), kosdk::handler<on_bang>(), codes({}));
  // Rebinding "int" replaces its method but keeps its place, still third in bound order.
  t.bind(kosdk::gensym("int"), kosdk::handler<on_int>(), codes({kosdk::A_LONGARG}));
  for (const auto& [sel, m] : t) names.emplace_back(sel->s_name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "int", "d", "c"}));
  EXPECT_EQ(t.on_int().kind, kocore::MethodTable::Resolved::Long);
  // Many selectors: every one is still found.
  for (int i = 0; i < 200; ++i) t.bind(kosdk::gensym(("s" + std::to_string(i)).c_str()), kosdk::handler<on_bang>(), codes({}));
  for (int i = 0; i < 200; ++i) EXPECT_NE(t.find(kosdk::gensym(("s" + std::to_string(i)).c_str())), nullptr) << i;
  // Only s0 to s199 were bound, so this checks that lookup still reports an absent selector once
  // the table holds many entries.
  EXPECT_EQ(t.find(kosdk::gensym("s200")), nullptr);
}

}  // namespace
