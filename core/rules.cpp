/*
 * Carries out the out-of-line half of the message rules. handle() sends inlets from 1 on to their
 * long handler, tries the lone-number and bang path through the resolved handlers, and otherwise
 * falls to handle_left. handle_left looks the selector up in the class's method table, swaps the
 * int and float handlers, and unwraps a one-number list by re-entering itself with that number's
 * own selector. call() hands raw atoms to a gimme handler, or converts them into typed arguments
 * first. Every error line is formatted by report() and goes to the host adapter.
 */
#include "core/rules.h"

#include <cstdio>
#include <string_view>

#include "core/adapter.h"

namespace kocore {

namespace {

void report(const kosdk::Object* x, const char* what, const kosdk::Symbol* sel) {
  char line[512];
  // snprintf returns the length the whole line would have had, which may be 512 or more.
  const int n = std::snprintf(line, sizeof line, "%s: %s \"%s\"", x->o_class->name.c_str(), what, sel->s_name);
  // A line cut short is sent as its first 511 bytes, without the terminating NUL; a negative n
  // (encoding failure) sends nothing.
  if (n > 0) adapter::object_error(x, std::string_view(line, n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

void not_understood(const kosdk::Object* x, const kosdk::Symbol* sel) { report(x, "doesn't understand", sel); }
void bad_arguments(const kosdk::Object* x, const kosdk::Symbol* sel) { report(x, "bad arguments for message", sel); }

bool is_number(const kosdk::Atom& a) { return a.a_type == kosdk::A_LONG || a.a_type == kosdk::A_FLOAT; }

void call(const Method& m, kosdk::Object* x, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  // A gimme handler takes the selector and the raw atoms, so no conversion or arity check is done
  // here.
  if (m.codes.gimme()) {
    reinterpret_cast<kosdk::gimme_fn>(m.fn)(x, sel, argc, argv);
    return;
  }
  TypedArg args[kMaxTypedArgs];
  // A method with no caller cannot be called with typed arguments, so it is reported like atoms
  // that fail conversion.
  if (!m.caller || !convert_typed(m.codes, argc, argv, args)) {
    bad_arguments(x, sel);
    return;
  }
  m.caller(m.fn, x, args);
}

void handle_left(kosdk::Object* x, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  const MethodTable& t = x->o_class->methods;
  const Selectors& s = selectors();
  if (const Method* m = t.find(sel)) return call(*m, x, sel, argc, argv);
  // A number goes to the handler of the other number type.
  if (sel == s.int_ || sel == s.float_) {
    // The received selector is passed on, so a bad-arguments line names the message that was sent,
    // not the handler it reached.
    if (const Method* m = t.find(sel == s.int_ ? s.float_ : s.int_)) return call(*m, x, sel, argc, argv);
  }
  // A one-number list goes as that number.
  if (sel == s.list && argc == 1 && is_number(argv[0]))
    return handle_left(x, argv[0].a_type == kosdk::A_LONG ? s.int_ : s.float_, argc, argv);
  not_understood(x, sel);
}

void handle_int_inlet(kosdk::Object* x, int inlet, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  const Selectors& s = selectors();
  const kosdk::method fn = x->o_class->methods.inlet_int(inlet);
  // A list counts only when it has one atom; whether that atom is a number is checked next.
  const bool numeric_sel = sel == s.int_ || sel == s.float_ || (sel == s.list && argc == 1);
  if (!fn || !numeric_sel) return not_understood(x, sel);
  // argc can be 0 here when an int or float selector arrives with no atoms.
  if (argc < 1 || !is_number(argv[0])) return bad_arguments(x, sel);
  const std::int32_t v = argv[0].a_type == kosdk::A_LONG ? argv[0].a_w.w_long : kosdk::to_long(argv[0].a_w.w_float);
  reinterpret_cast<kosdk::long_fn>(fn)(x, v);
}

}  // namespace

void handle(kosdk::Object* x, int inlet, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  // Inlets other than the left one skip every left-inlet rule below.
  if (inlet != 0) return handle_int_inlet(x, inlet, sel, argc, argv);
  // Only lone numbers and bangs take the resolved fast path; lone_message returns None for
  // everything else, which then goes to the table lookup.
  if (handle_lone(x, lone_message(sel, argc, argv))) return;
  handle_left(x, sel, argc, argv);
}

void handle_float_generally(kosdk::Object* x, float v) {
  // The atom lives on this frame; handle_left only reads it while the call lasts.
  const kosdk::Atom a = kosdk::float_atom(v);
  handle_left(x, selectors().float_, 1, &a);
}

void handle_int_generally(kosdk::Object* x, std::int32_t n) {
  const kosdk::Atom a = kosdk::long_atom(n);
  handle_left(x, selectors().int_, 1, &a);
}

void handle_bang_generally(kosdk::Object* x) { handle_left(x, selectors().bang, 0, nullptr); }

}  // namespace kocore
