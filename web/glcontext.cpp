// The host's OpenGL context in the web build (first cut: none yet).
#include "host/jit/glcontext.h"

namespace kohost::gl {

namespace {
Fns none{};
}

bool make_current(std::string* why) {
  if (why) *why = "WebGL2 is not available here";
  return false;
}
bool exists() { return false; }
const Fns& fns() { return none; }
bool bind_target(int, int, std::string* why) { return make_current(why); }
int target_width() { return 0; }
int target_height() { return 0; }
bool read_rgb(int, int, std::vector<std::uint8_t>&) { return false; }
void close() {}

}  // namespace kohost::gl
