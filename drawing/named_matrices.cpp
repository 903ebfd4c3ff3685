// Matrices a host makes by name: created, replaced, filled, set cell by cell and loaded
// from grey images.
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "sdk/truncate.h"
#include "drawing/layer.h"

namespace kodrawing {

namespace {

// This set holds the matrices made by name here; only these may be replaced or released. It is
// allocated and never deleted, so it is never destroyed.
std::unordered_set<void*>& made() {
  static auto* s = new std::unordered_set<void*>;
  return *s;
}

bool fail(std::string* why, const std::string& w) {
  if (why) *why = w;
  return false;
}

// The failure reason tells a name nobody holds apart from a name held by something that is not a
// matrix.
Matrix* find(const std::string& name, std::string* why) {
  void* m = jit::jit_object_findregistered(kosdk::gensym(name.c_str()));
  if (!m) {
    fail(why, "no matrix \"" + name + "\"");
    return nullptr;
  }
  if (!is_matrix(m)) {
    fail(why, "\"" + name + "\" is not a matrix");
    return nullptr;
  }
  return static_cast<Matrix*>(m);
}

// The steps come in this order: check the shape, refuse a name another object holds, and make the
// new matrix. The old one is freed only after that, so any failure leaves the old matrix
// registered under the name.
bool make(const std::string& name, const jit::MatrixInfo& shape, std::string* why, Matrix** out) {
  jit::MatrixInfo info = shape;
  if (!fill_strides(info, why)) return false;
  kosdk::Symbol* sym = kosdk::gensym(name.c_str());
  void* old = jit::jit_object_findregistered(sym);
  if (old && !made().count(old)) return fail(why, "the name \"" + name + "\" belongs to another object");
  void* m = jit::jit_object_new(jit::_jit_sym_jit_matrix, &info);
  if (!m) return fail(why, "no memory for matrix \"" + name + "\"");
  if (old) {
    made().erase(old);
    jit::jit_object_free(old);
  }
  jit::jit_object_register(m, sym);
  made().insert(m);
  if (out) *out = static_cast<Matrix*>(m);
  return true;
}

// One value into a cell's plane, clamped to the cell type.
void put(char* p, kosdk::Symbol* type, double v) {
  // NaN becomes 0, and other values are clamped to 0..255 and then truncated toward zero: 300.7
  // gives 255 and 12.9 gives 12.
  if (type == jit::_jit_sym_char) {
    const double c = std::isnan(v) ? 0.0 : v < 0 ? 0.0 : v > 255 ? 255.0 : v;
    const auto b = static_cast<std::uint8_t>(c);
    std::memcpy(p, &b, 1);
  } else if (type == jit::_jit_sym_long) {
    const std::int32_t l = kosdk::to_long(v);
    std::memcpy(p, &l, sizeof l);
  } else if (type == jit::_jit_sym_float32) {
    const auto f = static_cast<float>(v);
    std::memcpy(p, &f, sizeof f);
  } else {
    // Every type not matched above is stored as a float64.
    std::memcpy(p, &v, sizeof v);
  }
}

// A single value is repeated on every plane. Otherwise there must be exactly one value per plane:
// with 4 planes, {7} becomes {7,7,7,7}, and {1,2} is refused.
bool plane_values(const Matrix* m, const std::vector<double>& values, std::vector<double>& per_plane,
                  std::string* why) {
  const auto planes = static_cast<std::size_t>(m->info.planecount);
  if (values.empty()) return fail(why, "no values");
  if (values.size() > 1 && values.size() != planes)
    return fail(why, "give one value or " + std::to_string(planes) + " (one per plane)");
  per_plane.assign(planes, values[0]);
  if (values.size() > 1) per_plane = values;
  return true;
}

// Planes are innermost, so plane p sits p cell sizes past the start of the cell.
void put_cell(Matrix* m, char* cell, const std::vector<double>& per_plane) {
  const std::int64_t size = cell_bytes(m->info.type);
  for (std::size_t p = 0; p < per_plane.size(); ++p)
    put(cell + static_cast<std::int64_t>(p) * size, m->info.type, per_plane[p]);
}

}  // namespace

// Each dimension must fit 32 bits here. The overall byte limit is enforced later, by fill_strides
// inside make.
bool matrix_create(const std::string& name, const std::string& type, std::int64_t planes,
                   const std::vector<std::int64_t>& dims, std::string* why) {
  jit::MatrixInfo info{};
  info.type = kosdk::gensym(type.c_str());
  if (cell_bytes(info.type) == 0) return fail(why, "unknown cell type \"" + type + "\" (char, long, float32, float64)");
  if (planes < 1 || planes > jit::kMaxDims) return fail(why, "planes must be 1 to 32");
  if (dims.empty() || dims.size() > static_cast<std::size_t>(jit::kMaxDims))
    return fail(why, "give 1 to 32 dimensions");
  info.planecount = static_cast<std::int32_t>(planes);
  info.dimcount = static_cast<std::int32_t>(dims.size());
  for (std::size_t d = 0; d < dims.size(); ++d) {
    if (dims[d] < 1 || dims[d] > 0x7fffffff) return fail(why, "every dimension must be 1 to 2147483647");
    info.dim[d] = static_cast<std::int32_t>(dims[d]);
  }
  return make(name, info, why, nullptr);
}

bool matrix_fill(const std::string& name, const std::vector<double>& values, std::string* why) {
  Matrix* m = find(name, why);
  std::vector<double> per_plane;
  if (!m || !plane_values(m, values, per_plane, why)) return false;
  // dimstride[0] is one whole cell, so stepping by it from 0 up to size visits every cell of the
  // packed block exactly once.
  const std::int64_t step = m->info.dimstride[0];
  for (std::int64_t at = 0; at < m->info.size; at += step) put_cell(m, m->data + at, per_plane);
  return true;
}

bool matrix_set(const std::string& name, const std::vector<std::int64_t>& index, const std::vector<double>& values,
                std::string* why) {
  Matrix* m = find(name, why);
  std::vector<double> per_plane;
  if (!m || !plane_values(m, values, per_plane, why)) return false;
  if (index.size() != static_cast<std::size_t>(m->info.dimcount))
    return fail(why, "give " + std::to_string(m->info.dimcount) + " indices");
  // The byte offset is the sum of index × stride. In a 1-plane char matrix of 320 × 240, index (5,
  // 2) lands at 5 + 2 × 320 = 645.
  std::int64_t at = 0;
  for (std::size_t d = 0; d < index.size(); ++d) {
    if (index[d] < 0 || index[d] >= m->info.dim[d])
      return fail(why, "index " + std::to_string(index[d]) + " is outside dimension " + std::to_string(d) +
                           " (size " + std::to_string(m->info.dim[d]) + ")");
    at += index[d] * m->info.dimstride[d];
  }
  put_cell(m, m->data + at, per_plane);
  return true;
}

bool matrix_load(const std::string& name, const std::string& path, std::string* why) {
  GreyImage img;
  if (!read_grey_image(path, img, why)) return false;
  std::uint8_t* cells = grey_matrix(name, img.width, img.height, why);
  if (!cells) return false;
  // Both image readers give width × height pixels, row 0 first. That matches a matrix with dim[0]
  // = width and dim[1] = height, so a single copy fills it.
  std::memcpy(cells, img.pixels.data(), img.pixels.size());
  return true;
}

std::uint8_t* grey_matrix(const std::string& name, int width, int height, std::string* why) {
  if (width < 1 || height < 1) {
    fail(why, "an image must have at least one pixel");
    return nullptr;
  }
  // A matrix made here with exactly this shape is handed back with its cells untouched. Any other
  // shape is replaced through make, and a name held by another object is refused there.
  void* old = jit::jit_object_findregistered(kosdk::gensym(name.c_str()));
  if (old && made().count(old)) {
    const jit::MatrixInfo& in = static_cast<Matrix*>(old)->info;
    if (in.type == jit::_jit_sym_char && in.planecount == 1 && in.dimcount == 2 && in.dim[0] == width &&
        in.dim[1] == height)
      return reinterpret_cast<std::uint8_t*>(static_cast<Matrix*>(old)->data);
  }
  jit::MatrixInfo info{};
  info.type = jit::_jit_sym_char;
  info.planecount = 1;
  info.dimcount = 2;
  info.dim[0] = width;
  info.dim[1] = height;
  Matrix* m = nullptr;
  if (!make(name, info, why, &m)) return nullptr;
  return reinterpret_cast<std::uint8_t*>(m->data);
}

bool matrix_release(const std::string& name) {
  void* m = jit::jit_object_findregistered(kosdk::gensym(name.c_str()));
  // A name held by an object not made here is left alone. The matrix leaves the set before it is
  // freed.
  if (!m || !made().count(m)) return false;
  made().erase(m);
  jit::jit_object_free(m);
  return true;
}

}  // namespace kodrawing
