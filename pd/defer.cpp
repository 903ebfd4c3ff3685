// Deferred calls run by a Pd clock at delay 0, that is once the message under way and
// everything else due now are done.
#include "core/adapter.h"
#include "pd/pd_host.h"

namespace {

t_clock* queue_clock;

void run_queue(void*) {
  kocore::adapter::deferred_queue().run_turn([](const kocore::DeferredCall& d) { d.run(); });
}

}  // namespace

namespace kocore::adapter {

DeferredQueue& deferred_queue() {
  static DeferredQueue q;
  return q;
}

void deferred_queued() {
  if (!queue_clock) queue_clock = clock_new(&queue_clock, reinterpret_cast<t_method>(run_queue));
  clock_delay(queue_clock, 0);
}

}  // namespace kocore::adapter
