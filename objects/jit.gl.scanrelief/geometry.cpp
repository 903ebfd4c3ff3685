// The relief's buffers, heights from a matrix, and the vertex matrix filled from the
// buffers (normals and texture coordinates: normals.cpp). Every index is computed in 64
// bits and kept below the buffers' capacity, whatever "dim" says; a buffer that could not
// be allocated is skipped, and what it would have given reads as zero.
#include <cstring>
#include <limits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "sdk/host_api.h"
#include "objects/jit.gl.scanrelief/relief.h"

namespace relief {

namespace {

std::int64_t min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

// One of the relief's float buffers: the Relief member it lives in, how many floats each vertex
// takes in it, and the name used in messages.
struct Buffer {
  float* Relief::*field;
  std::int64_t per_vertex;  // floats
  const char* name;
};

// The order in which allocate_buffers frees and allocates. Sizes follow per_vertex; for example,
// maxdim 100 x 50 gives a capacity of 5000 vertices, so vertnorms takes 5000 * 3 * 4 = 60000
// bytes.
constexpr Buffer kBuffers[] = {
    {&Relief::posit, 1, "posit"},
    {&Relief::vertnorms, 3, "vertnorms"},
    {&Relief::texcoords, 2, "texcoords"},
    {&Relief::facenorms, 6, "facenorms"},
};

// Logs only posit, vertnorms and facenorms; texcoords is allocated without a message. The third
// printed factor is sizeof(float).
void post_allocated(const Buffer& b, long a, long c) {
  const long f = static_cast<long>(sizeof(float));
  if (b.field == &Relief::posit)
    kosdk::post("alloced posit %ld * %ld * %ld (sizeof(float)) = %ld bytes", a, c, f, a * c * f);
  else if (b.field == &Relief::vertnorms)
    kosdk::post("alloced vertnorms %ld * %ld * %ld * 3 *(sizeof(float)) = %ld bytes", a, c, f, a * c * f * 3);
  else if (b.field == &Relief::facenorms)
    kosdk::post("alloced facenorms 2*  %ld * %ld * %ld * 3 *(sizeof(float)) = %ld bytes", a, c, f, a * c * f * 6);
}

}  // namespace

// Sets capacity to maxdim[0] * maxdim[1] whether or not any allocation succeeds. Each existing
// buffer is freed before its new one is requested, so old contents never carry over. The lines
// flag turns the log messages on or off.
void allocate_buffers(Relief* x, bool lines) {
  const std::int64_t a = x->maxdim[0], b = x->maxdim[1];
  x->capacity = a * b;
  for (const Buffer& buf : kBuffers) {
    float*& p = x->*buf.field;
    if (p) {
      kosdk::sysmem_freeptr(p);
      p = nullptr;
      if (lines) kosdk::post("just free 'd %s", buf.name);
    }
    // At most 65535 * 65535 * 24 bytes: 64 bits hold it, the allocator's size may not.
    const std::int64_t bytes = a * b * buf.per_vertex * static_cast<std::int64_t>(sizeof(float));
    // Past the 32-bit size the allocator takes, the buffer stays null and an error is posted. For
    // example, a 65535 x 65535 posit needs about 17.2e9 bytes, so it is skipped.
    if (bytes <= std::numeric_limits<std::int32_t>::max())
      p = static_cast<float*>(kosdk::sysmem_newptrclear(static_cast<std::int32_t>(bytes)));
    if (!p)
      kosdk::error("couldn't build x->%s", buf.name);
    else if (lines)
      post_allocated(buf, static_cast<long>(a), static_cast<long>(b));
  }
  if (lines) kosdk::post("igniting alloced memory");
}

// Frees in the reverse of allocation order. Null buffers are passed over, so a second call frees
// nothing.
void free_buffers(Relief* x) {
  const std::pair<float* Relief::*, const char*> order[] = {{&Relief::facenorms, "facenorms"},
                                                           {&Relief::texcoords, "texcoords"},
                                                           {&Relief::vertnorms, "vertnormz"},
                                                           {&Relief::posit, "posit"}};
  for (const auto& [field, name] : order) {
    if (!(x->*field)) continue;
    kosdk::sysmem_freeptr(x->*field);
    x->*field = nullptr;
    kosdk::post("just free 'd %s", name);
  }
}

namespace {

// A row of heights: (value * zscale) * 0.00392157 in double, kept as a float.
using HeightKernel = void (*)(const unsigned char* row, float* out, std::int64_t n, double scale);

// row[j] * scale is computed in double before the 0.00392157 factor. For example, a byte of 255
// with zscale 1 gives about 1.0000.
void heights_plain(const unsigned char* row, float* out, std::int64_t n, double scale) {
  for (std::int64_t j = 0; j < n; ++j) out[j] = static_cast<float>(row[j] * scale * 0.00392157);
}

#if defined(__x86_64__) || defined(__i386__)
// The same double operations, eight cells at a time.
__attribute__((target("avx"))) void heights_avx(const unsigned char* row, float* out, std::int64_t n, double scale) {
  // Eight bytes are loaded and widened from 8 to 16 to 32 bits. They are converted to doubles in
  // two groups of four and multiplied as (value * scale) * k, the same order as heights_plain.
  // Whatever is left over goes to heights_plain, so n = 13 does 8 cells here and 5 there.
  const __m256d s = _mm256_set1_pd(scale), k = _mm256_set1_pd(0.00392157);
  const __m128i zero = _mm_setzero_si128();
  std::int64_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + j)), zero);
    const __m256d v0 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_unpacklo_epi16(w, zero)), s), k);
    const __m256d v1 = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_unpackhi_epi16(w, zero)), s), k);
    _mm_storeu_ps(out + j, _mm256_cvtpd_ps(v0));
    _mm_storeu_ps(out + j + 4, _mm256_cvtpd_ps(v1));
  }
  heights_plain(row + j, out + j, n - j, scale);
}
#endif

// The AVX kernel is chosen only when lanes() gives 8 on an x86 build.
HeightKernel height_kernel() {
#if defined(__x86_64__) || defined(__i386__)
  if (lanes() == 8) return heights_avx;
#endif
  return heights_plain;
}

}  // namespace

// Nothing is written when posit is missing, there is no data, or cols * rows exceeds capacity. For
// example, a 100 x 200 matrix reads 100 rows of 100 cells; row i lands at posit + i * cols.
void read_heights(Relief* x, const jit::MatrixInfo& info, const unsigned char* data) {
  if (!x->posit || !data || info.dimcount < 1) return;
  // At most as many rows as columns are read, and of a matrix of three or more dimensions
  // only the last slice: every slice writes from the start of posit.
  const std::int64_t cols = info.dim[0];
  const std::int64_t rows = info.dimcount >= 2 ? min64(info.dim[1], cols) : 1;
  if (cols < 1 || rows < 1 || cols * rows > x->capacity) return;
  const unsigned char* base = data;
  // Steps to the last slice along each higher dimension, clamped by cols. For example, dim[2] = 5
  // with cols >= 5 adds 4 * dimstride[2].
  for (int d = 2; d < info.dimcount && d < jit::kMaxDims; ++d) base += (min64(info.dim[d], cols) - 1) * info.dimstride[d];
  const double scale = x->zscale;
  const HeightKernel heights = height_kernel();
  for (std::int64_t i = 0; i < rows; ++i) heights(base + i * info.dimstride[1], x->posit + i * cols, cols, scale);
}

namespace {

struct Grid {
  jit::MatrixInfo info;
  char* data = nullptr;
  std::int64_t cols = 0, rows = 0;
};

// The vertex matrix, when it holds float vertices.
bool grid_of(void* matrix, Grid& g) {
  // Asks the matrix for its info and data pointer. It is accepted only with data, float32 cells,
  // at least one plane and one dimension.
  if (!matrix) return false;
  jit::jit_object_method(matrix, jit::_jit_sym_getinfo, &g.info);
  jit::jit_object_method(matrix, jit::_jit_sym_getdata, &g.data);
  if (!g.data || g.info.type != jit::_jit_sym_float32 || g.info.planecount < 1 || g.info.dimcount < 1) return false;
  g.cols = g.info.dim[0];
  // A one-dimensional matrix is treated as a single row.
  g.rows = g.info.dimcount > 1 ? g.info.dim[1] : 1;
  return true;
}

// The object's colour; (1, 1, 1, 1) unless "getcolor" gives exactly four values.
void colour_of(Relief* x, float out[4]) {
  // The symbol is interned once and kept for every later call.
  static kosdk::Symbol* const getcolor = kosdk::gensym("getcolor");
  for (int i = 0; i < 4; ++i) out[i] = 1.0f;
  std::int32_t n = 0;
  kosdk::Atom* av = nullptr;
  jit::jit_object_method(x, getcolor, &n, &av);
  if (n == 4 && av)
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(jit::jit_atom_getfloat(&av[i]));
  // The returned atoms are released whatever their count, sized by n.
  if (av) jit::jit_freebytes(av, static_cast<std::int64_t>(n > 0 ? n : 0) * static_cast<std::int64_t>(sizeof(kosdk::Atom)));
}

// Float i of vertex k in a buffer of stride floats per vertex. Reads as zero when the buffer is
// null or k is at or past capacity.
float at(const float* buf, std::int64_t k, std::int64_t cap, std::int64_t stride, int i) {
  return buf && k < cap ? buf[k * stride + i] : 0.0f;
}

}  // namespace

// Planes per cell: 0-1 x and y, 2 height, 3-4 texture coordinates, 5-7 vertex normal, 8-11 colour.
// Only the first min(planecount, 12) are copied.
void fill_vertices(Relief* x, void* matrix) {
  Grid g;
  if (!grid_of(matrix, g)) return;
  float colour[4];
  colour_of(x, colour);
  // x runs from 1 down to -1 across the columns and y from -1 up to 1 across the rows. For
  // example, 3 columns give xstep 1.0 and x = 1, 0, -1.
  const double xstep = g.cols > 1 ? 2.0 / static_cast<double>(g.cols - 1) : 0.0;
  const double ystep = g.rows > 1 ? 2.0 / static_cast<double>(g.rows - 1) : 0.0;
  const std::size_t planes = g.info.planecount < 12 ? static_cast<std::size_t>(g.info.planecount) : 12;
  const std::int64_t cap = x->capacity;
  for (std::int64_t r = 0; r < g.rows; ++r) {
    char* row = g.data + r * g.info.dimstride[1];
    const auto y = static_cast<float>(static_cast<double>(r) * ystep - 1.0);
    for (std::int64_t c = 0; c < g.cols; ++c) {
      // The same row-major index read_heights writes posit with, so the two agree when their
      // column counts match.
      const std::int64_t k = r * g.cols + c;
      const float v[12] = {static_cast<float>(1.0 - static_cast<double>(c) * xstep),
                           y,
                           at(x->posit, k, cap, 1, 0),
                           at(x->texcoords, k, cap, 2, 0),
                           at(x->texcoords, k, cap, 2, 1),
                           at(x->vertnorms, k, cap, 3, 0),
                           at(x->vertnorms, k, cap, 3, 1),
                           at(x->vertnorms, k, cap, 3, 2),
                           colour[0],
                           colour[1],
                           colour[2],
                           colour[3]};
      std::memcpy(row + c * g.info.dimstride[0], v, planes * sizeof(float));
    }
  }
}

// Needs all 12 planes. If the first cell's planes 8-11 already equal the object's colour, nothing
// is rewritten; otherwise every cell's colour planes are overwritten.
void update_colour(Relief* x, void* matrix) {
  Grid g;
  if (!grid_of(matrix, g) || g.info.planecount < 12) return;
  float colour[4];
  colour_of(x, colour);
  if (g.rows < 1 || g.cols < 1) return;
  float first[4];
  std::memcpy(first, g.data + 8 * sizeof(float), sizeof first);
  if (first[0] == colour[0] && first[1] == colour[1] && first[2] == colour[2] && first[3] == colour[3]) return;
  for (std::int64_t r = 0; r < g.rows; ++r) {
    char* row = g.data + r * g.info.dimstride[1];
    for (std::int64_t c = 0; c < g.cols; ++c)
      std::memcpy(row + c * g.info.dimstride[0] + 8 * sizeof(float), colour, sizeof colour);
  }
}

}  // namespace relief
