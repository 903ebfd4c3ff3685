// jit.gl.lattice: a lattice of unit line segments centred on the origin, drawn in
// immediate mode, one glBegin/glEnd pair per segment. Its one setting is "grid", the
// extent along x, y and z.
#include <cstddef>
#include <cstdint>

#include "sdk/bind.h"
#include "sdk/gl.h"
#include "sdk/jitlib.h"
#include "sdk/layer_bind.h"
#include "sdk/drawing_wrapper.h"

namespace {

struct Lattice {
  jit::Object ob;
  void* ob3d;
  std::int32_t grid[3];
};

struct Wrapper {
  kosdk::Object ob;
  void* extension;  // the layer's extension of this wrapper
};

jit::Class* lattice_class;
kosdk::Class* wrapper_class;
kosdk::Symbol* inner_name;

// A draw makes at most this many segments, so that a huge "grid" cannot stall the host
// (a draw of this many takes a few milliseconds in a software renderer).
constexpr std::int64_t kMaxSegments = std::int64_t{1} << 18;

// Segments of a lattice with these half extents: 2h + 1 points per axis.
std::int64_t segments(const std::int64_t h[3]) {
  const std::int64_t nx = 2 * h[0] + 1, ny = 2 * h[1] + 1, nz = 2 * h[2] + 1;
  return (nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1);
}

// The half extents a draw walks: grid / 2 on each axis when the whole lattice stays within
// kMaxSegments; otherwise the long axes are cut to the largest common half extent that
// does (found by halving the range, at most 18 steps), so short axes stay whole and the
// lattice stays centred.
void half_extents(const std::int32_t grid[3], std::int32_t out[3]) {
  std::int64_t h[3];
  for (int i = 0; i < 3; ++i) {
    // Past kMaxSegments / 2 one axis alone is too long; the cap keeps the products in range.
    const std::int64_t half = grid[i] > 0 ? grid[i] / 2 : 0;
    h[i] = half < kMaxSegments / 2 ? half : kMaxSegments / 2;
  }
  if (segments(h) > kMaxSegments) {
    std::int64_t lo = 0, hi = h[0] > h[1] ? (h[0] > h[2] ? h[0] : h[2]) : (h[1] > h[2] ? h[1] : h[2]);
    // Invariant: a common cap of lo fits (one point per axis, no segment), one of hi does not.
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      const std::int64_t c[3] = {h[0] < mid ? h[0] : mid, h[1] < mid ? h[1] : mid, h[2] < mid ? h[2] : mid};
      (segments(c) <= kMaxSegments ? lo : hi) = mid;
    }
    for (std::int64_t& v : h) v = v < lo ? v : lo;
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<std::int32_t>(h[i]);
}

void segment(float x0, float y0, float z0, float x1, float y1, float z1) {
  glBegin(GL_LINES);
  glVertex3f(x0, y0, z0);
  glVertex3f(x1, y1, z1);
  glEnd();
}

jit::jit_err lattice_draw(Lattice* x) {
  std::int32_t h[3];
  half_extents(x->grid, h);
  const std::int32_t hx = h[0], hy = h[1], hz = h[2];
  for (std::int32_t k = -hz; k <= hz; ++k) {
    for (std::int32_t i = -hx; i <= hx; ++i) {
      for (std::int32_t j = -hy; j <= hy; ++j) {
        const auto fi = static_cast<float>(i), fj = static_cast<float>(j), fk = static_cast<float>(k);
        if (i != hx) segment(fi, fj, fk, fi + 1.0f, fj, fk);
        if (j != hy) segment(fi, fj, fk, fi, fj + 1.0f, fk);
        if (k != hz) segment(fi, fj, fk, fi, fj, fk + 1.0f);
      }
    }
  }
  return 0;
}

jit::jit_err lattice_dest_changed(Lattice*) { return 0; }

// The clip filter has raised every value below 2 before this runs.
jit::jit_err lattice_grid(Lattice* x, void*, std::int32_t argc, const kosdk::Atom* argv) {
  if (argc <= 0 || !argv) return 0;
  const std::int32_t n = argc < 3 ? argc : 3;
  for (std::int32_t i = 0; i < n; ++i) x->grid[i] = jit::jit_atom_getlong(&argv[i]);
  return 0;
}

Lattice* lattice_new(kosdk::Symbol* dest) {
  auto* x = static_cast<Lattice*>(jit::jit_object_alloc(lattice_class));
  if (!x) return nullptr;
  jit::jit_ob3d_new(x, dest);
  x->grid[0] = x->grid[1] = x->grid[2] = 10;
  return x;
}

void lattice_free(Lattice* x) { jit::jit_ob3d_free(x); }

Wrapper* wrapper_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  return static_cast<Wrapper*>(kosdk::new_drawing_wrapper(wrapper_class, inner_name, "jit.gl.lattice", argc, argv));
}

// No detach: freeing the inner object takes it out of drawing.
void wrapper_free(Wrapper* x) {
  jit::jit_object_free(jit::wrapper_inner(x));
  jit::wrapper_free(x);
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  lattice_class = jit::jit_class_new("jit_gl_lattice", kosdk::jit_handler<lattice_new>(), kosdk::jit_handler<lattice_free>(),
                                     sizeof(Lattice), jit::kPrivate, 0);
  jit::jit_ob3d_setup(lattice_class, offsetof(Lattice, ob3d), jit::kOb3dNoMatrixOutput);
  void* grid = jit::jit_object_new(jit::_jit_sym_jit_attr_offset_array, "grid", jit::_jit_sym_long, 3, 0, nullptr,
                                   kosdk::jit_handler<lattice_grid>(), 0, offsetof(Lattice, grid));
  jit::jit_attr_addfilterset_clip(grid, 2.0, 0.0, 1, 0);
  jit::jit_class_addattr(lattice_class, grid);
  jit::jit_class_addmethod(lattice_class, kosdk::jit_handler<lattice_draw>(), "ob3d_draw", jit::kPrivate, 0);
  jit::jit_class_addmethod(lattice_class, kosdk::jit_handler<lattice_dest_changed>(), "dest_changed", jit::kPrivate, 0);
  jit::jit_class_addmethod(lattice_class, kosdk::jit_handler<jit::jit_object_register>(), "register", jit::kPrivate, 0);
  jit::jit_class_register(lattice_class);
  inner_name = kosdk::gensym("jit_gl_lattice");

  kosdk::setup<wrapper_new, wrapper_free, kosdk::A_GIMME>(&wrapper_class, sizeof(Wrapper));
  void* ex = jit::wrapper_class_setup(offsetof(Wrapper, extension));
  jit::wrapper_bind_inner(ex, jit::jit_class_findbyname(inner_name), 0);
  kosdk::addmess<jit::wrapper_assist, kosdk::A_CANT>("assist");
  jit::wrapper_drawing_setup();
  return 0;
}
