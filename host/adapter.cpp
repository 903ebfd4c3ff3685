// kohost's side of the core: console lines go to the patch at work, classes need nothing
// more of it, and deferred calls wait in a queue per thread until their patch (or the
// thread) runs them.
#include <cstdio>

#include "core/adapter.h"
#include "core/console.h"
#include "host/message.h"

namespace kohost {

void console_line(bool is_error, std::string_view text) {
  if (Patch* p = message.active)
    PatchInternals::notify_console(*p, is_error, text);
  else
    std::fprintf(stderr, "%s%.*s\n", is_error ? "error: " : "console: ", static_cast<int>(text.size()), text.data());
}

namespace {

// Each call is a message from outside of its object's patch, with a budget of its own.
void run_call(const kocore::DeferredCall& d) {
  Patch* p = d.x->o_host->patch;
  ActivePatch active(p ? p : message.active);
  Entry entry(current_budget());
  d.run();
}

}  // namespace

int run_deferred_on_thread() { return kocore::adapter::deferred_queue().run_turn(run_call); }

std::size_t deferred_count_on_thread() { return kocore::adapter::deferred_queue().size(); }

int Patch::run_deferred() {
  return kocore::adapter::deferred_queue().run_turn(
      [this](const kocore::DeferredCall& d) { return d.x->o_host->patch == this; }, run_call);
}

std::size_t Patch::deferred_count() const {
  return kocore::adapter::deferred_queue().count(
      [this](const kocore::DeferredCall& d) { return d.x->o_host->patch == this; });
}

void fail_allocation(std::int64_t nth) { kocore::fail_allocation(nth); }

}  // namespace kohost

namespace kocore::adapter {

void console_line(bool is_error, std::string_view text) { kohost::console_line(is_error, text); }
void object_error(const kosdk::Object*, std::string_view text) { kohost::console_line(true, text); }

void class_set_up(kosdk::Class*) {}
void name_added(kosdk::Class*, kosdk::Symbol*) {}

DeferredQueue& deferred_queue() {
  static thread_local DeferredQueue q;
  return q;
}
// The queue runs after each script line, or when the program asks.
void deferred_queued() {}

}  // namespace kocore::adapter
