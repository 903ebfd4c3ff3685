// Console lines, text formatting, the time value and memory blocks.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/api_common.h"
#include "host/patch.h"
#include "host/state.h"

namespace kohost {

namespace {
void vconsole(bool is_error, const char* fmt, va_list ap) {
  format_console_line(fmt, ap, [is_error](std::string_view text) { console_line(is_error, text); });
}
// Calls of sysmem_newptr / sysmem_newptrclear until the one that fails; 0: none fails.
std::int64_t fail_countdown = 0;

}  // namespace

void fail_allocation(std::int64_t nth) { fail_countdown = nth > 0 ? nth : 0; }

bool allocation_fails() {
  if (fail_countdown == 0) return false;
  return --fail_countdown == 0;
}

void console_line(bool is_error, std::string_view text) {
  if (Patch* p = run.active)
    p->notify_console(is_error, text);
  else
    std::fprintf(stderr, "%s%.*s\n", is_error ? "error: " : "console: ", static_cast<int>(text.size()), text.data());
}

}  // namespace kohost

namespace max {

void post(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kohost::vconsole(false, fmt, ap);
  va_end(ap);
}

void error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kohost::vconsole(true, fmt, ap);
  va_end(ap);
}

void sprintf(char* buffer, const char* fmt, ...) {
  if (!buffer) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buffer, kTextBufferSize, fmt, ap);
  va_end(ap);
}

// Milliseconds since the host started.
std::int32_t gettime() { return kohost::elapsed_ms(); }

// A test may make the nth allocation fail; a negative size does not count.
void* sysmem_newptr(std::int32_t size) {
  return size < 0 || kohost::allocation_fails() ? nullptr : kohost::new_block(size, false);
}

void* sysmem_newptrclear(std::int32_t size) {
  return size < 0 || kohost::allocation_fails() ? nullptr : kohost::new_block(size, true);
}

void sysmem_freeptr(void* block) { std::free(block); }

}  // namespace max
