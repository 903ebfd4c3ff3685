// Symbols, console lines, text formatting, the time value and memory blocks.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/api_common.h"
#include "pd/pd_host.h"

namespace kopd {

namespace {

// Pd formats at most MAXPDSTRING bytes in one call: a longer line goes out in pieces.
void post_line(const char* text, std::size_t n) {
  constexpr std::size_t kPiece = 512;
  if (n < kPiece) {
    post("%s", text);
    return;
  }
  for (std::size_t at = 0; at < n; at += kPiece) {
    const int len = static_cast<int>(std::min(kPiece, n - at));
    startpost("%.*s", len, text + at);
  }
  endpost();
}

void vconsole(bool is_error, const char* fmt, va_list ap) {
  kohost::format_console_line(fmt, ap, [is_error](std::string_view text) {
    if (is_error)
      pd_error(nullptr, "%s", text.data());
    else
      post_line(text.data(), text.size());
  });
}

}  // namespace

}  // namespace kopd

namespace max {

Symbol* gensym(const char* text) { return kopd::sym(::gensym(text ? text : "")); }

void post(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kopd::vconsole(false, fmt, ap);
  va_end(ap);
}

void error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kopd::vconsole(true, fmt, ap);
  va_end(ap);
}

void sprintf(char* buffer, const char* fmt, ...) {
  if (!buffer) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buffer, kTextBufferSize, fmt, ap);
  va_end(ap);
}

// Milliseconds since the library was loaded.
std::int32_t gettime() { return kohost::elapsed_ms(); }

void* sysmem_newptr(std::int32_t size) { return kohost::new_block(size, false); }

void* sysmem_newptrclear(std::int32_t size) { return kohost::new_block(size, true); }

void sysmem_freeptr(void* block) { std::free(block); }

}  // namespace max
