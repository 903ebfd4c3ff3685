/*
 * Emulates part of fixed-function OpenGL on top of the gpu interface, with all state in one global
 * Context. Each gl* entry point first offers itself to record, which appends it to the display
 * list being compiled; otherwise it calls a do_* function that validates, flushes and changes
 * state, and run_list replays lists through the same do_* functions. Vertices given between
 * glBegin and glEnd gather in prim; glEnd turns them into points, lines or triangles through
 * assemble, polygon and emit, which fill one batch of a single primitive kind. flush hands that
 * batch to gpu::draw with a snapshot of the state, so commands whose values are copied into that
 * snapshot flush before changing them.
 */
#include "web/webgl/fixed_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>

#include "web/webgl/gpu.h"

namespace kowebgl {

namespace {

// ---------------------------------------------------------------------------
// Enumerants (GL/gl.h's values; this file sees no GL header)

constexpr unsigned GL_NO_ERROR = 0, GL_INVALID_ENUM = 0x0500, GL_INVALID_VALUE = 0x0501,
                   GL_INVALID_OPERATION = 0x0502, GL_STACK_OVERFLOW = 0x0503, GL_STACK_UNDERFLOW = 0x0504;
// The primitive modes from GL_POINTS to GL_POLYGON are consecutive, and do_begin relies on that by
// rejecting any mode above GL_POLYGON.
constexpr unsigned GL_POINTS = 0, GL_LINES = 1, GL_LINE_LOOP = 2, GL_LINE_STRIP = 3, GL_TRIANGLES = 4,
                   GL_TRIANGLE_STRIP = 5, GL_TRIANGLE_FAN = 6, GL_QUADS = 7, GL_QUAD_STRIP = 8, GL_POLYGON = 9;
constexpr unsigned GL_COMPILE = 0x1300, GL_COMPILE_AND_EXECUTE = 0x1301;
constexpr unsigned GL_MODELVIEW = 0x1700, GL_PROJECTION = 0x1701, GL_TEXTURE = 0x1702;
constexpr unsigned GL_FRONT = 0x0404, GL_BACK = 0x0405, GL_FRONT_AND_BACK = 0x0408, GL_CCW = 0x0901;
constexpr unsigned GL_AMBIENT = 0x1200, GL_DIFFUSE = 0x1201, GL_SPECULAR = 0x1202, GL_POSITION = 0x1203,
                   GL_SPOT_DIRECTION = 0x1204, GL_SPOT_EXPONENT = 0x1205, GL_SPOT_CUTOFF = 0x1206,
                   GL_CONSTANT_ATTENUATION = 0x1207, GL_LINEAR_ATTENUATION = 0x1208,
                   GL_QUADRATIC_ATTENUATION = 0x1209, GL_EMISSION = 0x1600, GL_AMBIENT_AND_DIFFUSE = 0x1602;
constexpr unsigned GL_LIGHT0 = 0x4000;
constexpr unsigned GL_LIGHT_MODEL_LOCAL_VIEWER = 0x0B51, GL_LIGHT_MODEL_TWO_SIDE = 0x0B52,
                   GL_LIGHT_MODEL_AMBIENT = 0x0B53, GL_LIGHT_MODEL_COLOR_CONTROL = 0x81F8,
                   GL_SINGLE_COLOR = 0x81F9, GL_SEPARATE_SPECULAR_COLOR = 0x81FA;
constexpr unsigned GL_POINT = 0x1B00, GL_LINE = 0x1B01, GL_FILL = 0x1B02;
constexpr unsigned GL_FLAT = 0x1D00, GL_SMOOTH = 0x1D01;
// do_depth_func accepts every value from GL_NEVER to GL_ALWAYS, so only the two ends of that range
// are named.
constexpr unsigned GL_NEVER = 0x0200, GL_ALWAYS = 0x0207;
// valid_blend tests ranges, from GL_SRC_COLOR up to GL_SRC_ALPHA_SATURATE and from
// GL_CONSTANT_COLOR to GL_ONE_MINUS_CONSTANT_ALPHA, so only these ends are named.
constexpr unsigned GL_ZERO = 0, GL_ONE = 1, GL_SRC_COLOR = 0x0300, GL_SRC_ALPHA_SATURATE = 0x0308,
                   GL_CONSTANT_COLOR = 0x8001, GL_ONE_MINUS_CONSTANT_ALPHA = 0x8004;
// do_clear accepts these four buffer bits; the colour and depth bits also serve as attribute
// groups for glPushAttrib and kCaps.
constexpr unsigned GL_DEPTH_BUFFER_BIT = 0x0100, GL_ACCUM_BUFFER_BIT = 0x0200, GL_STENCIL_BUFFER_BIT = 0x0400,
                   GL_COLOR_BUFFER_BIT = 0x4000;
// Attribute groups of glPushAttrib.
constexpr unsigned GL_CURRENT_BIT = 0x1, GL_POINT_BIT = 0x2, GL_LINE_BIT = 0x4, GL_POLYGON_BIT = 0x8,
                   GL_POLYGON_STIPPLE_BIT = 0x10, GL_LIGHTING_BIT = 0x40, GL_FOG_BIT = 0x80,
                   GL_VIEWPORT_BIT = 0x800, GL_TRANSFORM_BIT = 0x1000, GL_ENABLE_BIT = 0x2000,
                   GL_EVAL_BIT = 0x10000, GL_TEXTURE_BIT = 0x40000, GL_SCISSOR_BIT = 0x80000,
                   GL_MULTISAMPLE_BIT = 0x20000000;
// Queries.
constexpr unsigned GL_CURRENT_COLOR = 0x0B00, GL_CURRENT_NORMAL = 0x0B02, GL_CURRENT_TEXTURE_COORDS = 0x0B03,
                   GL_POINT_SIZE = 0x0B11, GL_LINE_WIDTH = 0x0B21, GL_LIST_MODE = 0x0B30,
                   GL_MAX_LIST_NESTING = 0x0B31, GL_LIST_BASE = 0x0B32, GL_LIST_INDEX = 0x0B33,
                   GL_POLYGON_MODE = 0x0B40, GL_CULL_FACE_MODE = 0x0B45, GL_FRONT_FACE = 0x0B46,
                   GL_SHADE_MODEL = 0x0B54, GL_COLOR_MATERIAL_FACE = 0x0B55, GL_COLOR_MATERIAL_PARAMETER = 0x0B56,
                   GL_DEPTH_CLEAR_VALUE = 0x0B73, GL_DEPTH_FUNC = 0x0B74, GL_MATRIX_MODE = 0x0BA0,
                   GL_VIEWPORT = 0x0BA2, GL_MODELVIEW_STACK_DEPTH = 0x0BA3, GL_PROJECTION_STACK_DEPTH = 0x0BA4,
                   GL_TEXTURE_STACK_DEPTH = 0x0BA5, GL_MODELVIEW_MATRIX = 0x0BA6, GL_PROJECTION_MATRIX = 0x0BA7,
                   GL_TEXTURE_MATRIX = 0x0BA8, GL_ATTRIB_STACK_DEPTH = 0x0BB0, GL_BLEND_DST = 0x0BE0,
                   GL_BLEND_SRC = 0x0BE1, GL_COLOR_CLEAR_VALUE = 0x0C22, GL_MAX_LIGHTS = 0x0D31,
                   GL_MAX_ATTRIB_STACK_DEPTH = 0x0D35, GL_MAX_MODELVIEW_STACK_DEPTH = 0x0D36,
                   GL_MAX_PROJECTION_STACK_DEPTH = 0x0D38, GL_MAX_TEXTURE_STACK_DEPTH = 0x0D39,
                   GL_MAX_VIEWPORT_DIMS = 0x0D3A, GL_RED_BITS = 0x0D52, GL_GREEN_BITS = 0x0D53,
                   GL_BLUE_BITS = 0x0D54, GL_ALPHA_BITS = 0x0D55, GL_DEPTH_BITS = 0x0D56,
                   GL_MAX_RENDERBUFFER_SIZE = 0x84E8;

// The matrix stack limits count the bottom entry, so the projection stack allows three pushes from
// the start. The attribute stack starts empty, so it takes 16 pushes. kMaxNesting bounds
// glCallList recursion.
constexpr int kMaxModelview = 32, kMaxProjection = 4, kMaxTexture = 4, kMaxAttrib = 16, kMaxNesting = 64;
// GL_LIGHT0 + i names light i, for i below this count, in both kCaps and do_light.
constexpr int kLights = 8;

// Every capability glEnable knows, the attribute group that also saves it, and whether it
// starts on. Those that WebGL2 or this layer has no use for (smoothing, fog, textures)
// keep their state for glIsEnabled and change nothing drawn.
struct Cap {
  unsigned cap;
  // The glPushAttrib bit whose pop restores this capability; GL_ENABLE_BIT restores it as well.
  unsigned group;
  // The value in a fresh Attribs, which is also the value after close.
  bool initially;
};
constexpr unsigned GL_LIGHTING = 0x0B50, GL_COLOR_MATERIAL = 0x0B57, GL_NORMALIZE = 0x0BA1,
                   GL_RESCALE_NORMAL = 0x803A, GL_DEPTH_TEST = 0x0B71, GL_BLEND = 0x0BE2, GL_CULL_FACE = 0x0B44,
                   GL_DITHER = 0x0BD0;
// A capability's position in this table is its index into Attribs::enabled, and cap_index maps an
// enumerant to that slot. kCapCount follows the table's size, so an entry can be added anywhere.
constexpr Cap kCaps[] = {
    {GL_LIGHTING, GL_LIGHTING_BIT, false},       {GL_LIGHT0 + 0, GL_LIGHTING_BIT, false},
    {GL_LIGHT0 + 1, GL_LIGHTING_BIT, false},     {GL_LIGHT0 + 2, GL_LIGHTING_BIT, false},
    {GL_LIGHT0 + 3, GL_LIGHTING_BIT, false},     {GL_LIGHT0 + 4, GL_LIGHTING_BIT, false},
    {GL_LIGHT0 + 5, GL_LIGHTING_BIT, false},     {GL_LIGHT0 + 6, GL_LIGHTING_BIT, false},
    {GL_LIGHT0 + 7, GL_LIGHTING_BIT, false},     {GL_COLOR_MATERIAL, GL_LIGHTING_BIT, false},
    {GL_NORMALIZE, GL_TRANSFORM_BIT, false},     {GL_RESCALE_NORMAL, GL_TRANSFORM_BIT, false},
    {GL_DEPTH_TEST, GL_DEPTH_BUFFER_BIT, false}, {GL_BLEND, GL_COLOR_BUFFER_BIT, false},
    {GL_DITHER, GL_COLOR_BUFFER_BIT, true},      {0x0BC0 /* ALPHA_TEST */, GL_COLOR_BUFFER_BIT, false},
    {0x0BF2 /* COLOR_LOGIC_OP */, GL_COLOR_BUFFER_BIT, false},
    {GL_CULL_FACE, GL_POLYGON_BIT, false},       {0x0B41 /* POLYGON_SMOOTH */, GL_POLYGON_BIT, false},
    {0x8037 /* POLYGON_OFFSET_FILL */, GL_POLYGON_BIT, false},
    {0x2A02 /* POLYGON_OFFSET_LINE */, GL_POLYGON_BIT, false},
    {0x2A01 /* POLYGON_OFFSET_POINT */, GL_POLYGON_BIT, false},
    {0x0B42 /* POLYGON_STIPPLE */, GL_POLYGON_STIPPLE_BIT, false},
    {0x0B20 /* LINE_SMOOTH */, GL_LINE_BIT, false}, {0x0B24 /* LINE_STIPPLE */, GL_LINE_BIT, false},
    {0x0B10 /* POINT_SMOOTH */, GL_POINT_BIT, false}, {0x0B60 /* FOG */, GL_FOG_BIT, false},
    {0x0C11 /* SCISSOR_TEST */, GL_SCISSOR_BIT, false},
    {0x0B90 /* STENCIL_TEST */, GL_STENCIL_BUFFER_BIT, false},
    {0x0DE0 /* TEXTURE_1D */, GL_TEXTURE_BIT, false}, {0x0DE1 /* TEXTURE_2D */, GL_TEXTURE_BIT, false},
    {0x809D /* MULTISAMPLE */, GL_MULTISAMPLE_BIT, true}, {0x0D80 /* AUTO_NORMAL */, GL_EVAL_BIT, false},
};
constexpr int kCapCount = static_cast<int>(std::size(kCaps));

// Searches the table in order. It returns -1 for an enumerant that is not listed, which callers
// turn into GL_INVALID_ENUM or into a query with no values.
int cap_index(unsigned cap) {
  for (int i = 0; i < kCapCount; ++i)
    if (kCaps[i].cap == cap) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// State

struct Mat {
  // Column-major, as GL stores matrices: the element at row r and column c sits at m[c * 4 + r],
  // so m[12] to m[14] hold the translation.
  float m[16];
};

constexpr Mat kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Returns a times b, with a on the left. So mul(top, in) post-multiplies as glMultMatrixf does,
// and mul(projection, model-view) takes object coordinates to clip coordinates.
Mat mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

// Computes out = a * in for a column vector. out must not alias in, because every row reads all of
// in after earlier rows have been written.
void transform(const Mat& a, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row)
    out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

// What glPushAttrib can save, all of it; glPopAttrib puts back the groups it was asked for.
struct Attribs {
  // GL_CURRENT_BIT
  float color[4] = {1, 1, 1, 1};
  float normal[3] = {0, 0, 1};
  // Kept as (s, t, r, q); do_texcoord resets r to 0 and q to 1.
  float texcoord[4] = {0, 0, 0, 1};
  // glEnable, each in its group and in GL_ENABLE_BIT
  bool enabled[kCapCount] = {};
  // GL_LIGHTING_BIT
  gpu::Light lights[kLights];
  float model_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  bool two_side = false;
  bool local_viewer = false;
  unsigned color_control = GL_SINGLE_COLOR;
  // cm_face chooses which of the two materials follow the current colour, and cm_mode chooses
  // which of their colours do.
  unsigned cm_face = GL_FRONT_AND_BACK, cm_mode = GL_AMBIENT_AND_DIFFUSE;
  // Index 0 is the front face and index 1 the back, as in poly_mode and in DrawState::tracked.
  gpu::Material material[2];
  unsigned shade_model = GL_SMOOTH;
  // GL_LINE_BIT, GL_POINT_BIT, GL_POLYGON_BIT
  float line_width = 1;
  float point_size = 1;
  // Index 0 holds the mode for front faces and index 1 for back faces; polygon picks one by the
  // face it computes.
  unsigned poly_mode[2] = {GL_FILL, GL_FILL};
  unsigned cull_face_mode = GL_BACK, front_face = GL_CCW;
  // GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT
  float clear_color[4] = {0, 0, 0, 0};
  unsigned blend_src = GL_ONE, blend_dst = GL_ZERO;
  unsigned depth_func = 0x0201;  // GL_LESS
  float clear_depth = 1;
  // GL_VIEWPORT_BIT, GL_TRANSFORM_BIT
  int viewport[4] = {0, 0, 0, 0};
  unsigned matrix_mode = GL_MODELVIEW;

  // Sets the defaults: capabilities from kCaps; light 0 with white diffuse and specular and every
  // other light black; all lights directional along +z with a cutoff of 180 and a constant
  // attenuation of 1; both materials with ambient 0.2, diffuse 0.8 and no specular or emission.
  Attribs() {
    for (int i = 0; i < kCapCount; ++i) enabled[i] = kCaps[i].initially;
    for (int i = 0; i < kLights; ++i) {
      gpu::Light& l = lights[i];
      const float on = i == 0 ? 1.0f : 0.0f;
      const float amb[4] = {0, 0, 0, 1}, lit[4] = {on, on, on, 1}, pos[4] = {0, 0, 1, 0};
      std::memcpy(l.ambient, amb, sizeof amb);
      std::memcpy(l.diffuse, lit, sizeof lit);
      std::memcpy(l.specular, lit, sizeof lit);
      std::memcpy(l.position, pos, sizeof pos);
      l.spot_direction[0] = l.spot_direction[1] = 0;
      l.spot_direction[2] = -1;
      l.spot_exponent = 0;
      l.spot_cutoff = 180;
      l.attenuation[0] = 1;
      l.attenuation[1] = l.attenuation[2] = 0;
    }
    for (gpu::Material& m : material) {
      const float amb[4] = {0.2f, 0.2f, 0.2f, 1}, dif[4] = {0.8f, 0.8f, 0.8f, 1}, none[4] = {0, 0, 0, 1};
      std::memcpy(m.ambient, amb, sizeof amb);
      std::memcpy(m.diffuse, dif, sizeof dif);
      std::memcpy(m.specular, none, sizeof none);
      std::memcpy(m.emission, none, sizeof none);
      m.shininess = 0;
    }
  }
  // Takes only capabilities listed in kCaps, because the index from cap_index is used without a
  // check.
  bool on(unsigned cap) const { return enabled[cap_index(cap)]; }
};

// A display list: commands with their arguments, and the float arrays (matrices, light
// parameters) they point into.
enum class Op : unsigned char {
  // One value per recordable command; run_list maps each one back to its do_* function.
  Viewport, ClearColor, ClearDepth, Clear, Enable, Disable, MatrixMode, LoadMatrix, LoadIdentity, MultMatrix,
  PushMatrix, PopMatrix, Light, LightModelfv, LightModeli, ColorMaterial, Color, Normal, TexCoord, Vertex, Begin,
  End, LineWidth, PointSize, PolygonMode, BlendFunc, DepthFunc, ShadeModel, PushAttrib, PopAttrib, CallList,
};

struct Cmd {
  Op op;
  // Enumerant or integer arguments. For array commands, a is the offset of the command's floats in
  // List::data.
  unsigned a, b;
  float f[4];
};

struct List {
  std::vector<Cmd> cmds;
  // The floats of every array command in the list, back to back. Commands find theirs by offset,
  // so the vector may reallocate while recording.
  std::vector<float> data;
};

// Everything the layer knows; close replaces it with a fresh Context.
struct Context {
  bool open = false;
  // Holds the first error since the last glGetError; error() never overwrites it.
  unsigned error = GL_NO_ERROR;
  Attribs s;
  // Each entry keeps the glPushAttrib mask together with a full copy of the state at the time of
  // the push.
  std::vector<std::pair<unsigned, Attribs>> attrib_stack;
  // The model-view, projection and texture stacks, in that order, each starting with the identity.
  // Pop refuses to empty a stack, so back() always has a matrix.
  std::vector<Mat> stacks[3] = {{kIdentity}, {kIdentity}, {kIdentity}};
  // The size of the bound target. It stays 0 until bind_target first succeeds, which is how
  // bind_target recognises its first target.
  int target_w = 0, target_h = 0;
  // Immediate mode.
  bool in_begin = false;
  unsigned prim_mode = 0;
  // The vertices given since glBegin; they become primitives only at glEnd.
  std::vector<gpu::Vertex> prim;
  // Assembled geometry waiting to be drawn with the state it was made in.
  gpu::Prim batch_prim = gpu::Prim::Triangles;
  // Pending vertices, all of kind batch_prim, with each primitive's vertices consecutive.
  std::vector<gpu::Vertex> batch;
  // Display lists.
  std::map<unsigned, List> lists;
  // The name of the list being compiled, or 0 when none is; list names start at 1.
  unsigned compiling = 0;
  unsigned compile_mode = GL_COMPILE;
  // The commands gathered since glNewList; glEndList moves them into lists.
  List building;
  // The current glCallList recursion depth, bounded by kMaxNesting.
  int call_depth = 0;
};

// The single context that every GL call here uses.
Context cx;

// Latches only the first error until glGetError reads it and clears it.
void error(unsigned e) {
  if (cx.error == GL_NO_ERROR) cx.error = e;
}

// Calls that may not come between glBegin and glEnd.
bool outside_begin() {
  if (!cx.in_begin) return true;
  error(GL_INVALID_OPERATION);
  return false;
}

// Selects the stack of the current matrix mode; any mode other than model-view and projection
// falls to the texture stack.
std::vector<Mat>& stack() {
  return cx.stacks[cx.s.matrix_mode == GL_MODELVIEW ? 0 : cx.s.matrix_mode == GL_PROJECTION ? 1 : 2];
}
Mat& top() { return stack().back(); }

// ---------------------------------------------------------------------------
// Drawing

void flush() {
  if (cx.batch.empty()) return;
  // Without an open context, pending geometry is discarded rather than kept for later.
  if (!cx.open) return cx.batch.clear();
  const Attribs& s = cx.s;
  gpu::DrawState d;
  // Only the tops of the model-view and projection stacks are passed; the texture stack is not.
  std::memcpy(d.modelview, cx.stacks[0].back().m, sizeof d.modelview);
  std::memcpy(d.projection, cx.stacks[1].back().m, sizeof d.projection);
  d.lighting = s.on(GL_LIGHTING);
  for (int i = 0; i < kLights; ++i) {
    d.lights[i] = s.lights[i];
    // Whether a light is on lives in enabled, not in the Light itself, so it is copied in here.
    d.lights[i].enabled = s.on(GL_LIGHT0 + static_cast<unsigned>(i));
  }
  std::memcpy(d.scene_ambient, s.model_ambient, sizeof d.scene_ambient);
  d.two_side = s.two_side;
  d.local_viewer = s.local_viewer;
  d.material[0] = s.material[0];
  d.material[1] = s.material[1];
  // tracked is a mask of the material fields that take the vertex colour, and it stays 0 while
  // GL_COLOR_MATERIAL is off. GL_AMBIENT_AND_DIFFUSE takes the default branch.
  unsigned tracked = 0;
  if (s.on(GL_COLOR_MATERIAL)) {
    switch (s.cm_mode) {
      case GL_AMBIENT: tracked = gpu::kAmbient; break;
      case GL_DIFFUSE: tracked = gpu::kDiffuse; break;
      case GL_SPECULAR: tracked = gpu::kSpecular; break;
      case GL_EMISSION: tracked = gpu::kEmission; break;
      default: tracked = gpu::kAmbient | gpu::kDiffuse; break;
    }
  }
  // The front face tracks unless only the back is chosen, and the back face tracks unless only the
  // front is, so GL_FRONT_AND_BACK gives both.
  d.tracked[0] = s.cm_face != GL_BACK ? tracked : 0;
  d.tracked[1] = s.cm_face != GL_FRONT ? tracked : 0;
  // Either capability sets the single normalize flag.
  d.normalize = s.on(GL_NORMALIZE) || s.on(GL_RESCALE_NORMAL);
  d.depth_test = s.on(GL_DEPTH_TEST);
  d.depth_func = s.depth_func;
  d.blend = s.on(GL_BLEND);
  d.blend_src = s.blend_src;
  d.blend_dst = s.blend_dst;
  d.cull = s.on(GL_CULL_FACE);
  d.cull_face = s.cull_face_mode;
  d.front_face = s.front_face;
  d.dither = s.on(GL_DITHER);
  d.line_width = s.line_width;
  d.point_size = s.point_size;
  std::memcpy(d.viewport, s.viewport, sizeof d.viewport);
  // The batch is drawn with the state as it is now, which is why state changes call flush before
  // they take effect.
  gpu::draw(d, cx.batch_prim, cx.batch);
  cx.batch.clear();
}

// A batch holds one kind of primitive, and at most this many vertices (whole primitives).
constexpr std::size_t kBatchVertices = std::size_t{1} << 16;

// Appends one primitive to the batch. A change of primitive kind, or a batch that has already
// reached kBatchVertices, flushes first, so each gpu::draw gets a single kind. The check comes
// before the primitive's vertices are added, so a primitive is never split across two batches.
// side is 0 on the plain path and 1 or -1 when polygon has decided the face.
void emit(gpu::Prim p, std::initializer_list<const gpu::Vertex*> vs, const gpu::Vertex* provoking, float side) {
  if (cx.batch_prim != p || cx.batch.size() >= kBatchVertices) {
    flush();
    cx.batch_prim = p;
  }
  for (const gpu::Vertex* v : vs) {
    // Works on a copy, because flat shading and side must change only the emitted vertex, not the
    // one in prim that neighbouring primitives of a strip or fan share.
    gpu::Vertex out = *v;
    // Flat shading: the whole primitive takes the colour and normal of its provoking vertex.
    if (cx.s.shade_model == GL_FLAT) {
      std::memcpy(out.color, provoking->color, sizeof out.color);
      std::memcpy(out.normal, provoking->normal, sizeof out.normal);
    }
    out.side = side;
    cx.batch.push_back(out);
  }
}

// True when the polygon faces the viewer, by its winding on the screen.
bool front_facing(const gpu::Vertex* const* vs, int n) {
  // Projection times model-view takes object coordinates to clip coordinates.
  const Mat mvp = mul(cx.stacks[1].back(), cx.stacks[0].back());
  double area = 0;
  float prev[2] = {0, 0}, first[2] = {0, 0};
  // A shoelace sum over the projected vertices; the extra pass with i == n closes the outline back
  // to the first vertex. With identity matrices, (0,0), (1,0), (0,1) sum to 0 + 1 + 0 = 1, which
  // is positive and so front-facing under GL_CCW.
  for (int i = 0; i <= n; ++i) {
    float p[2];
    if (i < n) {
      const float in[4] = {vs[i]->pos[0], vs[i]->pos[1], vs[i]->pos[2], 1};
      float c[4];
      transform(mvp, in, c);
      // A zero w becomes a tiny positive value to avoid dividing by zero.
      const float w = c[3] != 0 ? c[3] : 1e-30f;
      p[0] = c[0] / w;
      p[1] = c[1] / w;
      if (i == 0) std::memcpy(first, p, sizeof p);
    } else {
      std::memcpy(p, first, sizeof p);
    }
    if (i > 0) area += static_cast<double>(prev[0]) * p[1] - static_cast<double>(p[0]) * prev[1];
    std::memcpy(prev, p, sizeof p);
  }
  // A positive area means counter-clockwise on screen, and the polygon is front-facing when that
  // matches glFrontFace. A zero area counts as clockwise.
  return (area > 0) == (cx.s.front_face == GL_CCW);
}

// A polygon (a triangle, a quad, or GL_POLYGON's vertices) in the polygon mode of the face
// it shows: filled as a fan of triangles, or its outline as lines, or its corners as points.
void polygon(const gpu::Vertex* const* vs, int n, const gpu::Vertex* provoking) {
  // Fewer than three vertices make no polygon and are dropped.
  if (n < 3) return;
  const Attribs& s = cx.s;
  // When both faces are filled, no facing is needed: the fan is emitted with side 0, and culling
  // is left to the cull flags in the draw state.
  if (s.poly_mode[0] == GL_FILL && s.poly_mode[1] == GL_FILL) {
    for (int k = 1; k + 1 < n; ++k) emit(gpu::Prim::Triangles, {vs[0], vs[k], vs[k + 1]}, provoking, 0);
    return;
  }
  // Otherwise the face is decided here, so culling is also applied here, before the mode for that
  // face is chosen.
  const bool front = front_facing(vs, n);
  if (s.on(GL_CULL_FACE) &&
      (s.cull_face_mode == GL_FRONT_AND_BACK || (s.cull_face_mode == GL_FRONT) == front))
    return;
  // Every vertex emitted for this polygon records its face: 1 for front and -1 for back.
  const float side = front ? 1.0f : -1.0f;
  switch (s.poly_mode[front ? 0 : 1]) {
    case GL_FILL:
      // A fan from vertex 0: the quad 0, 1, 2, 3 gives the triangles (0,1,2) and (0,2,3).
      for (int k = 1; k + 1 < n; ++k) emit(gpu::Prim::Triangles, {vs[0], vs[k], vs[k + 1]}, provoking, side);
      break;
    case GL_LINE:
      // Emits n edges including the closing one, so a quad's last edge joins vertex 3 back to
      // vertex 0.
      for (int k = 0; k < n; ++k) emit(gpu::Prim::Lines, {vs[k], vs[(k + 1) % n]}, provoking, side);
      break;
    // GL_POINT: one point for each corner.
    default:
      for (int k = 0; k < n; ++k) emit(gpu::Prim::Points, {vs[k]}, provoking, side);
      break;
  }
}

// Turns the vertices of one glBegin/glEnd pair into primitives. Vertices that do not complete a
// primitive are dropped, so 7 vertices under GL_TRIANGLES make two triangles. Each primitive names
// a provoking vertex for flat shading: its last vertex, except GL_POLYGON, which uses its first.
// An unknown mode draws nothing.
void assemble(unsigned mode, const std::vector<gpu::Vertex>& v) {
  const int n = static_cast<int>(v.size());
  // Pointers into v, which stays unchanged until emit has copied every vertex.
  auto at = [&](int i) { return &v[static_cast<std::size_t>(i)]; };
  switch (mode) {
    case GL_POINTS:
      for (int i = 0; i < n; ++i) emit(gpu::Prim::Points, {at(i)}, at(i), 0);
      break;
    case GL_LINES:
      for (int i = 0; i + 1 < n; i += 2) emit(gpu::Prim::Lines, {at(i), at(i + 1)}, at(i + 1), 0);
      break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      for (int i = 0; i + 1 < n; ++i) emit(gpu::Prim::Lines, {at(i), at(i + 1)}, at(i + 1), 0);
      // The closing edge of a loop; a single vertex makes no edge at all.
      if (mode == GL_LINE_LOOP && n >= 2) emit(gpu::Prim::Lines, {at(n - 1), at(0)}, at(0), 0);
      break;
    case GL_TRIANGLES:
      for (int i = 0; i + 2 < n; i += 3) {
        const gpu::Vertex* t[3] = {at(i), at(i + 1), at(i + 2)};
        polygon(t, 3, t[2]);
      }
      break;
    case GL_TRIANGLE_STRIP:
      // Every second triangle is taken in the other order, so that all keep one winding.
      for (int i = 0; i + 2 < n; ++i) {
        // For odd i the first two vertices swap, so i = 1 gives (2, 1, 3) rather than (1, 2, 3).
        const gpu::Vertex* t[3] = {at(i % 2 ? i + 1 : i), at(i % 2 ? i : i + 1), at(i + 2)};
        // The provoking vertex is the newest one, whether or not the first two were swapped.
        polygon(t, 3, at(i + 2));
      }
      break;
    case GL_TRIANGLE_FAN:
      for (int i = 1; i + 1 < n; ++i) {
        const gpu::Vertex* t[3] = {at(0), at(i), at(i + 1)};
        polygon(t, 3, at(i + 1));
      }
      break;
    case GL_QUADS:
      for (int i = 0; i + 3 < n; i += 4) {
        const gpu::Vertex* q[4] = {at(i), at(i + 1), at(i + 2), at(i + 3)};
        polygon(q, 4, q[3]);
      }
      break;
    case GL_QUAD_STRIP:
      // Quad k has the vertices 2k, 2k+1, 2k+3, 2k+2 around its edge.
      for (int i = 0; i + 3 < n; i += 2) {
        // i = 0 gives 0, 1, 3, 2 and i = 2 gives 2, 3, 5, 4; the provoking vertex is i + 3, the
        // last vertex of each pair.
        const gpu::Vertex* q[4] = {at(i), at(i + 1), at(i + 3), at(i + 2)};
        polygon(q, 4, at(i + 3));
      }
      break;
    case GL_POLYGON: {
      // polygon takes an array of pointers, so GL_POLYGON's vertices are gathered into one.
      std::vector<const gpu::Vertex*> p;
      p.reserve(v.size());
      for (int i = 0; i < n; ++i) p.push_back(at(i));
      polygon(p.data(), n, at(0));
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// What each command does (display lists call these too)

bool valid_blend(unsigned f, bool src) {
  // GL_SRC_ALPHA_SATURATE is allowed only as the source factor; the other accepted factors are the
  // same for both.
  return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f < GL_SRC_ALPHA_SATURATE) ||
         (src && f == GL_SRC_ALPHA_SATURATE) || (f >= GL_CONSTANT_COLOR && f <= GL_ONE_MINUS_CONSTANT_ALPHA);
}

// The number of floats each glLight parameter takes. A result of 0 marks an unknown name, which
// both rejects the name and sizes what glLightfv records.
int light_values(unsigned pname) {
  switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return 0;
  }
}

// The same as light_values, for the glLightModel parameters.
int light_model_values(unsigned pname) {
  switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: return 4;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: case GL_LIGHT_MODEL_TWO_SIDE: case GL_LIGHT_MODEL_COLOR_CONTROL: return 1;
    default: return 0;
  }
}

// Colour material hands the current colour to the material while it is on; what it last
// handed stays when it goes off or tracks something else.
void keep_color_material() {
  Attribs& s = cx.s;
  // Nothing is handed over while colour material is off.
  if (!s.on(GL_COLOR_MATERIAL)) return;
  for (int f = 0; f < 2; ++f) {
    // f 0 is the front material and f 1 the back; a face that cm_face does not choose keeps its
    // material.
    if ((f == 0 && s.cm_face == GL_BACK) || (f == 1 && s.cm_face == GL_FRONT)) continue;
    gpu::Material& m = s.material[f];
    auto put = [&](float* dst) { std::memcpy(dst, s.color, sizeof s.color); };
    switch (s.cm_mode) {
      case GL_AMBIENT: put(m.ambient); break;
      case GL_DIFFUSE: put(m.diffuse); break;
      case GL_SPECULAR: put(m.specular); break;
      case GL_EMISSION: put(m.emission); break;
      // GL_AMBIENT_AND_DIFFUSE, the only other mode that do_color_material accepts.
      default: put(m.ambient); put(m.diffuse); break;
    }
  }
}

void do_viewport(int x, int y, int w, int h) {
  if (!outside_begin()) return;
  // Only negative sizes are refused; x and y may take any value.
  if (w < 0 || h < 0) return error(GL_INVALID_VALUE);
  flush();
  cx.s.viewport[0] = x;
  cx.s.viewport[1] = y;
  cx.s.viewport[2] = w;
  cx.s.viewport[3] = h;
}

void do_clear_color(float r, float g, float b, float a) {
  if (!outside_begin()) return;
  const float c[4] = {r, g, b, a};
  // Clamped to [0,1] when set, so queries return the clamped values. There is no flush, because
  // only do_clear reads the clear colour, and do_clear flushes.
  for (int i = 0; i < 4; ++i) cx.s.clear_color[i] = std::clamp(c[i], 0.0f, 1.0f);
}

void do_clear_depth(double d) {
  if (!outside_begin()) return;
  // Clamped in double before narrowing, so a query returns a value within [0,1].
  cx.s.clear_depth = static_cast<float>(std::clamp(d, 0.0, 1.0));
}

void do_clear(unsigned mask) {
  if (!outside_begin()) return;
  // Stencil and accumulation bits are accepted, but only colour and depth reach gpu::clear; any
  // other bit gives GL_INVALID_VALUE.
  if (mask & ~(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT))
    return error(GL_INVALID_VALUE);
  // Flushes first so that geometry issued before the clear is drawn before it rather than after.
  flush();
  // With no open context, nothing is cleared.
  if (cx.open)
    gpu::clear(mask & GL_COLOR_BUFFER_BIT, mask & GL_DEPTH_BUFFER_BIT, cx.s.clear_color, cx.s.clear_depth,
               cx.s.on(GL_DITHER));
}

void do_enable(unsigned cap, bool on) {
  if (!outside_begin()) return;
  const int i = cap_index(cap);
  if (i < 0) return error(GL_INVALID_ENUM);
  flush();
  // Disabling colour material hands the current colour over while it is still on, since on() reads
  // false after the change; enabling hands it over after the change, under the new state.
  if (!on && cap == GL_COLOR_MATERIAL) keep_color_material();
  cx.s.enabled[i] = on;
  if (on && cap == GL_COLOR_MATERIAL) keep_color_material();
}

void do_matrix_mode(unsigned mode) {
  if (!outside_begin()) return;
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return error(GL_INVALID_ENUM);
  // No flush: the mode only selects which stack later calls change.
  cx.s.matrix_mode = mode;
}

// Replaces the current top with m, or with top times m when multiply is set; m holds 16
// column-major floats. It flushes first because the model-view and projection tops go into the
// draw state.
void do_load(const float* m, bool multiply) {
  if (!outside_begin()) return;
  flush();
  Mat in;
  std::memcpy(in.m, m, sizeof in.m);
  top() = multiply ? mul(top(), in) : in;
}

void do_push_matrix() {
  if (!outside_begin()) return;
  std::vector<Mat>& st = stack();
  // The stack is identified by its address to pick its limit.
  const int limit = &st == &cx.stacks[0] ? kMaxModelview : &st == &cx.stacks[1] ? kMaxProjection : kMaxTexture;
  // The limit counts the bottom matrix: with kMaxProjection at 4, three pushes succeed and the
  // fourth overflows.
  if (static_cast<int>(st.size()) >= limit) return error(GL_STACK_OVERFLOW);
  // No flush, because the new top equals the old one.
  st.push_back(st.back());
}

void do_pop_matrix() {
  if (!outside_begin()) return;
  std::vector<Mat>& st = stack();
  // The bottom matrix is never popped, so top() always has a matrix to return.
  if (st.size() <= 1) return error(GL_STACK_UNDERFLOW);
  flush();
  st.pop_back();
}

void do_light(unsigned light, unsigned pname, const float* p) {
  if (!outside_begin()) return;
  // light must be one of the kLights lights and pname a known name. Validation comes before flush,
  // so a refused call leaves the batch alone.
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kLights || light_values(pname) == 0) return error(GL_INVALID_ENUM);
  gpu::Light& l = cx.s.lights[light - GL_LIGHT0];
  switch (pname) {
    case GL_SPOT_EXPONENT:
      if (p[0] < 0 || p[0] > 128) return error(GL_INVALID_VALUE);
      break;
    case GL_SPOT_CUTOFF:
      // A cutoff must lie between 0 and 90 degrees or be exactly 180.
      if ((p[0] < 0 || p[0] > 90) && p[0] != 180) return error(GL_INVALID_VALUE);
      break;
    case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION:
      if (p[0] < 0) return error(GL_INVALID_VALUE);
      break;
    default:
      break;
  }
  flush();
  switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient, p, 4 * sizeof(float)); break;
    case GL_DIFFUSE: std::memcpy(l.diffuse, p, 4 * sizeof(float)); break;
    case GL_SPECULAR: std::memcpy(l.specular, p, 4 * sizeof(float)); break;
    // Position and direction are kept in eye coordinates, through the model-view of now.
    case GL_POSITION: transform(cx.stacks[0].back(), p, l.position); break;
    case GL_SPOT_DIRECTION: {
      // A w of 0 keeps the direction from being translated; it is only rotated and scaled.
      const float in[4] = {p[0], p[1], p[2], 0};
      float out[4];
      transform(cx.stacks[0].back(), in, out);
      std::memcpy(l.spot_direction, out, 3 * sizeof(float));
      break;
    }
    case GL_SPOT_EXPONENT: l.spot_exponent = p[0]; break;
    case GL_SPOT_CUTOFF: l.spot_cutoff = p[0]; break;
    case GL_CONSTANT_ATTENUATION: l.attenuation[0] = p[0]; break;
    case GL_LINEAR_ATTENUATION: l.attenuation[1] = p[0]; break;
    // Only GL_QUADRATIC_ATTENUATION reaches this branch, because unknown names were refused above.
    default: l.attenuation[2] = p[0]; break;
  }
}

void do_light_model(unsigned pname, const float* p) {
  if (!outside_begin()) return;
  Attribs& s = cx.s;
  if (light_model_values(pname) == 0) return error(GL_INVALID_ENUM);
  // Colour control arrives as a float and must equal one of the two modes exactly.
  if (pname == GL_LIGHT_MODEL_COLOR_CONTROL && p[0] != GL_SINGLE_COLOR && p[0] != GL_SEPARATE_SPECULAR_COLOR)
    return error(GL_INVALID_ENUM);
  flush();
  switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: std::memcpy(s.model_ambient, p, 4 * sizeof(float)); break;
    case GL_LIGHT_MODEL_TWO_SIDE: s.two_side = p[0] != 0; break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: s.local_viewer = p[0] != 0; break;
    // Only GL_LIGHT_MODEL_COLOR_CONTROL remains at this point.
    default: s.color_control = static_cast<unsigned>(p[0]); break;
  }
}

// The one-value form: the ambient colour cannot be given this way.
void do_light_model_i(unsigned pname, float v) {
  if (pname == GL_LIGHT_MODEL_AMBIENT) return error(GL_INVALID_ENUM);
  // v is passed by address as a one-element array, which is all that the remaining names read.
  do_light_model(pname, &v);
}

void do_color_material(unsigned face, unsigned mode) {
  if (!outside_begin()) return;
  if ((face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) ||
      (mode != GL_EMISSION && mode != GL_AMBIENT && mode != GL_DIFFUSE && mode != GL_SPECULAR &&
       mode != GL_AMBIENT_AND_DIFFUSE))
    return error(GL_INVALID_ENUM);
  flush();
  // Hands the colour over under the old face and mode, then again under the new ones.
  keep_color_material();
  cx.s.cm_face = face;
  cx.s.cm_mode = mode;
  keep_color_material();
}

// No validation or flush: the colour matters only when do_vertex copies it into a vertex, and it
// may be set between glBegin and glEnd.
void do_color(float r, float g, float b, float a) {
  cx.s.color[0] = r;
  cx.s.color[1] = g;
  cx.s.color[2] = b;
  cx.s.color[3] = a;
}

void do_normal(float x, float y, float z) {
  cx.s.normal[0] = x;
  cx.s.normal[1] = y;
  cx.s.normal[2] = z;
}

// Texture coordinates are kept for queries and glPushAttrib, but do_vertex does not copy them into
// vertices.
void do_texcoord(float s, float t) {
  cx.s.texcoord[0] = s;
  cx.s.texcoord[1] = t;
  cx.s.texcoord[2] = 0;
  cx.s.texcoord[3] = 1;
}

// A vertex outside glBegin/glEnd does nothing.
void do_vertex(float x, float y, float z) {
  if (!cx.in_begin) return;
  // The current normal and colour are copied now, so later colour or normal calls do not change
  // this vertex.
  gpu::Vertex v;
  v.pos[0] = x;
  v.pos[1] = y;
  v.pos[2] = z;
  std::memcpy(v.normal, cx.s.normal, sizeof v.normal);
  std::memcpy(v.color, cx.s.color, sizeof v.color);
  v.side = 0;
  cx.prim.push_back(v);
}

void do_begin(unsigned mode) {
  // The enumerant check comes before the nesting check, so a bad mode given inside glBegin reports
  // GL_INVALID_ENUM.
  if (mode > GL_POLYGON) return error(GL_INVALID_ENUM);
  if (!outside_begin()) return;
  cx.in_begin = true;
  cx.prim_mode = mode;
  cx.prim.clear();
}

void do_end() {
  if (!cx.in_begin) return error(GL_INVALID_OPERATION);
  cx.in_begin = false;
  // The commands that alter assembly are refused between glBegin and glEnd, so assembling here
  // uses the same polygon mode, shade model and matrices that were in force at glBegin.
  assemble(cx.prim_mode, cx.prim);
  cx.prim.clear();
}

void do_line_width(float w) {
  if (!outside_begin()) return;
  // !(w > 0) also refuses NaN, which a test of w <= 0 would let through.
  if (!(w > 0)) return error(GL_INVALID_VALUE);
  flush();
  cx.s.line_width = w;
}

void do_point_size(float size) {
  if (!outside_begin()) return;
  if (!(size > 0)) return error(GL_INVALID_VALUE);
  flush();
  cx.s.point_size = size;
}

void do_polygon_mode(unsigned face, unsigned mode) {
  if (!outside_begin()) return;
  if ((face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) ||
      (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL))
    return error(GL_INVALID_ENUM);
  // No flush: polygon calls read the polygon mode while assembling at glEnd, and it is not part of
  // the draw state.
  if (face != GL_BACK) cx.s.poly_mode[0] = mode;
  if (face != GL_FRONT) cx.s.poly_mode[1] = mode;
}

void do_blend_func(unsigned src, unsigned dst) {
  if (!outside_begin()) return;
  if (!valid_blend(src, true) || !valid_blend(dst, false)) return error(GL_INVALID_ENUM);
  flush();
  cx.s.blend_src = src;
  cx.s.blend_dst = dst;
}

void do_depth_func(unsigned func) {
  if (!outside_begin()) return;
  if (func < GL_NEVER || func > GL_ALWAYS) return error(GL_INVALID_ENUM);
  flush();
  cx.s.depth_func = func;
}

void do_shade_model(unsigned mode) {
  if (!outside_begin()) return;
  if (mode != GL_FLAT && mode != GL_SMOOTH) return error(GL_INVALID_ENUM);
  // No flush, for the same reason: emit applies flat shading as vertices are added.
  cx.s.shade_model = mode;
}

void do_push_attrib(unsigned mask) {
  if (!outside_begin()) return;
  if (static_cast<int>(cx.attrib_stack.size()) >= kMaxAttrib) return error(GL_STACK_OVERFLOW);
  // Saves the whole state along with the mask, which only matters at pop. There is no flush,
  // because nothing changes.
  cx.attrib_stack.emplace_back(mask, cx.s);
}

void do_pop_attrib() {
  if (!outside_begin()) return;
  if (cx.attrib_stack.empty()) return error(GL_STACK_UNDERFLOW);
  // Flushes before restoring, so batched geometry keeps the state it was made in.
  flush();
  const unsigned mask = cx.attrib_stack.back().first;
  const Attribs& o = cx.attrib_stack.back().second;
  Attribs& s = cx.s;
  if (mask & GL_CURRENT_BIT) {
    std::memcpy(s.color, o.color, sizeof s.color);
    std::memcpy(s.normal, o.normal, sizeof s.normal);
    std::memcpy(s.texcoord, o.texcoord, sizeof s.texcoord);
  }
  for (int i = 0; i < kCapCount; ++i)
    if (mask & (GL_ENABLE_BIT | kCaps[i].group)) s.enabled[i] = o.enabled[i];
  if (mask & GL_LIGHTING_BIT) {
    std::copy(std::begin(o.lights), std::end(o.lights), std::begin(s.lights));
    std::memcpy(s.model_ambient, o.model_ambient, sizeof s.model_ambient);
    s.two_side = o.two_side;
    s.local_viewer = o.local_viewer;
    s.color_control = o.color_control;
    s.cm_face = o.cm_face;
    s.cm_mode = o.cm_mode;
    s.material[0] = o.material[0];
    s.material[1] = o.material[1];
    // The shade model is restored with the lighting group.
    s.shade_model = o.shade_model;
  }
  if (mask & GL_LINE_BIT) s.line_width = o.line_width;
  if (mask & GL_POINT_BIT) s.point_size = o.point_size;
  if (mask & GL_POLYGON_BIT) {
    s.poly_mode[0] = o.poly_mode[0];
    s.poly_mode[1] = o.poly_mode[1];
    s.cull_face_mode = o.cull_face_mode;
    s.front_face = o.front_face;
  }
  if (mask & GL_COLOR_BUFFER_BIT) {
    std::memcpy(s.clear_color, o.clear_color, sizeof s.clear_color);
    s.blend_src = o.blend_src;
    s.blend_dst = o.blend_dst;
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    s.depth_func = o.depth_func;
    s.clear_depth = o.clear_depth;
  }
  if (mask & GL_VIEWPORT_BIT) std::memcpy(s.viewport, o.viewport, sizeof s.viewport);
  if (mask & GL_TRANSFORM_BIT) s.matrix_mode = o.matrix_mode;
  // o refers into the stack, so the entry is popped only after every field has been read.
  cx.attrib_stack.pop_back();
}

void run_list(const List& list);

void do_call_list(unsigned id) {
  auto it = cx.lists.find(id);
  // An unknown list, or a call deeper than kMaxNesting, is ignored without an error; the depth
  // limit also ends a list that calls itself.
  if (it == cx.lists.end() || cx.call_depth >= kMaxNesting) return;
  ++cx.call_depth;
  run_list(it->second);
  --cx.call_depth;
}

// Replays a list through the same do_* functions that direct calls use, so arguments are validated
// and errors raised when the list runs, not when it is compiled. A CallList entry names its list
// by id, so it runs whatever that list holds at the time of the call.
void run_list(const List& list) {
  for (const Cmd& c : list.cmds) {
    // For array commands, a is the offset of their floats in data.
    const float* const data = list.data.data() + c.a;
    switch (c.op) {
      // Viewport integers travel in the float slots and are converted back here.
      case Op::Viewport: do_viewport(static_cast<int>(c.f[0]), static_cast<int>(c.f[1]), static_cast<int>(c.f[2]),
                                     static_cast<int>(c.f[3])); break;
      case Op::ClearColor: do_clear_color(c.f[0], c.f[1], c.f[2], c.f[3]); break;
      case Op::ClearDepth: do_clear_depth(c.f[0]); break;
      case Op::Clear: do_clear(c.a); break;
      case Op::Enable: do_enable(c.a, true); break;
      case Op::Disable: do_enable(c.a, false); break;
      case Op::MatrixMode: do_matrix_mode(c.a); break;
      case Op::LoadMatrix: do_load(data, false); break;
      case Op::LoadIdentity: do_load(kIdentity.m, false); break;
      case Op::MultMatrix: do_load(data, true); break;
      case Op::PushMatrix: do_push_matrix(); break;
      case Op::PopMatrix: do_pop_matrix(); break;
      case Op::Light: {
        // The list keeps the values at a (an index into data); the light and pname ride in b and f.
        do_light(c.b, static_cast<unsigned>(c.f[0]), data);
        break;
      }
      case Op::LightModelfv: do_light_model(c.b, data); break;
      // The value rides in f[0] and the name in b, as glLightModeli records them.
      case Op::LightModeli: do_light_model_i(c.b, c.f[0]); break;
      case Op::ColorMaterial: do_color_material(c.a, c.b); break;
      case Op::Color: do_color(c.f[0], c.f[1], c.f[2], c.f[3]); break;
      case Op::Normal: do_normal(c.f[0], c.f[1], c.f[2]); break;
      case Op::TexCoord: do_texcoord(c.f[0], c.f[1]); break;
      case Op::Vertex: do_vertex(c.f[0], c.f[1], c.f[2]); break;
      case Op::Begin: do_begin(c.a); break;
      case Op::End: do_end(); break;
      case Op::LineWidth: do_line_width(c.f[0]); break;
      case Op::PointSize: do_point_size(c.f[0]); break;
      case Op::PolygonMode: do_polygon_mode(c.a, c.b); break;
      case Op::BlendFunc: do_blend_func(c.a, c.b); break;
      case Op::DepthFunc: do_depth_func(c.a); break;
      case Op::ShadeModel: do_shade_model(c.a); break;
      case Op::PushAttrib: do_push_attrib(c.a); break;
      case Op::PopAttrib: do_pop_attrib(); break;
      case Op::CallList: do_call_list(c.a); break;
    }
  }
}

// While a list is being made, a command goes into it; true when it is not to run now too.
bool record(Op op, unsigned a = 0, unsigned b = 0, float f0 = 0, float f1 = 0, float f2 = 0, float f3 = 0) {
  // Commands are recorded without validation, so a bad one raises its error only when the list
  // runs.
  if (!cx.compiling) return false;
  cx.building.cmds.push_back(Cmd{op, a, b, {f0, f1, f2, f3}});
  // GL_COMPILE_AND_EXECUTE returns false, so the caller also runs the command now.
  return cx.compile_mode == GL_COMPILE;
}

// The same for a command with an array of n floats.
bool record_array(Op op, const float* values, int n, unsigned b = 0, float f0 = 0) {
  if (!cx.compiling) return false;
  // The offset is taken before the insert, so it points at the first of the n new floats; after a
  // 16-float matrix, a light's four values start at 16.
  const auto at = static_cast<unsigned>(cx.building.data.size());
  cx.building.data.insert(cx.building.data.end(), values, values + n);
  cx.building.cmds.push_back(Cmd{op, at, b, {f0, 0, 0, 0}});
  return cx.compile_mode == GL_COMPILE;
}

// ---------------------------------------------------------------------------
// Queries

// The values of a query, as floats, and whether they are colours (which map to the whole
// range of integers). 0 values for an unknown name.
int query(unsigned pname, float* out, bool& color) {
  // Callers give out room for 16 floats, the largest answer, which is a matrix.
  const Attribs& s = cx.s;
  color = false;
  auto put = [&](std::initializer_list<float> v) {
    std::copy(v.begin(), v.end(), out);
    return static_cast<int>(v.size());
  };
  auto copy = [&](const float* v, int n) {
    std::copy(v, v + n, out);
    return n;
  };
  // The size limits read as 0 until a context is open.
  auto size = [] { return static_cast<float>(cx.open ? gpu::max_size() : 0); };
  switch (pname) {
    case GL_MATRIX_MODE: return put({static_cast<float>(s.matrix_mode)});
    case GL_MODELVIEW_STACK_DEPTH: return put({static_cast<float>(cx.stacks[0].size())});
    case GL_PROJECTION_STACK_DEPTH: return put({static_cast<float>(cx.stacks[1].size())});
    case GL_TEXTURE_STACK_DEPTH: return put({static_cast<float>(cx.stacks[2].size())});
    case GL_MODELVIEW_MATRIX: return copy(cx.stacks[0].back().m, 16);
    case GL_PROJECTION_MATRIX: return copy(cx.stacks[1].back().m, 16);
    case GL_TEXTURE_MATRIX: return copy(cx.stacks[2].back().m, 16);
    case GL_MAX_MODELVIEW_STACK_DEPTH: return put({kMaxModelview});
    case GL_MAX_PROJECTION_STACK_DEPTH: return put({kMaxProjection});
    case GL_MAX_TEXTURE_STACK_DEPTH: return put({kMaxTexture});
    case GL_MAX_ATTRIB_STACK_DEPTH: return put({kMaxAttrib});
    case GL_ATTRIB_STACK_DEPTH: return put({static_cast<float>(cx.attrib_stack.size())});
    case GL_MAX_LIGHTS: return put({kLights});
    case GL_MAX_LIST_NESTING: return put({kMaxNesting});
    // Reads 0 when no list is being compiled.
    case GL_LIST_INDEX: return put({static_cast<float>(cx.compiling)});
    case GL_LIST_MODE: return put({cx.compiling ? static_cast<float>(cx.compile_mode) : 0.0f});
    case GL_LIST_BASE: return put({0});
    case GL_VIEWPORT:
      return put({static_cast<float>(s.viewport[0]), static_cast<float>(s.viewport[1]),
                  static_cast<float>(s.viewport[2]), static_cast<float>(s.viewport[3])});
    case GL_MAX_VIEWPORT_DIMS: return put({size(), size()});
    case GL_MAX_RENDERBUFFER_SIZE: return put({size()});
    case GL_RED_BITS: case GL_GREEN_BITS: case GL_BLUE_BITS: return put({8});
    case GL_ALPHA_BITS: return put({0});
    case GL_DEPTH_BITS: return put({24});
    case GL_CURRENT_COLOR: color = true; return copy(s.color, 4);
    case GL_CURRENT_NORMAL: return copy(s.normal, 3);
    case GL_CURRENT_TEXTURE_COORDS: return copy(s.texcoord, 4);
    case GL_LINE_WIDTH: return put({s.line_width});
    case GL_POINT_SIZE: return put({s.point_size});
    case GL_POLYGON_MODE: return put({static_cast<float>(s.poly_mode[0]), static_cast<float>(s.poly_mode[1])});
    case GL_CULL_FACE_MODE: return put({static_cast<float>(s.cull_face_mode)});
    case GL_FRONT_FACE: return put({static_cast<float>(s.front_face)});
    case GL_SHADE_MODEL: return put({static_cast<float>(s.shade_model)});
    case GL_COLOR_MATERIAL_FACE: return put({static_cast<float>(s.cm_face)});
    case GL_COLOR_MATERIAL_PARAMETER: return put({static_cast<float>(s.cm_mode)});
    case GL_COLOR_CLEAR_VALUE: color = true; return copy(s.clear_color, 4);
    case GL_DEPTH_CLEAR_VALUE: return put({s.clear_depth});
    case GL_DEPTH_FUNC: return put({static_cast<float>(s.depth_func)});
    case GL_BLEND_SRC: return put({static_cast<float>(s.blend_src)});
    case GL_BLEND_DST: return put({static_cast<float>(s.blend_dst)});
    case GL_LIGHT_MODEL_AMBIENT: color = true; return copy(s.model_ambient, 4);
    case GL_LIGHT_MODEL_TWO_SIDE: return put({s.two_side ? 1.0f : 0.0f});
    case GL_LIGHT_MODEL_LOCAL_VIEWER: return put({s.local_viewer ? 1.0f : 0.0f});
    case GL_LIGHT_MODEL_COLOR_CONTROL: return put({static_cast<float>(s.color_control)});
    // Any other name is tried as a capability and answers 1 or 0 from enabled.
    default: {
      const int i = cap_index(pname);
      if (i >= 0) return put({s.enabled[i] ? 1.0f : 0.0f});
      return 0;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The context

bool open(std::string* why) {
  // cx.open is set only once gpu::open succeeds; a failed open leaves it as it was.
  if (!gpu::open(why)) return false;
  cx.open = true;
  return true;
}

bool is_open() { return cx.open; }

void close() {
  gpu::close();
  // Resets everything, including lists, stacks, the pending error and the bound size, so the next
  // bind_target is again a first one.
  cx = Context{};
}

bool bind_target(int w, int h, std::string* why) {
  // Each bind goes through open, so bind_target also works on a context that has not been opened
  // yet.
  if (!open(why)) return false;
  // Pending geometry is drawn to the current target before it is resized.
  flush();
  const int limit = gpu::max_size();
  if (w > limit || h > limit) {
    if (why) *why = "the image is larger than the context's limit of " + std::to_string(limit);
    return false;
  }
  if (!gpu::resize(w, h, why)) return false;
  // As a context's first window does, the first target sets the viewport.
  if (cx.target_w == 0) {
    // Only the width and height are set; x and y keep their values.
    cx.s.viewport[2] = w;
    cx.s.viewport[3] = h;
  }
  cx.target_w = w;
  cx.target_h = h;
  return true;
}

int target_width() { return cx.target_w; }
int target_height() { return cx.target_h; }

bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) {
  if (!cx.open) return false;
  // Flushes so that the pixels include every batched primitive.
  flush();
  return gpu::read_rgb(w, h, out);
}

// ---------------------------------------------------------------------------
// The GL functions

unsigned int glGetError() {
  // Inside glBegin/glEnd the call itself is an error: GL_INVALID_OPERATION is latched and
  // GL_NO_ERROR is returned.
  if (!outside_begin()) return GL_NO_ERROR;
  const unsigned e = cx.error;
  cx.error = GL_NO_ERROR;
  return e;
}

void glGetFloatv(unsigned int pname, float* params) {
  if (!outside_begin()) return;
  // 16 floats is the largest answer that query gives.
  float v[16];
  bool color = false;
  const int n = query(pname, v, color);
  // An unknown name leaves params untouched.
  if (n == 0) return error(GL_INVALID_ENUM);
  std::copy(v, v + n, params);
}

void glGetIntegerv(unsigned int pname, int* params) {
  if (!outside_begin()) return;
  float v[16];
  bool color = false;
  const int n = query(pname, v, color);
  if (n == 0) return error(GL_INVALID_ENUM);
  for (int i = 0; i < n; ++i) {
    // Colours span the integers, -1 to the least and 1 to the greatest; the rest round.
    const double d = color ? std::clamp(static_cast<double>(v[i]), -1.0, 1.0) * 2147483647.0 : v[i];
    // A colour of 0.5 gives 1073741823.5, which lround takes to 1073741824; a line width of 2.5
    // gives 3, since lround rounds halves away from zero.
    params[i] = static_cast<int>(std::lround(std::clamp(d, -2147483648.0, 2147483647.0)));
  }
}

void glViewport(int x, int y, int width, int height) {
  // The integers travel through the float slots of a Cmd.
  if (record(Op::Viewport, 0, 0, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
             static_cast<float>(height)))
    return;
  do_viewport(x, y, width, height);
}

void glClearColor(float r, float g, float b, float a) {
  if (record(Op::ClearColor, 0, 0, r, g, b, a)) return;
  do_clear_color(r, g, b, a);
}

void glClearDepth(double depth) {
  if (record(Op::ClearDepth, 0, 0, static_cast<float>(depth))) return;
  do_clear_depth(depth);
}

void glClear(unsigned int mask) {
  if (record(Op::Clear, mask)) return;
  do_clear(mask);
}

void glEnable(unsigned int cap) {
  if (record(Op::Enable, cap)) return;
  do_enable(cap, true);
}

void glDisable(unsigned int cap) {
  if (record(Op::Disable, cap)) return;
  do_enable(cap, false);
}

unsigned char glIsEnabled(unsigned int cap) {
  // Inside glBegin/glEnd this returns 0 and latches GL_INVALID_OPERATION.
  if (!outside_begin()) return 0;
  const int i = cap_index(cap);
  if (i < 0) {
    error(GL_INVALID_ENUM);
    return 0;
  }
  return cx.s.enabled[i] ? 1 : 0;
}

void glMatrixMode(unsigned int mode) {
  if (record(Op::MatrixMode, mode)) return;
  do_matrix_mode(mode);
}

void glLoadMatrixf(const float* m) {
  if (record_array(Op::LoadMatrix, m, 16)) return;
  do_load(m, false);
}

void glLoadIdentity() {
  if (record(Op::LoadIdentity)) return;
  do_load(kIdentity.m, false);
}

void glMultMatrixf(const float* m) {
  if (record_array(Op::MultMatrix, m, 16)) return;
  do_load(m, true);
}

void glPushMatrix() {
  if (record(Op::PushMatrix)) return;
  do_push_matrix();
}

void glPopMatrix() {
  if (record(Op::PopMatrix)) return;
  do_pop_matrix();
}

void glLightfv(unsigned int light, unsigned int pname, const float* params) {
  // For an unknown pname n is 0, so no data is recorded and the zero array is passed instead of
  // params; do_light refuses the name before reading it.
  const int n = light_values(pname);
  const float none[4] = {0, 0, 0, 0};
  if (record_array(Op::Light, n ? params : none, n, light, static_cast<float>(pname))) return;
  do_light(light, pname, n ? params : none);
}

void glLightModelfv(unsigned int pname, const float* params) {
  const int n = light_model_values(pname);
  const float none[4] = {0, 0, 0, 0};
  if (record_array(Op::LightModelfv, n ? params : none, n, pname)) return;
  do_light_model(pname, n ? params : none);
}

void glLightModeli(unsigned int pname, int param) {
  const auto v = static_cast<float>(param);
  if (record(Op::LightModeli, 0, pname, v)) return;
  do_light_model_i(pname, v);
}

void glColorMaterial(unsigned int face, unsigned int mode) {
  if (record(Op::ColorMaterial, face, mode)) return;
  do_color_material(face, mode);
}

void glColor4f(float r, float g, float b, float a) {
  if (record(Op::Color, 0, 0, r, g, b, a)) return;
  do_color(r, g, b, a);
}

void glNormal3f(float x, float y, float z) {
  if (record(Op::Normal, 0, 0, x, y, z)) return;
  do_normal(x, y, z);
}

void glTexCoord2f(float s, float t) {
  if (record(Op::TexCoord, 0, 0, s, t)) return;
  do_texcoord(s, t);
}

void glVertex3f(float x, float y, float z) {
  if (record(Op::Vertex, 0, 0, x, y, z)) return;
  do_vertex(x, y, z);
}

void glBegin(unsigned int mode) {
  if (record(Op::Begin, mode)) return;
  do_begin(mode);
}

void glEnd() {
  if (record(Op::End)) return;
  do_end();
}

void glLineWidth(float width) {
  if (record(Op::LineWidth, 0, 0, width)) return;
  do_line_width(width);
}

void glPointSize(float size) {
  if (record(Op::PointSize, 0, 0, size)) return;
  do_point_size(size);
}

void glPolygonMode(unsigned int face, unsigned int mode) {
  if (record(Op::PolygonMode, face, mode)) return;
  do_polygon_mode(face, mode);
}

void glBlendFunc(unsigned int sfactor, unsigned int dfactor) {
  if (record(Op::BlendFunc, sfactor, dfactor)) return;
  do_blend_func(sfactor, dfactor);
}

void glDepthFunc(unsigned int func) {
  if (record(Op::DepthFunc, func)) return;
  do_depth_func(func);
}

void glShadeModel(unsigned int mode) {
  if (record(Op::ShadeModel, mode)) return;
  do_shade_model(mode);
}

void glFinish() {
  if (!outside_begin()) return;
  // Flushes first so that the batched geometry is submitted before gpu::finish.
  flush();
  gpu::finish();
}

void glPushAttrib(unsigned int mask) {
  if (record(Op::PushAttrib, mask)) return;
  do_push_attrib(mask);
}

void glPopAttrib() {
  if (record(Op::PopAttrib)) return;
  do_pop_attrib();
}

unsigned int glGenLists(int range) {
  if (!outside_begin()) return 0;
  if (range < 0) {
    error(GL_INVALID_VALUE);
    return 0;
  }
  // A range of 0 reserves nothing and returns 0, which is never a list name.
  if (range == 0) return 0;
  // The first run of range names none of which is taken.
  unsigned first = 1;
  // Walks the taken names in order and moves first past each one inside the window from first to
  // first + range; the map's order makes one pass enough. With lists 1, 2 and 5 and a range of 2:
  // 1 moves first to 2, 2 moves it to 3, and 5 is not below 5, so names 3 and 4 are returned.
  for (auto it = cx.lists.begin(); it != cx.lists.end() && it->first < first + static_cast<unsigned>(range); ++it)
    if (it->first >= first) first = it->first + 1;
  // first wraps to 0 when the taken name was the largest unsigned value; the second test refuses a
  // run that would go past the largest name.
  if (first == 0 || first > ~0u - static_cast<unsigned>(range)) {
    error(0x0505);  // GL_OUT_OF_MEMORY
    return 0;
  }
  // Empty lists reserve the names, so a later glGenLists skips them, and calling one runs nothing.
  for (unsigned i = 0; i < static_cast<unsigned>(range); ++i) cx.lists.emplace(first + i, List{});
  return first;
}

void glNewList(unsigned int list, unsigned int mode) {
  if (list == 0) return error(GL_INVALID_VALUE);
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return error(GL_INVALID_ENUM);
  // Compiling cannot nest, and a list cannot be started between glBegin and glEnd.
  if (cx.compiling || cx.in_begin) return error(GL_INVALID_OPERATION);
  cx.compiling = list;
  cx.compile_mode = mode;
  // A previous list of the same name stays callable until glEndList replaces it.
  cx.building = List{};
}

void glEndList() {
  if (!cx.compiling) return error(GL_INVALID_OPERATION);
  // Replaces any list of that name, including one that glGenLists reserved.
  cx.lists[cx.compiling] = std::move(cx.building);
  // A moved-from vector's contents are unspecified, so building is reset to start empty.
  cx.building = List{};
  cx.compiling = 0;
}

void glCallList(unsigned int list) {
  if (record(Op::CallList, list)) return;
  do_call_list(list);
}

void glDeleteLists(unsigned int list, int range) {
  if (!outside_begin()) return;
  if (range < 0) return error(GL_INVALID_VALUE);
  // end is computed in 64 bits so that list + range cannot wrap: a list of 4294967295 with a range
  // of 2 gives 4294967297, not 1.
  const unsigned long long end = static_cast<unsigned long long>(list) + static_cast<unsigned>(range);
  // Names in the half-open range from list to end are erased, and names not taken are skipped; a
  // range of 0 erases nothing.
  for (auto it = cx.lists.lower_bound(list); it != cx.lists.end() && it->first < end;) it = cx.lists.erase(it);
}

}  // namespace kowebgl
