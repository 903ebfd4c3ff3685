// The message rules of the plug-in API, for every host: which handler a message reaches,
// how its atoms become typed arguments, and the two error lines. A host hands each message
// to handle(), or a lone number, a bang or a list to the left inlet to the inline
// handle_float / handle_int / handle_bang / handle_list; error lines go to the host's
// adapter::object_error.
//
// The rules:
// - bang, int, float, list and named selectors go to the method bound for them;
// - an int with no int method goes to the float method, and a float with no float method
//   to the int method (truncated toward zero);
// - a list with no list method: one number alone goes as int or float, anything else is
//   "CLASS: doesn't understand "list"";
// - typed codes (1, 2, 5, 6) take one number each, converted to the code's type; a missing
//   optional one is 0; a missing required one, or a symbol where a number is wanted, is
//   "CLASS: bad arguments for message "SEL"" and the handler is not called; extra atoms
//   are ignored;
// - inlets from 1 on (made with intin) take one number, as a long, for their addinx handler;
// - a hidden method (code 9) is never reached by a message.
#pragma once

#include <cstdint>

#include "core/classes.h"
#include "core/methods.h"
#include "core/selectors.h"
#include "sdk/host_api.h"
#include "sdk/truncate.h"

namespace kocore {

// A message that is a lone number or a bang by its common selector, which takes the
// handler its class resolved when it bound it. Every host decides it here.
struct LoneMessage {
  enum Kind : std::uint8_t { None, Bang, Int, Float };
  Kind kind;
  std::int32_t n;
  float f;
};

inline LoneMessage lone_message(kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  const Selectors& s = selectors();
  if (argc == 1 && sel == s.float_ && argv[0].a_type == kosdk::A_FLOAT) return {LoneMessage::Float, 0, argv[0].a_w.w_float};
  if (argc == 1 && sel == s.int_ && argv[0].a_type == kosdk::A_LONG) return {LoneMessage::Int, argv[0].a_w.w_long, 0};
  if (argc == 0 && sel == s.bang) return {LoneMessage::Bang, 0, 0};
  return {LoneMessage::None, 0, 0};
}

// Delivers a message to inlet `inlet` of x by the rules. The host has checked that the
// inlet exists.
void handle(kosdk::Object* x, int inlet, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv);

// A lone number or a bang to the left inlet by the general rules (no resolved handler).
void handle_float_generally(kosdk::Object* x, float v);
void handle_int_generally(kosdk::Object* x, std::int32_t n);
void handle_bang_generally(kosdk::Object* x);

// A lone number or a bang to the left inlet: the resolved handler when there is one, else
// the general rules. Nothing here takes the address of a local, so the handler call is
// the last act and compiles to a jump.
inline void handle_float(kosdk::Object* x, float v) {
  const MethodTable::Resolved& r = x->o_class->methods.on_float();
  if (r.kind == MethodTable::Resolved::Float) return reinterpret_cast<kosdk::float_fn>(r.fn)(x, static_cast<double>(v));
  if (r.kind == MethodTable::Resolved::Long) return reinterpret_cast<kosdk::long_fn>(r.fn)(x, kosdk::to_long(v));
  return handle_float_generally(x, v);
}

inline void handle_int(kosdk::Object* x, std::int32_t n) {
  const MethodTable::Resolved& r = x->o_class->methods.on_int();
  if (r.kind == MethodTable::Resolved::Long) return reinterpret_cast<kosdk::long_fn>(r.fn)(x, n);
  if (r.kind == MethodTable::Resolved::Float) return reinterpret_cast<kosdk::float_fn>(r.fn)(x, static_cast<double>(n));
  return handle_int_generally(x, n);
}

inline void handle_bang(kosdk::Object* x) {
  const MethodTable::Resolved& r = x->o_class->methods.on_bang();
  if (r.kind == MethodTable::Resolved::Bang) return reinterpret_cast<kosdk::bang_fn>(r.fn)(x);
  return handle_bang_generally(x);
}

// A list to the left inlet: the class's list handler when it takes the atoms as they are,
// else the general rules.
inline void handle_list(kosdk::Object* x, int argc, const kosdk::Atom* argv) {
  const MethodTable::Resolved& r = x->o_class->methods.on_list();
  if (r.kind == MethodTable::Resolved::List)
    return reinterpret_cast<kosdk::gimme_fn>(r.fn)(x, selectors().list, argc, argv);
  return handle(x, 0, selectors().list, argc, argv);
}

// The lone message to the left inlet, by its resolved handler; false when it is not one.
inline bool handle_lone(kosdk::Object* x, const LoneMessage& m) {
  switch (m.kind) {
    case LoneMessage::Float:
      handle_float(x, m.f);
      return true;
    case LoneMessage::Int:
      handle_int(x, m.n);
      return true;
    case LoneMessage::Bang:
      handle_bang(x);
      return true;
    case LoneMessage::None:
      break;
  }
  return false;
}

}  // namespace kocore
