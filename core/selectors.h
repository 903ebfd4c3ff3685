// The selectors the host rules compare against, one bundle for every host: made with the
// host's own gensym when the host library loads, so they are whatever symbols that host's
// messages carry.
#pragma once

#include "sdk/host_api.h"

namespace kocore {

struct Selectors {
  kosdk::Symbol* bang;
  kosdk::Symbol* int_;
  kosdk::Symbol* float_;
  kosdk::Symbol* list;
  kosdk::Symbol* assist;
};

// Read on every message, so it is a plain object of the library's own (no guard, no
// indirection). Filled when the library loads and, at the latest, before any class is set
// up (a class set up by another static initializer may come first): no message can reach
// an object before its class exists.
extern constinit Selectors selector_bundle __attribute__((visibility("hidden")));
void fill_selectors() __attribute__((visibility("hidden")));

inline const Selectors& selectors() { return selector_bundle; }

}  // namespace kocore
