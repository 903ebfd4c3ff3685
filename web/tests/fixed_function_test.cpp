// The fixed-function layer's own rules, over a stand-in for WebGL2 (gpu_fake): how
// primitives are assembled, polygon modes and flat shading, display lists, errors, the
// attribute and matrix stacks, queries, and the state each batch is drawn with.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "web/tests/gpu_fake.h"
#include "web/webgl/fixed_function.h"

namespace gl = kowebgl;
using kowebgl::gpu::Prim;
using kowebgl::gpu::fake::draws;

namespace {

// failures counts across all tests; current names the test or error case and is printed with each
// failure.
int failures = 0;
const char* current = "";

void check(bool ok, const char* what, int line) {
  if (ok) return;
  std::printf("FAIL %s (line %d): %s\n", current, line, what);
  ++failures;
}
// Formats both sides with std::to_string, so it only takes arithmetic types such as GLenum, int
// and size_t.
template <class A, class B>
void check_eq(const A& a, const B& b, const char* what, int line) {
  if (a == b) return;
  const std::string text = std::string(what) + " (" + std::to_string(a) + " against " + std::to_string(b) + ")";
  check(false, text.c_str(), line);
}
// The macros pass the checked expression's source text and the line where the check stands.
#define CHECK(cond) check((cond), #cond, __LINE__)
#define CHECK_EQ(a, b) check_eq((a), (b), #a " == " #b, __LINE__)

// Each case starts from a closed layer, an empty gpu::fake record and a 64x64 target. The 64x64
// size is the default viewport that attribute_stack expects back after a pop.
void fresh() {
  gl::close();
  kowebgl::gpu::fake::reset();
  gl::bind_target(64, 64, nullptr);
}

// Draws what is batched and gives every draw so far.
const std::vector<kowebgl::gpu::fake::Draw>& drawn() {
  // glFinish sends the pending batch to gpu::fake. The reference is to its live list, so draws
  // made later are added to the same vector.
  gl::glFinish();
  return draws();
}

// The x coordinates of a draw's vertices: the tests number vertices by x.
std::vector<int> xs(const kowebgl::gpu::fake::Draw& d) {
  std::vector<int> out;
  for (const auto& v : d.v) out.push_back(static_cast<int>(v.pos[0]));
  return out;
}

// Vertex i sits at x = i, so xs(d) lists the submission index of each vertex drawn.
void vertices(GLenum mode, int n) {
  gl::glBegin(mode);
  for (int i = 0; i < n; ++i) gl::glVertex3f(static_cast<float>(i), 0, 0);
  gl::glEnd();
}

// A unit square, counter-clockwise (front facing) or clockwise, x numbering its corners
// 0..3 in y order kept in z: (0,0) (1,0) (1,1) (0,1).
void square(bool ccw) {
  // Corner i gets z = i * 0.01, and corners recovers it with lround(z * 100); for example, corner
  // 2 has z = 0.02, which gives 2. Halving x and y keeps the square in clip space.
  const float p[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  gl::glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    const int i = ccw ? k : 3 - k;
    gl::glVertex3f(p[i][0] * 0.5f, p[i][1] * 0.5f, static_cast<float>(i) * 0.01f);
  }
  gl::glEnd();
}

std::vector<int> corners(const kowebgl::gpu::fake::Draw& d) {
  std::vector<int> out;
  for (const auto& v : d.v) out.push_back(static_cast<int>(std::lround(v.pos[2] * 100)));
  return out;
}

// Incomplete trailing vertices are dropped: 5 lines vertices give 4, 7 triangle vertices give 6,
// and 9 quad vertices give two quads, each split 0,1,2 and 0,2,3. A strip's odd triangle is
// emitted as 2,1,3 so its winding matches the first. An empty order means no draw at all, as for a
// one-vertex loop or a two-vertex polygon.
void assembly() {
  struct Case {
    GLenum mode;
    int n;
    Prim prim;
    std::vector<int> order;
  };
  const Case cases[] = {
      {GL_POINTS, 3, Prim::Points, {0, 1, 2}},
      {GL_LINES, 5, Prim::Lines, {0, 1, 2, 3}},
      {GL_LINE_STRIP, 3, Prim::Lines, {0, 1, 1, 2}},
      {GL_LINE_LOOP, 3, Prim::Lines, {0, 1, 1, 2, 2, 0}},
      {GL_LINE_LOOP, 1, Prim::Lines, {}},
      {GL_TRIANGLES, 7, Prim::Triangles, {0, 1, 2, 3, 4, 5}},
      {GL_TRIANGLE_STRIP, 5, Prim::Triangles, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {GL_TRIANGLE_FAN, 5, Prim::Triangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {GL_QUADS, 9, Prim::Triangles, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
      {GL_QUAD_STRIP, 7, Prim::Triangles, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
      {GL_POLYGON, 5, Prim::Triangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {GL_POLYGON, 2, Prim::Triangles, {}},
  };
  for (const Case& c : cases) {
    fresh();
    vertices(c.mode, c.n);
    const auto& d = drawn();
    if (c.order.empty()) {
      CHECK(d.empty());
      continue;
    }
    CHECK_EQ(d.size(), 1u);
    if (d.size() != 1) continue;
    CHECK(d[0].prim == c.prim);
    CHECK(xs(d[0]) == c.order);
    // In the default fill mode the side attribute stays 0; only the polygon-mode outlines below
    // carry +1 or -1.
    CHECK(d[0].v[0].side == 0.0f);
  }
}

// Outlines trace each quad edge by edge in submission order. The counter-clockwise square gives
// 0-1, 1-2, 2-3, 3-0, and the clockwise one, submitted 3,2,1,0, gives 3-2, 2-1, 1-0, 0-3. Both go
// into one Lines draw, with side +1 on the front and -1 from vertex 8, the first of the back
// square.
void polygon_modes() {
  // Both faces as lines: the outline, with the face it shows.
  fresh();
  gl::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  square(true);
  square(false);
  auto d = drawn();
  CHECK_EQ(d.size(), 1u);
  CHECK(d[0].prim == Prim::Lines);
  CHECK((corners(d[0]) == std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0, 3, 2, 2, 1, 1, 0, 0, 3}));
  CHECK(d[0].v[0].side == 1.0f && d[0].v[8].side == -1.0f);

  // Points.
  fresh();
  gl::glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  square(true);
  d = drawn();
  CHECK(d.size() == 1 && d[0].prim == Prim::Points && d[0].v.size() == 4);

  // Filled fronts, outlined backs.
  fresh();
  // Front filled and back outlined cannot share a primitive type, so they give two draws: 6
  // triangle vertices and 8 line vertices.
  gl::glPolygonMode(GL_BACK, GL_LINE);
  square(true);
  square(false);
  d = drawn();
  CHECK_EQ(d.size(), 2u);
  CHECK(d[0].prim == Prim::Triangles && d[0].v.size() == 6 && d[0].v[0].side == 1.0f);
  CHECK(d[1].prim == Prim::Lines && d[1].v.size() == 8 && d[1].v[0].side == -1.0f);

  // Culled faces are not outlined.
  fresh();
  gl::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // With culling on, the clockwise square yields no outline and the counter-clockwise one does, so
  // culling is decided before the outline is built.
  gl::glEnable(GL_CULL_FACE);
  square(false);
  CHECK(drawn().empty());
  square(true);
  CHECK_EQ(drawn().size(), 1u);

  // A projection that mirrors x turns the winding over.
  fresh();
  // Only fronts are outlined here. The clockwise square is outlined because the mirror makes it
  // front facing, so facing is judged after projection.
  gl::glPolygonMode(GL_FRONT, GL_LINE);
  const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadMatrixf(mirror);
  square(false);
  d = drawn();
  CHECK(d.size() == 1 && d[0].prim == Prim::Lines);
}

// Vertex i carries colour i/10 and normal z = i, and each case submits one primitive. Flat shading
// gives every vertex the provoking vertex's values: the last one for triangles, quads, strips and
// lines, and vertex 0 for a polygon. Smooth shading keeps each vertex's own values, found from its
// x.
void flat_shading() {
  struct Case {
    GLenum mode;
    int n;
    int provoking;  // the vertex whose colour every vertex of the first primitive takes
  };
  const Case cases[] = {{GL_TRIANGLES, 3, 2}, {GL_TRIANGLE_STRIP, 3, 2}, {GL_QUADS, 4, 3},
                        {GL_QUAD_STRIP, 4, 3}, {GL_POLYGON, 5, 0},       {GL_LINES, 2, 1},
                        {GL_LINE_STRIP, 2, 1}};
  for (const Case& c : cases) {
    for (const bool flat : {true, false}) {
      fresh();
      gl::glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
      gl::glBegin(c.mode);
      for (int i = 0; i < c.n; ++i) {
        gl::glColor4f(static_cast<float>(i) / 10, 0, 0, 1);
        gl::glNormal3f(0, 0, static_cast<float>(i));
        gl::glVertex3f(static_cast<float>(i), 0, 0);
      }
      gl::glEnd();
      const auto& d = drawn();
      CHECK_EQ(d.size(), 1u);
      if (d.empty()) continue;
      for (const auto& v : d[0].v) {
        const float want = flat ? static_cast<float>(c.provoking) : v.pos[0];
        CHECK(v.color[0] == want / 10 && v.normal[2] == want);
      }
    }
  }
}

// glGenLists returns the first of a run of free consecutive names. Asking for 2 gives 1 (1 and 2),
// then 1 gives 3. Deleting 1 frees it for reuse, and the next 2 need a fresh run, 4 and 5. A count
// of 0 returns 0 with no error, and a negative count returns 0 with GL_INVALID_VALUE.
void display_lists() {
  fresh();
  CHECK_EQ(gl::glGenLists(2), 1u);
  CHECK_EQ(gl::glGenLists(1), 3u);
  gl::glDeleteLists(1, 1);
  CHECK_EQ(gl::glGenLists(1), 1u);
  CHECK_EQ(gl::glGenLists(2), 4u);
  CHECK_EQ(gl::glGenLists(0), 0u);
  CHECK_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  CHECK_EQ(gl::glGenLists(-1), 0u);
  CHECK_EQ(gl::glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));

  // Compiled, not drawn; drawn at each call, in one batch.
  fresh();
  const GLuint a = gl::glGenLists(1);
  gl::glNewList(a, GL_COMPILE);
  int index = 0;
  gl::glGetIntegerv(GL_LIST_INDEX, &index);
  CHECK_EQ(index, static_cast<int>(a));
  vertices(GL_TRIANGLES, 3);
  gl::glEndList();
  CHECK(drawn().empty());
  // Both calls land in one batch, so there is a single draw of 6 vertices.
  gl::glCallList(a);
  gl::glCallList(a);
  auto d = drawn();
  CHECK(d.size() == 1 && d[0].v.size() == 6);

  // Compiled and run at once.
  fresh();
  // List 7 was never reserved with glGenLists and can still be compiled and called.
  gl::glNewList(7, GL_COMPILE_AND_EXECUTE);
  vertices(GL_POINTS, 2);
  gl::glEndList();
  CHECK(drawn().size() == 1 && drawn()[0].v.size() == 2);
  gl::glCallList(7);
  CHECK(drawn().size() == 2 && drawn()[1].v.size() == 2);

  // Matrices and other state in a list act when it runs.
  fresh();
  // Column-major, so index 12 is the x translation. Compiling leaves it at 0, and two calls
  // compose 5 + 5 = 10.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  gl::glNewList(1, GL_COMPILE);
  gl::glMultMatrixf(shift);
  gl::glLineWidth(3);
  gl::glEndList();
  float m[16];
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, m);
  CHECK(m[12] == 0);
  gl::glCallList(1);
  gl::glCallList(1);
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, m);
  CHECK(m[12] == 10);
  float width = 0;
  gl::glGetFloatv(GL_LINE_WIDTH, &width);
  CHECK(width == 3);

  // A list calling another; a list calling itself stops at the nesting limit.
  fresh();
  gl::glNewList(1, GL_COMPILE);
  vertices(GL_POINTS, 1);
  gl::glEndList();
  gl::glNewList(2, GL_COMPILE);
  gl::glCallList(1);
  gl::glCallList(1);
  gl::glEndList();
  gl::glCallList(2);
  CHECK(drawn().size() == 1 && drawn()[0].v.size() == 2);
  fresh();
  // Each nesting level emits one point before calling itself again, so the point count equals
  // GL_MAX_LIST_NESTING.
  gl::glNewList(3, GL_COMPILE);
  vertices(GL_POINTS, 1);
  gl::glCallList(3);
  gl::glEndList();
  gl::glCallList(3);
  int nesting = 0;
  gl::glGetIntegerv(GL_MAX_LIST_NESTING, &nesting);
  CHECK(drawn().size() == 1 && drawn()[0].v.size() == static_cast<std::size_t>(nesting));

  // Errors of a compiled command come when it runs; a deleted list draws nothing.
  fresh();
  gl::glNewList(1, GL_COMPILE);
  gl::glBegin(99);
  gl::glEndList();
  CHECK_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  gl::glCallList(1);
  CHECK_EQ(gl::glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl::glNewList(2, GL_COMPILE);
  vertices(GL_POINTS, 1);
  gl::glEndList();
  // Deletes names 1 and 2, so the list just compiled as 2 is gone too.
  gl::glDeleteLists(1, 2);
  gl::glCallList(2);
  CHECK(drawn().empty());
}

// Each case expects the first recorded error and then checks that reading it reset the error to
// GL_NO_ERROR. The last case shows a later GL_INVALID_ENUM does not replace an earlier
// GL_INVALID_OPERATION. GL_LIGHT0 + 8 is past the eight lights, and 95 is outside the spot cutoffs
// GL accepts.
void errors() {
  struct Case {
    const char* what;
    std::function<void()> calls;
    GLenum error;
  };
  const float v4[4] = {0, 0, 0, 0}, cutoff = 95;
  const Case cases[] = {
      {"glEnd without glBegin", [] { gl::glEnd(); }, GL_INVALID_OPERATION},
      {"an unknown primitive", [] { gl::glBegin(10); }, GL_INVALID_ENUM},
      {"glBegin twice", [] { gl::glBegin(GL_POINTS); gl::glBegin(GL_POINTS); gl::glEnd(); }, GL_INVALID_OPERATION},
      {"state inside glBegin", [] { gl::glBegin(GL_POINTS); gl::glEnable(GL_BLEND); gl::glEnd(); },
       GL_INVALID_OPERATION},
      {"a modelview pop too many", [] { gl::glPopMatrix(); }, GL_STACK_UNDERFLOW},
      {"32 modelview pushes", [] { for (int i = 0; i < 32; ++i) gl::glPushMatrix(); }, GL_STACK_OVERFLOW},
      {"4 projection pushes",
       [] { gl::glMatrixMode(GL_PROJECTION); for (int i = 0; i < 4; ++i) gl::glPushMatrix(); }, GL_STACK_OVERFLOW},
      {"an attribute pop too many", [] { gl::glPopAttrib(); }, GL_STACK_UNDERFLOW},
      {"17 attribute pushes", [] { for (int i = 0; i < 17; ++i) gl::glPushAttrib(GL_ALL_ATTRIB_BITS); },
       GL_STACK_OVERFLOW},
      {"an unknown capability", [] { gl::glEnable(0x1234); }, GL_INVALID_ENUM},
      {"glIsEnabled of one", [] { gl::glIsEnabled(0x1234); }, GL_INVALID_ENUM},
      {"an unknown matrix mode", [] { gl::glMatrixMode(0x1234); }, GL_INVALID_ENUM},
      {"a line width of 0", [] { gl::glLineWidth(0); }, GL_INVALID_VALUE},
      {"a negative point size", [] { gl::glPointSize(-1); }, GL_INVALID_VALUE},
      {"a ninth light", [&] { gl::glLightfv(GL_LIGHT0 + 8, GL_AMBIENT, v4); }, GL_INVALID_ENUM},
      {"a spot cutoff of 95", [&] { gl::glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff); }, GL_INVALID_VALUE},
      {"an ambient light model by integer", [] { gl::glLightModeli(GL_LIGHT_MODEL_AMBIENT, 1); }, GL_INVALID_ENUM},
      {"an unknown colour material", [] { gl::glColorMaterial(GL_FRONT, 0x1234); }, GL_INVALID_ENUM},
      {"an unknown polygon mode", [] { gl::glPolygonMode(GL_FRONT, 0x1234); }, GL_INVALID_ENUM},
      {"saturate as destination", [] { gl::glBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE); }, GL_INVALID_ENUM},
      {"an unknown depth function", [] { gl::glDepthFunc(0x1234); }, GL_INVALID_ENUM},
      {"an unknown shade model", [] { gl::glShadeModel(0); }, GL_INVALID_ENUM},
      {"clearing an unknown buffer", [] { gl::glClear(0x1); }, GL_INVALID_VALUE},
      {"a negative viewport", [] { gl::glViewport(0, 0, -1, 1); }, GL_INVALID_VALUE},
      {"deleting a negative range", [] { gl::glDeleteLists(1, -1); }, GL_INVALID_VALUE},
      {"list 0", [] { gl::glNewList(0, GL_COMPILE); }, GL_INVALID_VALUE},
      {"an unknown list mode", [] { gl::glNewList(1, 0x1234); }, GL_INVALID_ENUM},
      {"a list inside a list", [] { gl::glNewList(1, GL_COMPILE); gl::glNewList(2, GL_COMPILE); gl::glEndList(); },
       GL_INVALID_OPERATION},
      {"glEndList alone", [] { gl::glEndList(); }, GL_INVALID_OPERATION},
      {"an unknown query", [] { int v; gl::glGetIntegerv(0x1234, &v); }, GL_INVALID_ENUM},
      {"the first error stays", [] { gl::glEnd(); gl::glBegin(99); }, GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    current = c.what;
    fresh();
    c.calls();
    const GLenum got = gl::glGetError();
    CHECK_EQ(got, c.error);
    CHECK_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The refused glEnable inside glBegin leaves blending off after glEnd.
  current = "a refused call inside glBegin changes nothing";
  fresh();
  gl::glBegin(GL_POINTS);
  gl::glEnable(GL_BLEND);
  gl::glEnd();
  CHECK(!gl::glIsEnabled(GL_BLEND));
}

// A pop restores only the groups that were pushed: GL_LINE_BIT brings the line width back to 1,
// while the point size stays at 4.
void attribute_stack() {
  fresh();
  gl::glPushAttrib(GL_ENABLE_BIT);
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_BLEND);
  gl::glPopAttrib();
  CHECK(!gl::glIsEnabled(GL_LIGHTING) && !gl::glIsEnabled(GL_BLEND));

  // Only the groups pushed come back.
  fresh();
  gl::glPushAttrib(GL_LINE_BIT);
  gl::glLineWidth(3);
  gl::glPointSize(4);
  gl::glPopAttrib();
  float line = 0, point = 0;
  gl::glGetFloatv(GL_LINE_WIDTH, &line);
  gl::glGetFloatv(GL_POINT_SIZE, &point);
  CHECK(line == 1 && point == 4);

  fresh();
  gl::glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_LIGHT0);
  const float amb[4] = {0.5f, 0.5f, 0.5f, 1};
  gl::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
  gl::glColorMaterial(GL_FRONT, GL_DIFFUSE);
  gl::glColor4f(0.25f, 0.5f, 0.75f, 1);
  gl::glPopAttrib();
  float got[4];
  gl::glGetFloatv(GL_LIGHT_MODEL_AMBIENT, got);
  // The restored values are the defaults: 0.2 light-model ambient, colour material on
  // GL_FRONT_AND_BACK with GL_AMBIENT_AND_DIFFUSE, and a white current colour.
  CHECK(!gl::glIsEnabled(GL_LIGHTING) && !gl::glIsEnabled(GL_LIGHT0) && got[0] == 0.2f);
  int cm[2];
  gl::glGetIntegerv(GL_COLOR_MATERIAL_FACE, cm);
  gl::glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, cm + 1);
  CHECK(cm[0] == GL_FRONT_AND_BACK && cm[1] == GL_AMBIENT_AND_DIFFUSE);
  gl::glGetFloatv(GL_CURRENT_COLOR, got);
  CHECK(got[0] == 1 && got[1] == 1 && got[2] == 1 && got[3] == 1);

  fresh();
  gl::glPushAttrib(GL_ALL_ATTRIB_BITS);
  gl::glViewport(1, 2, 3, 4);
  gl::glDepthFunc(GL_ALWAYS);
  gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl::glClearColor(1, 1, 1, 1);
  gl::glMatrixMode(GL_PROJECTION);
  // GL_ALL_ATTRIB_BITS also restores the viewport to fresh's 64x64 and the matrix mode to
  // modelview.
  gl::glPopAttrib();
  int v[4], mode[2], depth, src, dst, matrix;
  gl::glGetIntegerv(GL_VIEWPORT, v);
  gl::glGetIntegerv(GL_POLYGON_MODE, mode);
  gl::glGetIntegerv(GL_DEPTH_FUNC, &depth);
  gl::glGetIntegerv(GL_BLEND_SRC, &src);
  gl::glGetIntegerv(GL_BLEND_DST, &dst);
  gl::glGetIntegerv(GL_MATRIX_MODE, &matrix);
  gl::glGetFloatv(GL_COLOR_CLEAR_VALUE, got);
  CHECK(v[0] == 0 && v[1] == 0 && v[2] == 64 && v[3] == 64);
  CHECK(mode[0] == GL_FILL && mode[1] == GL_FILL && depth == GL_LESS && src == GL_ONE && dst == GL_ZERO);
  CHECK(matrix == GL_MODELVIEW && got[0] == 0);

  fresh();
  // GL_POLYGON_BIT does not cover the viewport, so 1,2,3,4 survives the pop.
  gl::glPushAttrib(GL_POLYGON_BIT);
  gl::glViewport(1, 2, 3, 4);
  gl::glPopAttrib();
  gl::glGetIntegerv(GL_VIEWPORT, v);
  CHECK(v[0] == 1 && v[3] == 4);
}

// Matrices are column-major and glMultMatrixf multiplies on the right. Scaling by 2 doubles the
// first three columns (got[0] = 1 * 2, got[4] = 5 * 2) and leaves the translation column, got[12]
// = 13, as it was. The projection stays identity.
void queries() {
  fresh();
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  gl::glLoadMatrixf(m);
  float got[16];
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, got);
  CHECK(std::memcmp(got, m, sizeof m) == 0);
  const float scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  gl::glMultMatrixf(scale2);
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, got);
  CHECK(got[0] == 2 && got[4] == 10 && got[12] == 13);
  gl::glGetFloatv(GL_PROJECTION_MATRIX, got);
  CHECK(got[0] == 1 && got[1] == 0 && got[15] == 1);

  // Colours as integers span the whole range.
  gl::glColor4f(1, 0.5f, 0, -1);
  int c[4];
  gl::glGetIntegerv(GL_CURRENT_COLOR, c);
  CHECK(c[0] == 2147483647 && c[1] == 1073741824 && c[2] == 0 && c[3] == -2147483647);

  int depth = 0, dither = 0;
  // One push from the base makes the modelview depth 2; dithering starts enabled.
  gl::glPushMatrix();
  gl::glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  gl::glGetIntegerv(GL_DITHER, &dither);
  CHECK(depth == 2 && dither == 1 && gl::glIsEnabled(GL_DITHER));
}

// Consecutive glBegin/glEnd blocks with the same primitive and state merge into one draw of 4
// vertices.
void batches() {
  fresh();
  vertices(GL_LINES, 2);
  vertices(GL_LINES, 2);
  CHECK(drawn().size() == 1 && drawn()[0].v.size() == 4);

  // A change of state draws what came before it with the state it was made in.
  fresh();
  vertices(GL_LINES, 2);
  gl::glEnable(GL_BLEND);
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1};
  gl::glLoadMatrixf(shift);
  // The lines after the state change are drawn apart from the earlier lines, and the triangles
  // apart from them because the primitive differs: three draws. Index 13 is the y translation, 0
  // before the load and 7 after.
  vertices(GL_LINES, 2);
  vertices(GL_TRIANGLES, 3);
  const auto& d = drawn();
  CHECK_EQ(d.size(), 3u);
  CHECK(!d[0].state.blend && d[1].state.blend && d[0].state.modelview[13] == 0 && d[1].state.modelview[13] == 7);
  CHECK(d[1].prim == Prim::Lines && d[2].prim == Prim::Triangles);

  // A vertex outside glBegin/glEnd is nothing; inside, it takes the current colour and normal.
  fresh();
  // Outside glBegin the vertex is dropped, so the only draw holds the single point made later.
  gl::glVertex3f(1, 2, 3);
  gl::glColor4f(0.5f, 0.25f, 0.125f, 1);
  gl::glNormal3f(0, 1, 0);
  vertices(GL_POINTS, 1);
  CHECK(drawn().size() == 1 && drawn()[0].v.size() == 1);
  const auto& v = drawn()[0].v[0];
  CHECK(v.color[0] == 0.5f && v.color[2] == 0.125f && v.normal[1] == 1 && v.normal[2] == 0);

  // Clearing comes after what was drawn before it.
  fresh();
  vertices(GL_POINTS, 1);
  // The clear colour is clamped to [0, 1] (2 becomes 1, -1 becomes 0). draws_before = 1 shows the
  // pending point was flushed before the clear, and the depth clear value is 1.
  gl::glClearColor(0.5f, 2, -1, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const auto& clears = kowebgl::gpu::fake::clears();
  CHECK(clears.size() == 1 && clears[0].draws_before == 1);
  CHECK(clears[0].rgba[0] == 0.5f && clears[0].rgba[1] == 1 && clears[0].rgba[2] == 0 && clears[0].depth_value == 1);
}

void lighting() {
  fresh();
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // 90 degrees about z
  // The light position is transformed by the modelview in force at glLightfv: the x axis turned 90
  // degrees about z becomes (0, 1, 0, 0), and the later glLoadIdentity does not move it.
  gl::glLoadMatrixf(turn);
  const float x_axis[4] = {1, 0, 0, 0};
  gl::glLightfv(GL_LIGHT0, GL_POSITION, x_axis);
  gl::glLoadIdentity();
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_LIGHT0);
  gl::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  gl::glEnable(GL_COLOR_MATERIAL);
  vertices(GL_POINTS, 1);
  gl::glColorMaterial(GL_FRONT, GL_DIFFUSE);
  vertices(GL_POINTS, 1);
  gl::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  gl::glDisable(GL_COLOR_MATERIAL);
  vertices(GL_POINTS, 1);
  const auto& d = drawn();
  CHECK_EQ(d.size(), 3u);
  const auto& s = d[0].state;
  CHECK(s.lighting && s.lights[0].enabled && !s.lights[1].enabled && s.two_side);
  CHECK(std::fabs(s.lights[0].position[0]) < 1e-7f && s.lights[0].position[1] == 1 && s.lights[0].position[3] == 0);
  // tracked holds a value per face, front then back. The default colour-material setting gives 3
  // on both faces, GL_FRONT with GL_DIFFUSE gives 2 on the front and 0 on the untracked back, and
  // disabling gives 0.
  CHECK(s.tracked[0] == 3 && s.tracked[1] == 3);
  CHECK(d[1].state.tracked[0] == 2 && d[1].state.tracked[1] == 0);
  // What colour material last handed to the material stays with it: the back face last
  // took the colour (white) when it stopped being tracked.
  CHECK(d[2].state.tracked[0] == 0 && d[2].state.material[0].diffuse[1] == 0.2f &&
        d[2].state.material[1].diffuse[1] == 1.0f);
}

// close drops display lists and the matrix stack. After rebinding at 8x8, list 1 draws nothing,
// the modelview depth is back to 1 and the target is 8 wide.
void close_forgets() {
  fresh();
  gl::glNewList(1, GL_COMPILE);
  vertices(GL_POINTS, 1);
  gl::glEndList();
  gl::glPushMatrix();
  gl::close();
  gl::bind_target(8, 8, nullptr);
  gl::glCallList(1);
  int depth = 0;
  gl::glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  CHECK(drawn().empty() && depth == 1);
  CHECK_EQ(gl::target_width(), 8);
}

}  // namespace

// Runs every test in order with current set to its name; errors overrides current per case. The
// exit status is 1 if any check failed.
int main() {
  const std::pair<const char*, void (*)()> tests[] = {
      {"assembly", assembly},           {"polygon modes", polygon_modes}, {"flat shading", flat_shading},
      {"display lists", display_lists}, {"errors", errors},              {"attribute stack", attribute_stack},
      {"queries", queries},             {"batches", batches},            {"lighting", lighting},
      {"close forgets", close_forgets},
  };
  for (const auto& [name, fn] : tests) {
    current = name;
    fn();
  }
  // Adds the plural "s" for any count but 1, including 0.
  std::printf("%s: %d failure%s\n", failures ? "FAILED" : "passed", failures, failures == 1 ? "" : "s");
  return failures ? 1 : 0;
}
