// What a jit.gl.scanrelief costs: reading a 256 x 256 matrix (heights, face and vertex
// normals, texture coordinates) against a memcpy of the bytes that reading writes; a frame
// of a 256 x 256 relief drawn by the object in immediate mode against a plain loop making
// the same OpenGL calls; the relief drawn through its display list and in immediate mode,
// each draw finished by the driver; and a whole 640 x 480 frame of the scene that
// bench/gem_relief.sh draws in GEM (its terrain, its camera), against GEM's frame of it.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <GL/gl.h>

#include "sdk/jitlib.h"
#include "drawing/drawing.h"
#include "host/patch.h"

namespace {

constexpr int kSide = 256;
constexpr int kTarget = 64;

// A 256 x 256 grey matrix of rough terrain, registered as "bench_terrain".
bool make_terrain(std::string* why) {
  if (!kodrawing::matrix_create("bench_terrain", "char", 1, {kSide, kSide}, why)) return false;
  char* data = nullptr;
  jit::jit_object_method(jit::jit_object_findregistered(kosdk::gensym("bench_terrain")), jit::_jit_sym_getdata, &data);
  std::uint32_t s = 2024;
  for (int i = 0; i < kSide * kSide; ++i) data[i] = static_cast<char>((s = s * 1103515245u + 12345u) >> 24);
  return true;
}

kosdk::Object* make_relief(kohost::Patch& patch, const std::vector<kosdk::Atom>& extra, std::string* why) {
  std::vector<kosdk::Atom> args = {kosdk::sym_atom("@dim"), kosdk::long_atom(kSide), kosdk::long_atom(kSide)};
  args.insert(args.end(), extra.begin(), extra.end());
  kosdk::Object* x = patch.create("r", "jit.gl.scanrelief", args, why);
  if (!x || !make_terrain(why)) return nullptr;
  patch.send(x, 0, kosdk::gensym("jit_matrix"), {kosdk::sym_atom("bench_terrain")});
  kohost::run_deferred_on_thread();
  return x;
}

// The bytes one reading writes: every height, the face normals of 254 x 254 cells, the
// vertex normals and texture coordinates of 255 x 255 points.
constexpr std::size_t kWritten = (kSide * kSide * 1 + 254 * 254 * 6 + 255 * 255 * 3 + 255 * 255 * 2) * sizeof(float);

void bench_relief_read(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  kosdk::Object* x = make_relief(patch, {}, &why);
  if (!x) {
    state.SkipWithError(why.c_str());
    return;
  }
  kosdk::Symbol* jit_matrix = kosdk::gensym("jit_matrix");
  const std::vector<kosdk::Atom> name = {kosdk::sym_atom("bench_terrain")};
  for (auto _ : state) {
    patch.send(x, 0, jit_matrix, name);
    kohost::run_deferred_on_thread();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kWritten) * state.iterations());
}

void bench_memcpy_written(benchmark::State& state) {
  std::vector<char> from(kWritten, 1), to(kWritten, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kWritten);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kWritten) * state.iterations());
}

void bench_relief_draw(benchmark::State& state, bool displaylist) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  kosdk::Object* x = make_relief(
      patch, {kosdk::sym_atom("@gridmode"), kosdk::long_atom(5), kosdk::sym_atom("@displaylist"),
              kosdk::long_atom(displaylist ? 1 : 0)},
      &why);
  kohost::Camera cam;
  cam.eye[1] = -2.5;
  cam.eye[2] = 2;
  // A small target: the rasterizer's work, the same both ways, does not drown what the two
  // ways of sending the geometry cost. The first draw fills the vertex matrix (and compiles
  // the list); the rest only draw.
  std::vector<std::uint8_t> rgb;
  if (!x || !kohost::render_image(patch, cam, kTarget, kTarget, rgb, &why) ||
      !kohost::draw_object(patch, x, cam, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const kosdk::GlFunctions& gl = kodrawing::gl_context()->gl();
  gl.glFinish();
  for (auto _ : state) {
    kohost::draw_object(patch, x, cam, &why);
    gl.glFinish();
  }
  state.counters["vertices/s"] = benchmark::Counter(2.0 * kSide * (kSide - 1) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void bench_relief_displaylist(benchmark::State& state) { bench_relief_draw(state, true); }
void bench_relief_immediate(benchmark::State& state) { bench_relief_draw(state, false); }

// ---------------------------------------------------------------------------
// A frame of the relief in immediate mode: the object drawing it against a plain loop
// making the same OpenGL calls, with the same values, in the same context and state.

// The object's calls as the GL trace gave them, strip by strip, and the state it drew in.
struct Recorded {
  std::vector<GLenum> modes;
  std::vector<std::uint32_t> counts;  // vertices in each strip
  std::vector<float> vertices;        // normal, texture coordinate, position: 8 floats each
  float modelview[16] = {};
  float color[4] = {};
  GLboolean lighting = 0, depth = 0, blend = 0;
  GLint polygon[2] = {};
  bool ok = true;  // every call had the shape above
  int expect = 0;  // the call that comes next in a vertex: 0 normal, 1 texture coordinate, 2 position
};

void record_line(void* ctx, std::string_view line) {
  auto* r = static_cast<Recorded*>(ctx);
  const std::string text(line);
  const auto space = text.find(' ');
  const std::string name = text.substr(0, space);
  float v[3] = {};
  const char* p = space == std::string::npos ? "" : text.c_str() + space;
  for (float& x : v) {
    char* end = nullptr;
    x = std::strtof(p, &end);
    p = end;
  }
  if (name == "glBegin") {
    const kosdk::GlFunctions& gl = kodrawing::gl_context()->gl();
    if (r->modes.empty()) {
      gl.glGetFloatv(GL_MODELVIEW_MATRIX, r->modelview);
      gl.glGetFloatv(GL_CURRENT_COLOR, r->color);
      r->lighting = gl.glIsEnabled(GL_LIGHTING);
      r->depth = gl.glIsEnabled(GL_DEPTH_TEST);
      r->blend = gl.glIsEnabled(GL_BLEND);
      gl.glGetIntegerv(GL_POLYGON_MODE, r->polygon);
    }
    r->modes.push_back(text.find("GL_TRIANGLE_STRIP") != std::string::npos ? GL_TRIANGLE_STRIP : 0u);
    r->counts.push_back(0);
    r->ok = r->ok && r->modes.back() == GL_TRIANGLE_STRIP;
  } else if (name == "glNormal3f" || name == "glTexCoord2f" || name == "glVertex3f") {
    const int which = name == "glNormal3f" ? 0 : name == "glTexCoord2f" ? 1 : 2;
    r->ok = r->ok && which == r->expect && !r->counts.empty();
    r->vertices.insert(r->vertices.end(), v, v + (which == 1 ? 2 : 3));
    r->expect = (which + 1) % 3;
    if (which == 2 && !r->counts.empty()) ++r->counts.back();
  } else if (name != "glEnd") {
    r->ok = false;
  }
}

constexpr int kFrameTarget = 64;

// A patch holding the relief, its vertices filled and a target bound; null with the reason.
kosdk::Object* frame_relief(kohost::Patch& patch, kohost::Camera& cam, std::string* why) {
  kosdk::Object* x = make_relief(
      patch, {kosdk::sym_atom("@gridmode"), kosdk::long_atom(5), kosdk::sym_atom("@displaylist"), kosdk::long_atom(0)},
      why);
  cam.eye[1] = -2.5;
  cam.eye[2] = 2;
  std::vector<std::uint8_t> rgb;
  if (!x || !kohost::render_image(patch, cam, kFrameTarget, kFrameTarget, rgb, why) ||
      !kohost::draw_object(patch, x, cam, why))
    return nullptr;
  return x;
}

void bench_relief_frame(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  kohost::Camera cam;
  std::string why;
  kosdk::Object* x = frame_relief(patch, cam, &why);
  if (!x) return state.SkipWithError(why.c_str());
  const kosdk::GlFunctions& gl = kodrawing::gl_context()->gl();
  gl.glFinish();
  for (auto _ : state) {
    kohost::draw_object(patch, x, cam, &why);
    gl.glFinish();
  }
}

void bench_plain_gl_frame(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  kohost::Camera cam;
  std::string why;
  kosdk::Object* x = frame_relief(patch, cam, &why);
  if (!x) return state.SkipWithError(why.c_str());
  Recorded rec;
  kohost::gl_trace(true, &record_line, &rec);
  kohost::draw_object(patch, x, cam, &why);
  kohost::gl_trace(false, nullptr, nullptr);
  if (!rec.ok || rec.modes.empty() || rec.vertices.empty())
    return state.SkipWithError("the relief's calls were not strips of normal, texture coordinate and vertex");
  // The relief is drawn by nothing from here on: only the plain loop draws.
  const kosdk::GlFunctions& gl = kodrawing::gl_context()->gl();
  gl.glFinish();
  for (auto _ : state) {
    // As the drawing layer places an object: its matrix and switches, then the calls.
    gl.glPushAttrib(GL_ALL_ATTRIB_BITS);
    gl.glPushMatrix();
    gl.glLoadMatrixf(rec.modelview);
    gl.glColor4f(rec.color[0], rec.color[1], rec.color[2], rec.color[3]);
    if (rec.lighting) gl.glEnable(GL_LIGHTING); else gl.glDisable(GL_LIGHTING);
    if (rec.depth) gl.glEnable(GL_DEPTH_TEST); else gl.glDisable(GL_DEPTH_TEST);
    if (rec.blend) gl.glEnable(GL_BLEND); else gl.glDisable(GL_BLEND);
    gl.glPolygonMode(GL_FRONT, static_cast<GLenum>(rec.polygon[0]));
    gl.glPolygonMode(GL_BACK, static_cast<GLenum>(rec.polygon[1]));
    const float* v = rec.vertices.data();
    for (std::size_t s = 0; s < rec.modes.size(); ++s) {
      gl.glBegin(rec.modes[s]);
      for (std::uint32_t k = 0; k < rec.counts[s]; ++k, v += 8) {
        gl.glNormal3f(v[0], v[1], v[2]);
        gl.glTexCoord2f(v[3], v[4]);
        gl.glVertex3f(v[5], v[6], v[7]);
      }
      gl.glEnd();
    }
    gl.glPopMatrix();
    gl.glPopAttrib();
    gl.glFinish();
  }
}

}  // namespace

// The scene of bench/gem_relief.sh: its terrain (a 256 x 256 PGM it writes, named by
// KO_BENCH_TERRAIN or found where it writes it by default), zscale 0.4, triangle strips,
// seen from 0 -2.5 2 with z up, in a 640 x 480 frame: cleared, drawn and read back.
void bench_relief_frame(benchmark::State& state, bool relief, bool displaylist) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  const char* terrain = std::getenv("KO_BENCH_TERRAIN");
  if (relief) {
    kosdk::Object* x = patch.create("r", "jit.gl.scanrelief",
                                  {kosdk::sym_atom("@dim"), kosdk::long_atom(kSide), kosdk::long_atom(kSide),
                                   kosdk::sym_atom("@gridmode"), kosdk::long_atom(5), kosdk::sym_atom("@zscale"),
                                   kosdk::float_atom(0.4f), kosdk::sym_atom("@displaylist"),
                                   kosdk::long_atom(displaylist ? 1 : 0)},
                                  &why);
    if (!x || !kodrawing::matrix_load("bench_frame_terrain", terrain ? terrain : KO_BENCH_TERRAIN, &why)) {
      state.SkipWithError(("the terrain of bench/gem_relief.sh: " + why).c_str());
      return;
    }
    patch.send(x, 0, kosdk::gensym("jit_matrix"), {kosdk::sym_atom("bench_frame_terrain")});
    kohost::run_deferred_on_thread();
  }
  kohost::Camera cam;
  cam.eye[1] = -2.5;
  cam.eye[2] = 2;
  cam.up[1] = 0;
  cam.up[2] = 1;
  std::vector<std::uint8_t> rgb;
  if (!kohost::render_image(patch, cam, 640, 480, rgb, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) kohost::render_image(patch, cam, 640, 480, rgb, &why);
}

void bench_relief_frame_immediate(benchmark::State& state) { bench_relief_frame(state, true, false); }
void bench_relief_frame_displaylist(benchmark::State& state) { bench_relief_frame(state, true, true); }
void bench_empty_frame(benchmark::State& state) { bench_relief_frame(state, false, false); }

BENCHMARK(bench_relief_read)->Name("relief_read_256")->Apply(kobench::best_of)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_memcpy_written)->Name("memcpy_relief_bytes")->Apply(kobench::best_of)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_relief_displaylist)->Name("relief_draw_displaylist_256")->UseRealTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_relief_immediate)->Name("relief_draw_immediate_256")->UseRealTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_relief_frame_immediate)->Name("relief_frame_640x480")->UseRealTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_relief_frame_displaylist)->Name("relief_frame_displaylist_640x480")->UseRealTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_empty_frame)->Name("empty_frame_640x480")->UseRealTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
KO_RATIO("relief_vs_memcpy", {"relief_read_256", 1}, {"memcpy_relief_bytes", 1}, 2.5);
// The software renderer's threads do part of a frame's work: both frames are timed by the
// CPU time of the whole process.
BENCHMARK(bench_relief_frame)->Name("relief_frame_256")->MeasureProcessCPUTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_plain_gl_frame)->Name("plain_gl_frame_256")->MeasureProcessCPUTime()->Apply(kobench::best_of)->Unit(benchmark::kMillisecond);
KO_RATIO("relief_frame_vs_plain_gl", {"relief_frame_256", 1}, {"plain_gl_frame_256", 1}, 1.1);
// GEM's frame of the same scene (bench/gem_relief.sh, when GEM is there) against kohost's.
KO_RATIO("gem_vs_kohost_frame", {"gem_frame_relief", 1}, {"relief_frame_640x480", 1}, 1.2);
KO_RATIO("gem_vs_kohost_frame_displaylist", {"gem_frame_relief_displaylist", 1}, {"relief_frame_displaylist_640x480", 1}, 1.2);
