// Pd's side of the console and the symbols: lines go to Pd's window, errors of an object
// are Pd errors of that object, and our symbols are Pd's.
#include <algorithm>
#include <string_view>

#include "core/adapter.h"
#include "pd/pd_host.h"

namespace {

// Pd formats at most MAXPDSTRING bytes in one call: a longer line goes out in pieces.
void post_line(std::string_view text) {
  constexpr std::size_t kPiece = 512;
  if (text.size() < kPiece) {
    post("%s", text.data());
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const int len = static_cast<int>(std::min(kPiece, text.size() - at));
    startpost("%.*s", len, text.data() + at);
  }
  endpost();
}

}  // namespace

namespace kocore::adapter {

void console_line(bool is_error, std::string_view text) {
  if (is_error)
    pd_error(nullptr, "%s", text.data());
  else
    post_line(text);
}

void object_error(const kosdk::Object* x, std::string_view text) {
  pd_error(kopd::object_of(x), "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace kocore::adapter

namespace kosdk {

Symbol* gensym(const char* text) { return kopd::sym(::gensym(text ? text : "")); }

}  // namespace kosdk
