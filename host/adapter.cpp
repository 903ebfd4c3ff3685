// kohost's side of the core: console lines go to the patch at work, classes need nothing
// more of it, and deferred calls wait in a queue per thread until the patch runs them.
#include <cstdio>

#include "core/adapter.h"
#include "host/message.h"

namespace kohost {

void console_line(bool is_error, std::string_view text) {
  if (Patch* p = message.active)
    PatchInternals::notify_console(*p, is_error, text);
  else
    std::fprintf(stderr, "%s%.*s\n", is_error ? "error: " : "console: ", static_cast<int>(text.size()), text.data());
}

int run_deferred() {
  return kocore::adapter::deferred_queue().run_turn([](const kocore::DeferredCall& d) {
    // Each call is a message from outside of its object's patch, with a budget of its own.
    Patch* p = d.x->o_host->patch;
    ActivePatch active(p ? p : message.active);
    Entry entry(current_budget());
    d.run();
  });
}

std::size_t deferred_count() { return kocore::adapter::deferred_queue().size(); }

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
