// The drawing layer's own records and the helpers its files share: inner classes with
// their methods and attributes, matrices, drawing records and the list of objects attached
// to drawing. Only drawing/*.cpp include it: hosts see the layer through drawing/drawing.h,
// objects through sdk/jitlib.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/drawing.h"
#include "sdk/jitlib.h"

namespace kodrawing {

// The layer implements the jitlib API: its own code names the API's types, constants,
// symbols and calls unqualified.
using namespace jit;

inline constexpr std::uintptr_t kTag = 0x6b6f6a69;  // marks a record the layer made ("koji", fits 32 bits)

struct MethodEntry {
  method fn = nullptr;
  std::int32_t code = kPrivate;
};

struct Attribute {
  jit::Object header;
  kosdk::Symbol* name = nullptr;
  kosdk::Symbol* getter_name = nullptr;  // "getNAME"
  kosdk::Symbol* type = nullptr;
  std::int32_t count = 1;  // elements
  std::int32_t flags = 0;
  method get = nullptr;
  method set = nullptr;
  std::size_t offset = 0;
  std::size_t count_offset = 0;
  bool in_drawing_record = false;  // the field lives in the drawing record, not in the object
  bool clip = false;
  bool use_min = false, use_max = false;
  double min = 0, max = 0;
};

}  // namespace kodrawing

// An inner class: the record behind the objects' opaque jit::Class.
struct jit::Class {
  std::string name;
  kosdk::Symbol* sym = nullptr;
  method ctor = nullptr;
  method dtor = nullptr;
  std::size_t size = 0;
  std::unordered_map<kosdk::Symbol*, kodrawing::MethodEntry> methods;
  std::vector<kosdk::Symbol*> method_order;
  std::unordered_map<kosdk::Symbol*, kodrawing::Attribute*> attrs;    // by name
  std::unordered_map<kosdk::Symbol*, kodrawing::Attribute*> getters;  // by getNAME
  std::vector<kodrawing::Attribute*> attr_order;
  bool ob3d = false;
  std::size_t ob3d_offset = 0;
  std::int32_t ob3d_flags = 0;
};

namespace kodrawing {

// The drawing record of an object: its drawing attributes, and what attaches it to a
// wrapper.
struct DrawingRecord {
  std::int32_t enable;
  float color[4];
  std::int32_t matrixoutput;
  float position[3];
  float rotatexyz[3];
  float scale[3];
  float line_width;
  float point_size;
  std::int32_t lighting_enable;
  std::int32_t depth_enable;
  std::int32_t blend_enable;
  std::int32_t poly_mode[2];
  kosdk::Symbol* drawto;
  // Links.
  void* owner;
  kosdk::Object* wrapper;  // while attached
  kosdk::Outlet* matrix_out;
};

struct Matrix {
  jit::Object header;
  MatrixInfo info;
  char* data;
  std::int32_t lock;
};

// The record behind a pointer, when the layer made it.
jit::Object* header_of(void* x);
Class* class_of(void* x);

// The layer's own class of matrices.
Class* matrix_class();
bool is_matrix(void* x);

// Attribute access, filters applied on set.
jit_err attr_set(Attribute* a, void* x, std::int32_t argc, const kosdk::Atom* argv);
// Fills up to cap atoms from the field (default getter only); gives the count, -1 when
// the attribute has a custom getter or its field cannot be reached.
int attr_get_into(Attribute* a, void* x, kosdk::Atom* out, int cap);
// The values as newly allocated atoms (jit_getbytes); the caller frees them.
jit_err attr_get(Attribute* a, void* x, std::int32_t* ac, kosdk::Atom** av);
Attribute* find_attr(Class* c, kosdk::Symbol* name);
// The attribute's field lies inside a record of that size.
bool attr_fits(const Attribute* a, std::size_t record_size);

// Calls a method entry with words.
void* call_method(const MethodEntry& m, std::int32_t argc, const Word* argv);

// The private methods the layer calls on a drawing object, by name.
struct PrivateMethodNames {
  kosdk::Symbol* ob3d_draw;
  kosdk::Symbol* dest_changed;
  kosdk::Symbol* dest_closing;
};
const PrivateMethodNames& private_method_names();
// Calls one of them on the object that owns o, with only its record as argument; null
// when it has none.
void* call_private(const DrawingRecord* o, kosdk::Symbol* name);

// The drawing record stored in an object, or null.
DrawingRecord* drawing_record_of(void* x);
// Every drawing record attached to a wrapper, in the order attached.
const std::vector<DrawingRecord*>& attached();
bool still_attached(const DrawingRecord* o);

// Matrix sizes: bytes for the given description, 0 when unusable or above the limit.
inline constexpr std::int64_t kMaxMatrixBytes = std::int64_t{1} << 30;
std::int64_t cell_bytes(kosdk::Symbol* type);
bool fill_strides(MatrixInfo& info, std::string* why);

}  // namespace kodrawing
