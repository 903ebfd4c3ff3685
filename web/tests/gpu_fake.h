// A stand-in for the WebGL2 side of the fixed-function layer: it keeps every clear and
// draw it is asked for, so that tests see what the layer assembled and with which state.
#pragma once

#include <vector>

#include "web/webgl/gpu.h"

namespace kowebgl::gpu::fake {

struct Draw {
  DrawState state;
  Prim prim;
  std::vector<Vertex> v;
};

struct Clear {
  bool color, depth;
  float rgba[4];
  float depth_value;
  std::size_t draws_before;  // how many draws came before it
};

std::vector<Draw>& draws();
std::vector<Clear>& clears();
// Forgets what was kept.
void reset();

}  // namespace kowebgl::gpu::fake
