/*
 * Holds one waiting deferred call per object and method; the host is told only when a new entry
 * appears.
 */
#include "core/deferred.h"

#include <algorithm>

#include "core/adapter.h"

namespace kocore {

bool DeferredQueue::add(kosdk::Object* x, kosdk::method fn, kosdk::Symbol* sel, short argc, const kosdk::Atom* argv) {
  if (!x || !fn) return false;
  std::vector<kosdk::Atom> args(argv, argv + (argc > 0 && argv ? argc : 0));
  for (DeferredCall& d : waiting_) {
    // A repeat keeps its place in the queue, with the newest selector and arguments.
    if (d.x == x && d.fn == fn) {
      d.sel = sel;
      d.args = std::move(args);
      return false;
    }
  }
  waiting_.push_back({x, fn, sel, std::move(args)});
  return true;
}

void DeferredQueue::drop(kosdk::Object* x) {
  std::erase_if(waiting_, [x](const DeferredCall& d) { return d.x == x; });
  // Calls in a running turn are nulled, not erased, since run_turn is iterating that vector and
  // skips null ones.
  for (std::vector<DeferredCall>* turn : running_)
    for (DeferredCall& d : *turn)
      if (d.x == x) d.x = nullptr;
}

}  // namespace kocore

namespace kosdk {

void defer_low(Object* x, method fn, Symbol* s, short argc, const Atom* argv) {
  if (kocore::adapter::deferred_queue().add(x, fn, s, argc, argv)) kocore::adapter::deferred_queued();
}

}  // namespace kosdk
