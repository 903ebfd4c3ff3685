#include "core/selectors.h"

namespace kocore {

constinit Selectors selector_bundle{};

void fill_selectors() {
  if (selector_bundle.bang) return;
  selector_bundle = {kosdk::gensym("bang"), kosdk::gensym("int"), kosdk::gensym("float"), kosdk::gensym("list"),
                     kosdk::gensym("assist")};
}

namespace {
// At load, while one thread runs.
const bool filled = (fill_selectors(), true);
}  // namespace

}  // namespace kocore
