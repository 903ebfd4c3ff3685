// Argument codes: what setup, addmess and friends say a handler takes, how atoms become
// those typed arguments, and the calls that hand them to a handler of exactly that type.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "sdk/host_api.h"

namespace kocore {

inline constexpr int kMaxTypedArgs = 7;

union TypedArg {
  std::int32_t l;
  double d;
};

// Calls a handler with the exact signature its codes declare.
using Caller = void (*)(kosdk::method fn, kosdk::Object* x, const TypedArg* args);
using NewCaller = kosdk::Object* (*)(kosdk::method fn, const TypedArg* args);

struct Codes {
  short code[kMaxTypedArgs + 1] = {};
  int count = 0;
  bool gimme() const { return count > 0 && code[0] == kosdk::A_GIMME; }
  bool cant() const { return count > 0 && code[0] == kosdk::A_CANT; }
};

// The codes that follow a handler in setup, addmess and friends, up to the 0 that ends
// them; codes past kMaxTypedArgs are dropped.
Codes read_codes(std::va_list ap);
// The codes of addint and addfloat.
Codes one_code(short c);

bool is_typed_code(short c);
bool is_float_code(short c);
bool is_optional_code(short c);

// The caller for a list of typed codes; null when a code is not a typed one.
Caller typed_caller(const Codes& codes);
NewCaller typed_new_caller(const Codes& codes);

// Atoms to typed arguments by the codes: one number each, converted to the code's type
// (a float to a long truncates toward zero); a missing optional one is 0; extra atoms
// are ignored. False when a required one is missing or an atom is not a number.
bool convert_typed(const Codes& codes, int argc, const kosdk::Atom* argv, TypedArg* out);

}  // namespace kocore
