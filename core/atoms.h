// Atoms made in one place.
#pragma once

#include <cstdint>

#include "sdk/host_api.h"

namespace kocore {

constexpr kosdk::Atom long_atom(std::int32_t v) {
  kosdk::Atom a{};
  a.a_type = kosdk::A_LONG;
  a.a_w.w_long = v;
  return a;
}

constexpr kosdk::Atom float_atom(float v) {
  kosdk::Atom a{};
  a.a_type = kosdk::A_FLOAT;
  a.a_w.w_float = v;
  return a;
}

constexpr kosdk::Atom sym_atom(kosdk::Symbol* s) {
  kosdk::Atom a{};
  a.a_type = kosdk::A_SYM;
  a.a_w.w_sym = s;
  return a;
}

inline kosdk::Atom sym_atom(const char* text) { return sym_atom(kosdk::gensym(text)); }

}  // namespace kocore
