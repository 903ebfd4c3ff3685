// Drawing the attached objects with a camera: the projection, the view and the viewer's
// light, then each object placed by the drawing layer.
#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "drawing/drawing.h"
#include "host/message.h"
#include "host/render_context.h"
#include "host/patch.h"

namespace kohost {

namespace {

using kodrawing::identity;
using kodrawing::Mat4;

struct V3 {
  double x, y, z;
};
V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(const V3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
V3 unit(const V3& a) {
  const double l = length(a);
  return {a.x / l, a.y / l, a.z / l};
}
bool usable(const V3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && length(a) > 1e-12; }

// The view from the eye towards the point looked at. A camera with no direction looks
// down -z; an up vector along the direction (or none) is replaced by one across it.
Mat4 look_at(const Camera& cam) {
  V3 eye{cam.eye[0], cam.eye[1], cam.eye[2]};
  if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) eye = {0, 0, 2};
  V3 dir = sub(V3{cam.lookat[0], cam.lookat[1], cam.lookat[2]}, eye);
  if (!usable(dir)) dir = {0, 0, -1};
  const V3 f = unit(dir);
  V3 up{cam.up[0], cam.up[1], cam.up[2]};
  V3 s = usable(up) ? cross(f, unit(up)) : V3{0, 0, 0};
  if (!usable(s)) s = cross(f, std::fabs(f.y) < 0.9 ? V3{0, 1, 0} : V3{0, 0, 1});
  s = unit(s);
  const V3 u = cross(s, f);
  Mat4 r = identity();
  r.m[0] = static_cast<float>(s.x);
  r.m[4] = static_cast<float>(s.y);
  r.m[8] = static_cast<float>(s.z);
  r.m[1] = static_cast<float>(u.x);
  r.m[5] = static_cast<float>(u.y);
  r.m[9] = static_cast<float>(u.z);
  r.m[2] = static_cast<float>(-f.x);
  r.m[6] = static_cast<float>(-f.y);
  r.m[10] = static_cast<float>(-f.z);
  r.m[12] = static_cast<float>(-(s.x * eye.x + s.y * eye.y + s.z * eye.z));
  r.m[13] = static_cast<float>(-(u.x * eye.x + u.y * eye.y + u.z * eye.z));
  r.m[14] = static_cast<float>(f.x * eye.x + f.y * eye.y + f.z * eye.z);
  return r;
}

Mat4 perspective(const Camera& cam, int w, int h) {
  double fovy = cam.lens_angle;
  if (!(fovy > 1 && fovy < 179)) fovy = 45;
  double n = cam.near_clip, fa = cam.far_clip;
  if (!(n > 0) || !(fa > n)) n = 0.1, fa = 1000;
  const double t = 1.0 / std::tan(fovy * std::numbers::pi / 360.0);
  const double aspect = static_cast<double>(w) / h;
  Mat4 r{};
  r.m[0] = static_cast<float>(t / aspect);
  r.m[5] = static_cast<float>(t);
  r.m[10] = static_cast<float>((fa + n) / (n - fa));
  r.m[11] = -1.0f;
  r.m[14] = static_cast<float>(2 * fa * n / (n - fa));
  return r;
}

// A draw is a message that enters the patch from outside: the patch receives what it
// posts and creates, and the draw has its own delivery budget and stack limit.
class DrawEntry {
 public:
  explicit DrawEntry(Patch* p) : active_(p), entry_(p->delivery_budget()) {}

 private:
  ActivePatch active_;  // made first, undone last: the entry closes while the patch is active
  Entry entry_;
};

void begin_frame(const kosdk::GlFunctions& f, const Camera& cam, int w, int h, bool clear) {
  f.glViewport(0, 0, w, h);
  if (clear) {
    f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f.glClearDepth(1.0);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  const Mat4 p = perspective(cam, w, h);
  f.glMatrixMode(GL_PROJECTION);
  f.glLoadMatrixf(p.m);
  f.glMatrixMode(GL_MODELVIEW);
  f.glLoadIdentity();
  kodrawing::light_from_viewer(f);
  f.glDepthFunc(GL_LESS);
}

bool fail(std::string* why, const std::string& w) {
  if (why) *why = w;
  return false;
}

bool in_patch(const kosdk::Object* wrapper, void* patch) {
  return wrapper && wrapper->o_host && wrapper->o_host->patch == patch;
}

}  // namespace

RenderContext& render_context() {
  // Never destroyed: what the context holds goes with the driver's own teardown at exit.
  static RenderContext* c = [] {
    RenderContext* r = new_render_context();
    kodrawing::set_gl_context(r);
    return r;
  }();
  return *c;
}

bool draw_object(Patch& patch, kosdk::Object* x, const Camera& cam, std::string* why) {
  kodrawing::DrawingRecord* o = kodrawing::attached_for(x);
  if (!o) {
    const std::string& id = patch.id_of(x);
    return fail(why, (id.empty() ? std::string("the object") : "\"" + id + "\"") + " does not draw");
  }
  DrawEntry entry(&patch);
  RenderContext& gl = render_context();
  std::string reason;
  if (gl.make_current(&reason)) {
    const int w = gl.target_width() > 0 ? gl.target_width() : kDefaultImageWidth;
    const int h = gl.target_height() > 0 ? gl.target_height() : kDefaultImageHeight;
    if (gl.bind_target(w, h, &reason)) {
      begin_frame(gl.gl(), cam, w, h, false);
      kodrawing::draw_placed(gl.gl(), o, look_at(cam));
      return true;
    }
  }
  // No context: the object still draws, into nothing, so its calls can be traced.
  kodrawing::draw_unplaced(o);
  return fail(why, "no OpenGL context (" + reason + ")");
}

bool image_size_ok(std::int64_t w, std::int64_t h, std::string* why) {
  static_assert(kMaxImagePixels == 4096 * 4096, "the message names the square that fits");
  if (w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels) return true;
  return fail(why, "an image has 1 to " + std::to_string(kMaxImageSide) + " pixels a side and at most " +
                       std::to_string(kMaxImagePixels) + " pixels in all (4096 x 4096), not " + std::to_string(w) +
                       " x " + std::to_string(h));
}

bool render_image(Patch& patch, const Camera& cam, int w, int h, std::vector<std::uint8_t>& rgb, std::string* why) {
  if (!image_size_ok(w, h, why)) return false;
  DrawEntry entry(&patch);
  RenderContext& gl = render_context();
  std::string reason;
  if (!gl.bind_target(w, h, &reason)) return fail(why, "no OpenGL context (" + reason + ")");
  begin_frame(gl.gl(), cam, w, h, true);
  kodrawing::draw_all(gl.gl(), look_at(cam), in_patch, &patch);
  if (!gl.read_rgb(w, h, rgb)) return fail(why, "the image could not be read back");
  return true;
}

bool render_png(Patch& patch, const Camera& cam, int w, int h, const std::string& path, std::string* why) {
  std::vector<std::uint8_t> rgb;
  if (!render_image(patch, cam, w, h, rgb, why)) return false;
  return write_png_rgb(path, w, h, rgb.data(), why);
}

void close_gl_context() { render_context().close(); }

}  // namespace kohost
