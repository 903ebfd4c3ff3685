// The drawing layer: the drawing record each drawing object keeps, its attributes, the
// list of objects attached to drawing, geometry chunks and how a chunk is drawn or sent
// out as a matrix.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/atoms.h"
#include "drawing/layer.h"

namespace kodrawing {

namespace {

// Allocated once and never destroyed, so the list stays usable even when reached while other
// statics are being torn down.
std::vector<DrawingRecord*>& attached_list() {
  static auto* v = new std::vector<DrawingRecord*>;
  return *v;
}
// Records made by jit_ob3d_new and not yet freed; a pointer read from an object's slot or passed
// in from outside is used only if it is in this set, so a cleared or stale slot gives null rather
// than a dangling record.
std::unordered_set<const DrawingRecord*>& live_records() {
  static auto* s = new std::unordered_set<const DrawingRecord*>;
  return *s;
}
// Chunks made by jit_glchunk_grid_new and not yet deleted; deleting or drawing a chunk that is not
// here does nothing.
std::unordered_set<const GlChunk*>& live_chunks() {
  static auto* s = new std::unordered_set<const GlChunk*>;
  return *s;
}

// One attribute of the drawing record: a count of 1 makes a scalar attribute, more an array of
// that length (color is 4 floats); offset is into DrawingRecord, not the object.
struct Ob3dAttr {
  const char* name;
  kosdk::Symbol* type;
  std::int32_t count;
  std::size_t offset;
};

void add_ob3d_attr(Class* c, const Ob3dAttr& d) {
  // The constructor is chosen by count, so a count of 1 never goes through the array form.
  void* attr = d.count == 1 ? jit_object_new(_jit_sym_jit_attr_offset, d.name, d.type, 0, nullptr, nullptr, d.offset)
                            : jit_object_new(_jit_sym_jit_attr_offset_array, d.name, d.type, d.count, 0, nullptr,
                                             nullptr, 0, d.offset);
  // An attribute that fails to construct is skipped; the others are still added.
  if (!attr) return;
  static_cast<Attribute*>(attr)->in_drawing_record = true;
  jit_class_addattr(c, attr);
}

// Removes every occurrence of the record from the list and clears its wrapper, which is what lets
// wrapper_attach add it again later without a duplicate; the record itself stays alive.
void detach(DrawingRecord* o) {
  auto& v = attached_list();
  v.erase(std::remove(v.begin(), v.end(), o), v.end());
  o->wrapper = nullptr;
  o->matrix_out = nullptr;
}

// Row pairs of a grid as quad strips: vertex, texture coordinate, normal and colour planes
// as many as the matrix has.
void draw_grid(const kosdk::GlFunctions& f, const Matrix* m) {
  const MatrixInfo& in = m->info;
  // Needs float32 cells with at least x, y and z; 5 planes add texture coordinates (planes 3 and
  // 4), 8 add normals (5 to 7), 12 add colour (8 to 11), each set before glVertex3f so it applies
  // to that vertex.
  if (!m->data || in.type != _jit_sym_float32 || in.planecount < 3) return;
  const std::int64_t cols = in.dim[0];
  // A 1-D matrix counts as one row, so no strip is drawn for it.
  const std::int64_t rows = in.dimcount > 1 ? in.dim[1] : 1;
  const int p = in.planecount;
  auto vertex = [&](std::int64_t r, std::int64_t c) {
    const auto* v = reinterpret_cast<const float*>(m->data + r * in.dimstride[1] + c * in.dimstride[0]);
    if (p >= 12) f.glColor4f(v[8], v[9], v[10], v[11]);
    if (p >= 8) f.glNormal3f(v[5], v[6], v[7]);
    if (p >= 5) f.glTexCoord2f(v[3], v[4]);
    f.glVertex3f(v[0], v[1], v[2]);
  };
  // Each strip pairs row r with row r + 1 column by column: a 4 x 3 grid gives 2 strips of 8
  // vertices.
  for (std::int64_t r = 0; r + 1 < rows; ++r) {
    f.glBegin(GL_QUAD_STRIP);
    for (std::int64_t c = 0; c < cols; ++c) {
      vertex(r, c);
      vertex(r + 1, c);
    }
    f.glEnd();
  }
}

}  // namespace

// Reads the pointer stored at the class's ob3d_offset with memcpy, which assumes nothing of the
// slot's alignment; null for classes not set up for drawing or when the slot holds no live record.
DrawingRecord* drawing_record_of(void* x) {
  Class* c = class_of(x);
  if (!c || !c->ob3d) return nullptr;
  DrawingRecord* o = nullptr;
  std::memcpy(&o, static_cast<char*>(x) + c->ob3d_offset, sizeof o);
  return live_records().count(o) ? o : nullptr;
}

const std::vector<DrawingRecord*>& attached() { return attached_list(); }

// The record whose wrapper is this one; wrapper_attach detaches any other record for a wrapper, so
// at most one matches.
DrawingRecord* attached_for(const kosdk::Object* wrapper) {
  if (!wrapper) return nullptr;
  for (DrawingRecord* o : attached_list())
    if (o->wrapper == wrapper) return o;
  return nullptr;
}

// Callers walk a copy of the list and check each entry here, since a call made for one object can
// detach others.
bool still_attached(const DrawingRecord* o) {
  const auto& v = attached_list();
  return std::find(v.begin(), v.end(), o) != v.end();
}

bool is_enabled(const DrawingRecord* o) { return o->enable != 0; }

}  // namespace kodrawing

namespace jit {

using kodrawing::attached_for;
using kodrawing::class_of;
using kodrawing::drawing_record_of;
using kodrawing::DrawingRecord;
using kodrawing::live_chunks;
using kodrawing::live_records;

jit_err jit_ob3d_setup(Class* c, std::size_t ob3d_offset, std::int32_t flags) {
  // The record pointer must sit after the object header and fit entirely within the class's size.
  if (!c || ob3d_offset < sizeof(Object) || ob3d_offset + sizeof(void*) > c->size) return kErrInvalidObject;
  c->ob3d = true;
  c->ob3d_offset = ob3d_offset;
  c->ob3d_flags = flags;
  kosdk::Symbol* const l = _jit_sym_long;
  kosdk::Symbol* const f = _jit_sym_float32;
  const kodrawing::Ob3dAttr attrs[] = {
      {"enable", l, 1, offsetof(DrawingRecord, enable)},
      {"color", f, 4, offsetof(DrawingRecord, color)},
      {"matrixoutput", l, 1, offsetof(DrawingRecord, matrixoutput)},
      {"position", f, 3, offsetof(DrawingRecord, position)},
      {"rotatexyz", f, 3, offsetof(DrawingRecord, rotatexyz)},
      {"scale", f, 3, offsetof(DrawingRecord, scale)},
      {"line_width", f, 1, offsetof(DrawingRecord, line_width)},
      {"point_size", f, 1, offsetof(DrawingRecord, point_size)},
      {"lighting_enable", l, 1, offsetof(DrawingRecord, lighting_enable)},
      {"depth_enable", l, 1, offsetof(DrawingRecord, depth_enable)},
      {"blend_enable", l, 1, offsetof(DrawingRecord, blend_enable)},
      {"poly_mode", l, 2, offsetof(DrawingRecord, poly_mode)},
      {"drawto", _jit_sym_symbol, 1, offsetof(DrawingRecord, drawto)},
  };
  for (const kodrawing::Ob3dAttr& a : attrs) {
    // Classes flagged kOb3dNoMatrixOutput get no matrixoutput attribute, and jit_ob3d_draw_chunk
    // always draws for them.
    if ((flags & kOb3dNoMatrixOutput) && std::strcmp(a.name, "matrixoutput") == 0) continue;
    kodrawing::add_ob3d_attr(c, a);
  }
  return kOk;
}

// Returns the existing live record if the object already has one. New records are enabled, opaque
// white, unit scale, width and size 1, lit and depth-tested; everything else is zero from
// value-initialisation, so unplaced, unrotated, unblended.
void* jit_ob3d_new(void* x, kosdk::Symbol* dest) {
  Class* c = class_of(x);
  if (!c || !c->ob3d) return nullptr;
  if (DrawingRecord* old = drawing_record_of(x)) return old;
  auto* o = new DrawingRecord{};
  o->enable = 1;
  for (float& v : o->color) v = 1.0f;
  for (float& v : o->scale) v = 1.0f;
  o->line_width = 1.0f;
  o->point_size = 1.0f;
  o->lighting_enable = 1;
  o->depth_enable = 1;
  o->drawto = dest ? dest : _jit_sym_nothing;
  o->owner = x;
  live_records().insert(o);
  std::memcpy(static_cast<char*>(x) + c->ob3d_offset, &o, sizeof o);
  return o;
}

// Detaches before deleting so the list never holds a freed record, then clears the slot so
// drawing_record_of gives null afterwards.
void jit_ob3d_free(void* x) {
  DrawingRecord* o = drawing_record_of(x);
  if (!o) return;
  kodrawing::detach(o);
  live_records().erase(o);
  delete o;
  DrawingRecord* none = nullptr;
  std::memcpy(static_cast<char*>(x) + class_of(x)->ob3d_offset, &none, sizeof none);
}

jit_err jit_ob3d_set_context(void*) {
  // Never makes a context: without one there is nothing of the object's to release.
  kodrawing::GlContext* c = kodrawing::gl_context();
  if (!c || !c->exists()) return kErrGeneric;
  return c->make_current(nullptr) ? kOk : kErrGeneric;
}

// Only a record not yet attached (wrapper null) is appended, so attaching the same record twice
// keeps one entry while its outlet is updated.
jit_err wrapper_attach(void* x, void* inner, kosdk::Outlet* matrix_outlet) {
  DrawingRecord* o = drawing_record_of(inner);
  if (!x || !o) return kErrInvalidObject;
  if (DrawingRecord* other = attached_for(static_cast<kosdk::Object*>(x)); other && other != o)
    kodrawing::detach(other);
  if (!o->wrapper) kodrawing::attached_list().push_back(o);
  o->wrapper = static_cast<kosdk::Object*>(x);
  o->matrix_out = matrix_outlet;
  return kOk;
}

// Succeeds even when nothing was attached.
jit_err wrapper_detach(void* x) {
  if (DrawingRecord* o = attached_for(static_cast<kosdk::Object*>(x))) kodrawing::detach(o);
  return kOk;
}

// A 2-D float32 matrix of width x height cells with the given planes, registered so that it has a
// name that jit_ob3d_draw_chunk can send; the primitive defaults to gl_quad_grid.
GlChunk* jit_glchunk_grid_new(kosdk::Symbol* prim, std::int32_t planes, std::int32_t width, std::int32_t height) {
  MatrixInfo info{};
  info.type = _jit_sym_float32;
  info.planecount = planes;
  info.dimcount = 2;
  info.dim[0] = width;
  info.dim[1] = height;
  void* m = jit_object_new(_jit_sym_jit_matrix, &info);
  if (!m) return nullptr;
  jit_object_register(m, nullptr);
  auto* chunk = new GlChunk{prim ? prim : _jit_sym_gl_quad_grid, m, jit_object_name(m), nullptr};
  live_chunks().insert(chunk);
  return chunk;
}

// The matrix is freed with the chunk.
void jit_glchunk_delete(GlChunk* chunk) {
  if (!chunk || !live_chunks().count(chunk)) return;
  live_chunks().erase(chunk);
  jit_object_free(chunk->vertex);
  delete chunk;
}

// With matrix output allowed and on, sends "jit_matrix <name>" instead of drawing and succeeds
// even with no outlet; otherwise draws only when a host context exists.
jit_err jit_ob3d_draw_chunk(void* ob3d, GlChunk* chunk) {
  auto* o = static_cast<DrawingRecord*>(ob3d);
  if (!o || !live_records().count(o)) return kErrInvalidObject;
  if (!chunk || !live_chunks().count(chunk) || !kodrawing::is_matrix(chunk->vertex)) return kErrInvalidObject;
  Class* c = class_of(o->owner);
  const bool has_output = c && !(c->ob3d_flags & kOb3dNoMatrixOutput);
  if (has_output && o->matrixoutput) {
    if (o->matrix_out) {
      const kosdk::Atom name = kocore::sym_atom(jit_object_name(chunk->vertex));
      kosdk::outlet_anything(o->matrix_out, _jit_sym_jit_matrix, 1, &name);
    }
    return kOk;
  }
  kodrawing::GlContext* gl = kodrawing::gl_context();
  if (!gl || !gl->exists()) return kErrGeneric;
  kodrawing::draw_grid(gl->gl(), static_cast<const kodrawing::Matrix*>(chunk->vertex));
  return kOk;
}

}  // namespace jit
