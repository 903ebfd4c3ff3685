// Drawing attached objects in a scene: each placed by its own attributes on top of the
// view it is drawn under, in its colour and drawing state, and the viewer's light that a
// host without lights of its own gives the scene.
#include <GL/gl.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "drawing/layer.h"

namespace kodrawing {

Mat4 identity() {
  Mat4 r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

namespace {

// Towards the viewer's light, in eye coordinates (unit length): from the left, above and
// behind the viewer, low enough that small turns of a surface change its shading.
constexpr float kViewerLight[3] = {-0.7990019f, 0.4494386f, 0.3995009f};

Mat4 mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[k * 4 + row]) * b.m[c * 4 + k];
      r.m[c * 4 + row] = static_cast<float>(s);
    }
  return r;
}

Mat4 translate(const float* p) {
  Mat4 r = identity();
  for (int i = 0; i < 3; ++i) r.m[12 + i] = std::isfinite(p[i]) ? p[i] : 0.0f;
  return r;
}

Mat4 scale(const float* s) {
  Mat4 r = identity();
  for (int i = 0; i < 3; ++i) r.m[i * 5] = std::isfinite(s[i]) ? s[i] : 1.0f;
  return r;
}

// A turn by degrees about axis 0 (x), 1 (y) or 2 (z).
Mat4 rotate(int axis, float degrees) {
  Mat4 r = identity();
  if (!std::isfinite(degrees)) return r;
  const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[i * 4 + i] = c;
  r.m[j * 4 + j] = c;
  r.m[i * 4 + j] = s;
  r.m[j * 4 + i] = -s;
  return r;
}

float clamp_width(float v) {
  if (!(v >= 0.1f)) return v > 0.0f ? 0.1f : 1.0f;
  return v > 64.0f ? 64.0f : v;
}

GLenum poly_mode(std::int32_t v) { return v == 1 ? GL_LINE : v == 2 ? GL_POINT : GL_FILL; }

}  // namespace

void light_from_viewer(const kosdk::GlFunctions& f) {
  const float toward_light[] = {kViewerLight[0], kViewerLight[1], kViewerLight[2], 0.0f};
  const float ambient[] = {0.12f, 0.12f, 0.12f, 1.0f};
  const float diffuse[] = {0.88f, 0.88f, 0.88f, 1.0f};
  const float none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  // A position is taken through the modelview: with none, it stays in eye coordinates.
  f.glPushMatrix();
  f.glLoadIdentity();
  f.glLightfv(GL_LIGHT0, GL_POSITION, toward_light);
  f.glPopMatrix();
  f.glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  f.glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  f.glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  f.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  f.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  f.glEnable(GL_LIGHT0);
  f.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  f.glEnable(GL_COLOR_MATERIAL);
  f.glEnable(GL_NORMALIZE);
  f.glShadeModel(GL_SMOOTH);
}

void draw_placed(const kosdk::GlFunctions& f, DrawingRecord* o, const Mat4& view) {
  f.glPushAttrib(GL_ALL_ATTRIB_BITS);
  f.glPushMatrix();
  const Mat4 model = mul(mul(mul(mul(translate(o->position), rotate(2, o->rotatexyz[2])), rotate(1, o->rotatexyz[1])),
                             rotate(0, o->rotatexyz[0])),
                         scale(o->scale));
  const Mat4 mv = mul(view, model);
  f.glLoadMatrixf(mv.m);
  // The normal that the model-view M turns towards the light: normals go by M^-T, so
  // M^T L (GL_NORMALIZE restores the length).
  float n[3];
  for (int i = 0; i < 3; ++i)
    n[i] = mv.m[i * 4] * kViewerLight[0] + mv.m[i * 4 + 1] * kViewerLight[1] + mv.m[i * 4 + 2] * kViewerLight[2];
  f.glNormal3f(n[0], n[1], n[2]);
  f.glTexCoord2f(0.0f, 0.0f);
  f.glColor4f(o->color[0], o->color[1], o->color[2], o->color[3]);
  f.glLineWidth(clamp_width(o->line_width));
  f.glPointSize(clamp_width(o->point_size));
  if (o->lighting_enable) f.glEnable(GL_LIGHTING); else f.glDisable(GL_LIGHTING);
  if (o->depth_enable) f.glEnable(GL_DEPTH_TEST); else f.glDisable(GL_DEPTH_TEST);
  if (o->blend_enable) {
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    f.glDisable(GL_BLEND);
  }
  f.glPolygonMode(GL_FRONT, poly_mode(o->poly_mode[0]));
  f.glPolygonMode(GL_BACK, poly_mode(o->poly_mode[1]));
  call_private(o, private_method_names().ob3d_draw);
  f.glPopMatrix();
  f.glPopAttrib();
}

namespace {

// The order of a frame, taken before its first object draws; kept from frame to frame so
// that a frame allocates nothing. A frame drawn within a frame takes a buffer of its own.
std::vector<DrawingRecord*>& kept_order() {
  static thread_local std::vector<DrawingRecord*> v;
  return v;
}

}  // namespace

void draw_all(const kosdk::GlFunctions& f, const Mat4& view, bool (*in_scene)(const kosdk::Object* wrapper, void* ctx),
              void* ctx) {
  std::vector<DrawingRecord*> order;
  order.swap(kept_order());
  order.assign(attached().begin(), attached().end());
  for (DrawingRecord* o : order)
    if (still_attached(o) && o->enable && (!in_scene || in_scene(o->wrapper, ctx))) draw_placed(f, o, view);
  order.clear();
  order.swap(kept_order());
}

void draw_unplaced(DrawingRecord* o) { call_private(o, private_method_names().ob3d_draw); }

}  // namespace kodrawing
