// Matrices: planes of char, long, float32 or float64 cells over up to 32 dimensions,
// packed, zero-filled, with the methods the drawing objects call through
// jit_object_method. Every size is computed in 64 bits and checked against a limit.
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/layer_bind.h"
#include "drawing/layer.h"

namespace kodrawing {

// Bytes per plane of one cell for each cell type. Any other symbol gives 0, which every caller
// takes as an unknown type.
std::int64_t cell_bytes(kosdk::Symbol* type) {
  if (type == _jit_sym_char) return 1;
  if (type == _jit_sym_long) return 4;
  if (type == _jit_sym_float32) return 4;
  if (type == _jit_sym_float64) return 8;
  return 0;
}

// Strides are packed with the planes innermost: dimstride[0] is one whole cell (cell × planes),
// and each further stride is the one before times that dimension. For example, char with 4 planes
// over 320 × 240 gives strides 4 and 1280 and a size of 307200.
bool fill_strides(MatrixInfo& info, std::string* why) {
  auto fail = [why](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  const std::int64_t cell = cell_bytes(info.type);
  if (cell == 0) return fail("cell type is not char, long, float32 or float64");
  if (info.planecount < 1 || info.planecount > kMaxDims) return fail("planes must be 1 to 32");
  if (info.dimcount < 1 || info.dimcount > kMaxDims) return fail("dimensions must be 1 to 32");
  std::int64_t step = cell * info.planecount;
  for (int d = 0; d < kMaxDims; ++d) {
    // Dimensions past dimcount are zeroed, so their entries hold no leftovers from the caller's
    // info.
    if (d >= info.dimcount) {
      info.dim[d] = 0;
      info.dimstride[d] = 0;
      continue;
    }
    if (info.dim[d] < 1) return fail("every dimension must be at least 1");
    info.dimstride[d] = step;
    // step <= limit and dim < 2^31, so the product fits 64 bits before the check.
    step *= info.dim[d];
    // The check follows every multiplication, so the running product never exceeds the limit by
    // more than one dimension's factor.
    if (step > kMaxMatrixBytes) return fail("larger than " + std::to_string(kMaxMatrixBytes) + " bytes");
  }
  info.size = step;
  return true;
}

namespace {

// The new zero-filled block is allocated before the old one is freed, so a failed allocation
// leaves m's cells and info as they were. info is a copy; fill_strides fills in its strides and
// size.
bool reshape(Matrix* m, MatrixInfo info) {
  if (!fill_strides(info, nullptr)) return false;
  char* data = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(info.size)));
  if (!data) return false;
  std::free(m->data);
  m->data = data;
  m->info = info;
  return true;
}

// The new state is only recorded here; the previous one is given back.
std::int32_t matrix_lock(Matrix* m, std::int32_t state) {
  const std::int32_t was = m->lock;
  m->lock = state;
  return was;
}

jit_err matrix_getinfo(Matrix* m, MatrixInfo* out) {
  if (!out) return kErrInvalidObject;
  *out = m->info;
  return kOk;
}

jit_err matrix_setinfo(Matrix* m, const MatrixInfo* in) {
  if (!in) return kErrInvalidObject;
  return reshape(m, *in) ? kOk : kErrGeneric;
}

// Gives the cells both through out, when one is given, and as the result.
char* matrix_getdata(Matrix* m, char** out) {
  if (out) *out = m->data;
  return m->data;
}

// New dimension sizes from atoms; below 1 becomes 1. The same sizes keep the cells.
jit_err matrix_dim(Matrix* m, std::int32_t argc, const kosdk::Atom* argv) {
  // The type and plane count are kept. Atoms past 32 are ignored, and sizes below 1 become 1, so
  // dims 0 and 5 become 1 and 5. Any real change reshapes, and a reshape zeroes every cell.
  if (argc < 1 || !argv) return kErrGeneric;
  MatrixInfo info = m->info;
  info.dimcount = argc < kMaxDims ? argc : kMaxDims;
  bool same = info.dimcount == m->info.dimcount;
  for (int d = 0; d < info.dimcount; ++d) {
    std::int32_t v = jit_atom_getlong(&argv[d]);
    info.dim[d] = v < 1 ? 1 : v;
    same = same && info.dim[d] == m->info.dim[d];
  }
  if (same) return kOk;
  return reshape(m, info) ? kOk : kErrGeneric;
}

// Frees only the cells; clearing the pointer makes a second call free nothing.
void matrix_free(Matrix* m) {
  std::free(m->data);
  m->data = nullptr;
}

}  // namespace

// The class is built and registered once, on the first call. The objects reach these handlers by
// method name.
Class* matrix_class() {
  static Class* c = [] {
    Class* k = jit_class_new("jit_matrix", nullptr, kosdk::jit_handler<matrix_free>(), sizeof(Matrix), 0);
    jit_class_addmethod(k, kosdk::jit_handler<matrix_lock>(), "lock", kPrivate, 0);
    jit_class_addmethod(k, kosdk::jit_handler<matrix_getinfo>(), "getinfo", kPrivate, 0);
    jit_class_addmethod(k, kosdk::jit_handler<matrix_setinfo>(), "setinfo", kPrivate, 0);
    jit_class_addmethod(k, kosdk::jit_handler<matrix_getdata>(), "getdata", kPrivate, 0);
    jit_class_addmethod(k, kosdk::jit_handler<matrix_dim>(), "dim", kPrivate, 0);
    jit_class_addmethod(k, kosdk::jit_handler<jit_object_register>(), "register", kPrivate, 0);
    jit_class_register(k);
    return k;
  }();
  return c;
}

bool is_matrix(void* x) { return x && class_of(x) == matrix_class(); }

}  // namespace kodrawing

namespace jit {

using kodrawing::Matrix;

// Only the jit_matrix class is made here. The shape is checked before anything is allocated. When
// the cells cannot be allocated, the half-made object is freed again, and the caller gets null.
void* jit_object_new(kosdk::Symbol* classname, const MatrixInfo* info) {
  if (classname != _jit_sym_jit_matrix || !info) return nullptr;
  MatrixInfo shape = *info;
  if (!kodrawing::fill_strides(shape, nullptr)) return nullptr;
  auto* m = static_cast<Matrix*>(jit_object_alloc(kodrawing::matrix_class()));
  if (!m) return nullptr;
  if (!kodrawing::reshape(m, shape)) {
    jit_object_free(m);
    return nullptr;
  }
  return m;
}

}  // namespace jit
