// The selectors the host rules compare against, one bundle for every host: made with the
// host's own gensym the first time they are asked for, so they are whatever symbols that
// host's messages carry.
#pragma once

#include "frame/maxapi.h"

namespace kocore {

struct Selectors {
  max::Symbol* bang;
  max::Symbol* int_;
  max::Symbol* float_;
  max::Symbol* list;
  max::Symbol* assist;
};

inline const Selectors& selectors() {
  static const Selectors s{max::gensym("bang"), max::gensym("int"), max::gensym("float"), max::gensym("list"),
                           max::gensym("assist")};
  return s;
}

}  // namespace kocore
