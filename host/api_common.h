// The parts of the plug-in API that every host of the plug-ins serves alike (kohost's own
// library and the Pure Data library): console formatting, the time value, memory blocks
// and the rule of the low-priority queue. Each host exports the API functions itself and
// calls these for the rules.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/maxapi.h"

namespace kohost {

// Formats a printf-style console line and hands it whole to line(text), whose data is
// NUL-ended; a line of ordinary length needs no allocation.
template <class Line>
void format_console_line(const char* fmt, std::va_list ap, Line line) {
  char small[1024];
  std::va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    line(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  big.resize(static_cast<std::size_t>(n));
  line(std::string_view(big));
}

// Milliseconds since the first call, wrapping as 32 bits.
inline std::int32_t elapsed_ms() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// A memory block: none for a negative size, one byte for 0.
inline void* new_block(std::int32_t size, bool clear) {
  if (size < 0) return nullptr;
  const std::size_t n = size == 0 ? 1 : static_cast<std::size_t>(size);
  return clear ? std::calloc(1, n) : std::malloc(n);
}

struct DeferredCall {
  max::Object* x;
  max::method fn;
  max::Symbol* sel;
  std::vector<max::Atom> args;
};

// Queues a low-priority call: one waiting call per object and method, a newer call
// replacing the arguments of one still waiting. False when there is nothing to queue or
// the call replaced one.
template <class Queue>
bool queue_deferred(Queue& q, max::Object* x, max::method fn, max::Symbol* s, short argc, const max::Atom* argv) {
  if (!x || !fn) return false;
  std::vector<max::Atom> args(argv, argv + (argc > 0 && argv ? argc : 0));
  for (DeferredCall& d : q) {
    if (d.x == x && d.fn == fn) {
      d.sel = s;
      d.args = std::move(args);
      return false;
    }
  }
  q.push_back({x, fn, s, std::move(args)});
  return true;
}

}  // namespace kohost
