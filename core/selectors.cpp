#include "core/selectors.h"

namespace kocore {

constinit Selectors selector_bundle{};

void fill_selectors() {
  if (selector_bundle.bang) return;
  selector_bundle = {max::gensym("bang"), max::gensym("int"), max::gensym("float"), max::gensym("list"),
                     max::gensym("assist")};
}

namespace {
// At load, while one thread runs.
const bool filled = (fill_selectors(), true);
}  // namespace

}  // namespace kocore
