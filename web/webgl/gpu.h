// The WebGL2 side of the fixed-function layer: one shader program that does what the
// fixed pipeline does for lit, colour-material geometry (up to eight lights, two-sided
// lighting), drawn from batches of assembled points, lines and triangles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kowebgl::gpu {

// One vertex as the shader takes it. side: 0 lets the rasteriser tell front from back; 1
// and -1 say it, for lines and points drawn from a polygon's outline (polygon modes).
struct Vertex {
  float pos[3];
  float normal[3];
  float color[4];
  float side;
};

enum class Prim { Points, Lines, Triangles };

struct Light {
  bool enabled = false;
  float position[4];  // eye coordinates
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float spot_direction[3];  // eye coordinates
  float spot_exponent;
  float spot_cutoff;  // degrees; 180 is no spot
  float attenuation[3];
};

struct Material {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float emission[4];
  float shininess;
};

// Material parameters that follow the vertex colour (colour material), per face.
enum Tracked : unsigned { kAmbient = 1, kDiffuse = 2, kSpecular = 4, kEmission = 8 };

struct DrawState {
  float modelview[16];
  float projection[16];
  bool lighting;
  Light lights[8];
  float scene_ambient[4];
  bool two_side;
  bool local_viewer;
  Material material[2];  // front, back
  unsigned tracked[2];
  bool normalize;
  bool depth_test;
  unsigned depth_func;
  bool blend;
  unsigned blend_src, blend_dst;
  bool cull;
  unsigned cull_face, front_face;
  bool dither;
  float line_width;
  float point_size;
  int viewport[4];
};

// The context on the canvas the page gave the module. False, with the reason, when there
// is none (node, or a browser without WebGL2).
bool open(std::string* why);
bool is_open();
// Frees what the program made; the canvas and its context stay for the next user.
void close();

bool resize(int w, int h, std::string* why);
int max_size();

void clear(bool color, bool depth, const float rgba[4], float depth_value, bool dither);
void draw(const DrawState& s, Prim prim, const std::vector<Vertex>& v);
void finish();
// w x h pixels of the canvas as RGB, rows from the bottom up.
bool read_rgb(int w, int h, std::vector<std::uint8_t>& out);

}  // namespace kowebgl::gpu
