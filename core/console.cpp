// Console lines, text formatting, the time value and memory blocks: the plug-in API's
// calls that every host serves alike.
#include "core/console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/adapter.h"
#include "sdk/host_api.h"

namespace kocore {

namespace {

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

void vconsole(bool is_error, const char* fmt, va_list ap) {
  format_console_line(fmt, ap, [is_error](std::string_view text) { adapter::console_line(is_error, text); });
}

// Calls of sysmem_newptr / sysmem_newptrclear until the one that fails; 0: none fails.
thread_local std::int64_t fail_countdown = 0;

bool allocation_fails() {
  if (fail_countdown == 0) return false;
  return --fail_countdown == 0;
}

// A block: none for a negative size or a failure asked for, one byte for 0.
void* new_block(std::int32_t size, bool clear) {
  if (size < 0 || allocation_fails()) return nullptr;
  const std::size_t n = size == 0 ? 1 : static_cast<std::size_t>(size);
  return clear ? std::calloc(1, n) : std::malloc(n);
}

}  // namespace

void fail_allocation(std::int64_t nth) { fail_countdown = nth > 0 ? nth : 0; }

}  // namespace kocore

namespace kosdk {

void post(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kocore::vconsole(false, fmt, ap);
  va_end(ap);
}

void error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kocore::vconsole(true, fmt, ap);
  va_end(ap);
}

void sprintf(char* buffer, const char* fmt, ...) {
  if (!buffer) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buffer, kTextBufferSize, fmt, ap);
  va_end(ap);
}

// Milliseconds since the first call, wrapping as 32 bits.
std::int32_t gettime() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void* sysmem_newptr(std::int32_t size) { return kocore::new_block(size, false); }
void* sysmem_newptrclear(std::int32_t size) { return kocore::new_block(size, true); }
void sysmem_freeptr(void* block) { std::free(block); }

}  // namespace kosdk
