// Atoms made in one place.
#pragma once

#include <cstdint>

#include "frame/maxapi.h"

namespace kocore {

constexpr max::Atom long_atom(std::int32_t v) {
  max::Atom a{};
  a.a_type = max::A_LONG;
  a.a_w.w_long = v;
  return a;
}

constexpr max::Atom float_atom(float v) {
  max::Atom a{};
  a.a_type = max::A_FLOAT;
  a.a_w.w_float = v;
  return a;
}

constexpr max::Atom sym_atom(max::Symbol* s) {
  max::Atom a{};
  a.a_type = max::A_SYM;
  a.a_w.w_sym = s;
  return a;
}

inline max::Atom sym_atom(const char* text) { return sym_atom(max::gensym(text)); }

}  // namespace kocore
