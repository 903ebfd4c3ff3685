/*
 * Implements the gpu interface by recording rather than drawing: clears and draws are appended to
 * function-local static vectors that tests read and empty with reset, and the other calls only
 * keep an open flag and the last resized size.
 */
#include "web/tests/gpu_fake.h"

#include <cstring>

namespace kowebgl::gpu {

namespace fake {

std::vector<Draw>& draws() {
  static std::vector<Draw> d;
  return d;
}

std::vector<Clear>& clears() {
  static std::vector<Clear> c;
  return c;
}

void reset() {
  draws().clear();
  clears().clear();
}

}  // namespace fake

namespace {
bool opened = false;
int width = 0, height = 0;
}  // namespace

bool open(std::string*) { return opened = true; }
bool is_open() { return opened; }
void close() { opened = false; }

bool resize(int w, int h, std::string*) {
  width = w;
  height = h;
  return true;
}

int max_size() { return 4096; }

void clear(bool color, bool depth, const float rgba[4], float depth_value, bool) {
  // draws_before is the number of draws recorded so far, so a test can tell which draws a clear
  // came after.
  fake::Clear c{color, depth, {}, depth_value, fake::draws().size()};
  std::memcpy(c.rgba, rgba, sizeof c.rgba);
  fake::clears().push_back(c);
}

void draw(const DrawState& s, Prim prim, const std::vector<Vertex>& v) { fake::draws().push_back({s, prim, v}); }

void finish() {}

bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) {
  // Succeeds only at the size of the last resize, and fills the output with zeroed RGB bytes.
  if (w != width || h != height) return false;
  out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  return true;
}

}  // namespace kowebgl::gpu
