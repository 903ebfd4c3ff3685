// Attributes: values bound to a record's fields by offset, scalar or array, with custom
// accessors and the clip filter.
#include <cstring>
#include <memory>
#include <vector>

#include "core/atoms.h"
#include "sdk/truncate.h"
#include "drawing/layer.h"

namespace kodrawing {

namespace {

// Attributes live as long as the classes they belong to: for the life of the host.
std::vector<std::unique_ptr<Attribute>>& owned() {
  // The vector is heap-allocated and never deleted, so pointers handed out stay valid through
  // static destruction.
  static auto* v = new std::vector<std::unique_ptr<Attribute>>;
  return *v;
}

// Each of the two attribute classes is made and registered once, on first use, so
// jit_class_findbyname and the class checks in jit_attr_addfilterset_clip both see them.
Class* attr_class(bool array) {
  static Class* scalar = [] {
    Class* c = jit_class_new("jit_attr_offset", nullptr, nullptr, sizeof(Attribute), 0);
    jit_class_register(c);
    return c;
  }();
  static Class* arr = [] {
    Class* c = jit_class_new("jit_attr_offset_array", nullptr, nullptr, sizeof(Attribute), 0);
    jit_class_register(c);
    return c;
  }();
  return array ? arr : scalar;
}

// Zero marks an unsupported type; make_attr rejects it, so every stored attribute has a non-zero
// element step.
std::size_t elem_size(kosdk::Symbol* type) {
  if (type == _jit_sym_char) return 1;
  if (type == _jit_sym_long) return sizeof(std::int32_t);
  if (type == _jit_sym_float32) return sizeof(float);
  if (type == _jit_sym_float64) return sizeof(double);
  if (type == _jit_sym_symbol) return sizeof(kosdk::Symbol*);
  return 0;
}

void* make_attr(const char* name, kosdk::Symbol* type, std::int32_t count, bool array, std::int32_t flags, method get,
                method set, std::size_t count_offset, std::size_t offset) {
  // The count stays within 1..4096, so a float64 array spans at most 32768 bytes.
  if (!name || !*name || elem_size(type) == 0 || count < 1 || count > 4096) return nullptr;
  auto a = std::make_unique<Attribute>();
  // The class and tag make header_of accept the attribute, which jit_class_addattr and
  // jit_attr_addfilterset_clip require.
  a->header.jit_class = attr_class(array);
  a->header.tag = kTag;
  a->name = kosdk::gensym(name);
  // The getter is "get" plus the name, e.g. "width" gives "getwidth"; jit_class_addattr files it
  // in Class::getters.
  a->getter_name = kosdk::gensym((std::string("get") + name).c_str());
  a->type = type;
  a->count = count;
  a->flags = flags;
  a->get = get;
  a->set = set;
  a->offset = offset;
  a->count_offset = count_offset;
  // The raw pointer stays valid after the move, because owned() holds the unique_ptr and never
  // frees it.
  Attribute* out = a.get();
  owned().push_back(std::move(a));
  return out;
}

// Offsets count from the drawing record for attributes marked in_drawing_record, else from the
// object; callers treat a null base as an invalid object.
char* field_base(const Attribute* a, void* x) {
  if (a->in_drawing_record) return reinterpret_cast<char*>(drawing_record_of(x));
  return static_cast<char*>(x);
}

// Writes one element from an atom; an atom of the wrong kind leaves the element.
void store(const Attribute* a, char* p, const kosdk::Atom& v) {
  const bool number = v.a_type == kosdk::A_LONG || v.a_type == kosdk::A_FLOAT;
  if (a->type == _jit_sym_symbol) {
    // A symbol attribute takes only a non-null symbol atom; numbers leave it unchanged. memcpy is
    // used because a field at any offset may be unaligned.
    if (v.a_type == kosdk::A_SYM && v.a_w.w_sym) std::memcpy(p, &v.a_w.w_sym, sizeof(kosdk::Symbol*));
    return;
  }
  if (!number) return;
  if (a->type == _jit_sym_char) {
    // The low 8 bits of the value read as a long.
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint32_t>(jit_atom_getlong(&v)));
    // For example, 300 stores 44 and -1 stores 255.
    std::memcpy(p, &c, 1);
  } else if (a->type == _jit_sym_long) {
    const std::int32_t l = jit_atom_getlong(&v);
    std::memcpy(p, &l, sizeof l);
  } else if (a->type == _jit_sym_float32) {
    const auto f = static_cast<float>(jit_atom_getfloat(&v));
    std::memcpy(p, &f, sizeof f);
  } else if (a->type == _jit_sym_float64) {
    const double d = jit_atom_getfloat(&v);
    std::memcpy(p, &d, sizeof d);
  }
}

// A char reads back as 0..255; a float64 is narrowed to float, the only float kind an atom
// carries; a null symbol field reads as _jit_sym_nothing.
kosdk::Atom load(const Attribute* a, const char* p) {
  if (a->type == _jit_sym_char) {
    std::uint8_t c;
    std::memcpy(&c, p, 1);
    return kocore::long_atom(c);
  }
  if (a->type == _jit_sym_long) {
    std::int32_t l;
    std::memcpy(&l, p, sizeof l);
    return kocore::long_atom(l);
  }
  if (a->type == _jit_sym_float32) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return kocore::float_atom(f);
  }
  if (a->type == _jit_sym_float64) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return kocore::float_atom(static_cast<float>(d));
  }
  kosdk::Symbol* s;
  std::memcpy(&s, p, sizeof s);
  return kocore::sym_atom(s ? s : _jit_sym_nothing);
}

// Only numeric attributes are clipped; a symbol atom on a symbol attribute passes through
// untouched. Example: with min 0 and max 10, a long 12 becomes 10.
void clip(const Attribute* a, kosdk::Atom& v) {
  // A symbol where a number belongs is below every bound: it takes the lower one.
  if (v.a_type == kosdk::A_SYM && a->use_min && a->type != _jit_sym_symbol) {
    if (a->type == _jit_sym_float32 || a->type == _jit_sym_float64) {
      v.a_type = kosdk::A_FLOAT;
      v.a_w.w_float = static_cast<float>(a->min);
    } else {
      v.a_type = kosdk::A_LONG;
      v.a_w.w_long = kosdk::to_long(a->min);
    }
    return;
  }
  if (v.a_type == kosdk::A_LONG) {
    // The long is compared against the double bounds, and a bound that wins is converted with
    // to_long.
    if (a->use_min && v.a_w.w_long < a->min) v.a_w.w_long = kosdk::to_long(a->min);
    if (a->use_max && v.a_w.w_long > a->max) v.a_w.w_long = kosdk::to_long(a->max);
  } else if (v.a_type == kosdk::A_FLOAT) {
    // NaN is below no bound and above none: it takes the lower bound, else the upper.
    if (v.a_w.w_float != v.a_w.w_float) v.a_w.w_float = static_cast<float>(a->use_min ? a->min : a->max);
    // After NaN has been replaced, these checks apply the bounds as usual.
    if (a->use_min && v.a_w.w_float < a->min) v.a_w.w_float = static_cast<float>(a->min);
    if (a->use_max && v.a_w.w_float > a->max) v.a_w.w_float = static_cast<float>(a->max);
  }
}

}  // namespace

bool attr_fits(const Attribute* a, std::size_t record_size) {
  // An attribute with both custom accessors never touches the record, so it has no bounds to
  // check.
  if (a->get && a->set) return true;
  // Example: offset 16, float32, count 4 gives end 32, which must not exceed record_size. The
  // offset must also lie past the Object header, so that class and tag are not overwritten.
  const std::size_t end = a->offset + elem_size(a->type) * static_cast<std::size_t>(a->count);
  if (end > record_size || a->offset < sizeof(Object)) return false;
  // A count_offset of 0 means there is no count field; otherwise the 4-byte count must fit after
  // the header.
  return a->count_offset == 0 ||
         (a->count_offset >= sizeof(Object) && a->count_offset + sizeof(std::int32_t) <= record_size);
}

jit_err attr_set(Attribute* a, void* x, std::int32_t argc, const kosdk::Atom* argv) {
  if (!a || !header_of(x)) return kErrInvalidObject;
  // A negative count or null atoms is treated as an empty set, which writes no element and leaves
  // the count field.
  if (argc < 0 || !argv) argc = 0;
  // The filter works on a copy; a message's atoms are only read.
  constexpr int kLocal = 64;
  kosdk::Atom local[kLocal];
  std::vector<kosdk::Atom> big;
  const kosdk::Atom* vals = argv;
  // Up to 64 atoms are copied to the stack; more go into the vector, so the heap is used only for
  // long lists.
  if (a->clip && argc > 0) {
    kosdk::Atom* buf = local;
    if (argc > kLocal) {
      big.assign(argv, argv + argc);
      buf = big.data();
    } else {
      std::memcpy(local, argv, sizeof(kosdk::Atom) * static_cast<std::size_t>(argc));
    }
    for (std::int32_t i = 0; i < argc; ++i) clip(a, buf[i]);
    vals = buf;
  }
  if (a->set) {
    // The custom setter gets four words (object, attribute, count, atoms), with the values already
    // clipped, and its pointer result is read as the error code.
    const Word w[] = {jit_word(x), jit_word(static_cast<void*>(a)), jit_word(argc), jit_word(vals)};
    return static_cast<jit_err>(reinterpret_cast<std::intptr_t>(a->set(4, w)));
  }
  char* base = field_base(a, x);
  if (!base) return kErrInvalidObject;
  // Extra atoms are ignored and missing ones leave their elements: with count 4 and argc 2,
  // elements 0 and 1 are written and the count field becomes 2.
  const std::int32_t n = argc < a->count ? argc : a->count;
  const std::size_t step = elem_size(a->type);
  for (std::int32_t i = 0; i < n; ++i) store(a, base + a->offset + step * static_cast<std::size_t>(i), vals[i]);
  // n > 0 keeps an empty set from zeroing the count field.
  if (a->count_offset && n > 0 && !a->in_drawing_record) std::memcpy(base + a->count_offset, &n, sizeof n);
  return kOk;
}

int attr_get_into(Attribute* a, void* x, kosdk::Atom* out, int cap) {
  // -1 tells callers the field cannot be read directly, either because a custom getter owns it or
  // because the object is invalid.
  if (!a || a->get || !header_of(x)) return -1;
  const char* base = field_base(a, x);
  if (!base) return -1;
  // The result is capped at cap; first_value passes 1 to read only the first element.
  const int n = a->count < cap ? a->count : cap;
  const std::size_t step = elem_size(a->type);
  for (int i = 0; i < n; ++i) out[i] = load(a, base + a->offset + step * static_cast<std::size_t>(i));
  return n;
}

jit_err attr_get(Attribute* a, void* x, std::int32_t* ac, kosdk::Atom** av) {
  if (!a || !ac || !av || !header_of(x)) return kErrInvalidObject;
  if (a->get) {
    const Word w[] = {jit_word(x), jit_word(static_cast<void*>(a)), jit_word(ac), jit_word(av)};
    return static_cast<jit_err>(reinterpret_cast<std::intptr_t>(a->get(4, w)));
  }
  // The caller owns the buffer and releases it with jit_freebytes; a null result comes from
  // jit_getbytes refusing the size.
  auto* atoms = static_cast<kosdk::Atom*>(jit_getbytes(static_cast<std::int64_t>(sizeof(kosdk::Atom)) * a->count));
  if (!atoms) return kErrNoMemory;
  const int n = attr_get_into(a, x, atoms, a->count);
  if (n < 0) {
    jit_freebytes(atoms, 0);
    return kErrInvalidObject;
  }
  *ac = n;
  *av = atoms;
  return kOk;
}

namespace {

// The first value of an attribute, whichever way it is read.
bool first_value(void* x, kosdk::Symbol* name, kosdk::Atom& out) {
  Attribute* a = find_attr(class_of(x), name);
  if (!a) return false;
  // Without a custom getter, the first element is read directly with no allocation.
  if (!a->get) return attr_get_into(a, x, &out, 1) == 1;
  std::int32_t ac = 0;
  kosdk::Atom* av = nullptr;
  const bool ok = attr_get(a, x, &ac, &av) == kOk && ac > 0 && av;
  if (ok) out = av[0];
  // av is freed on both outcomes; it is still null when the getter produced nothing.
  jit_freebytes(av, 0);
  return ok;
}

jit_err set_one(void* x, kosdk::Symbol* name, const kosdk::Atom& v) {
  Attribute* a = find_attr(class_of(x), name);
  // An unknown attribute name is kErrGeneric.
  return a ? attr_set(a, x, 1, &v) : kErrGeneric;
}

}  // namespace

}  // namespace kodrawing

namespace jit {

using kodrawing::attr_class;
using kodrawing::Attribute;
using kodrawing::first_value;
using kodrawing::header_of;
using kodrawing::make_attr;
using kodrawing::set_one;

void* jit_object_new(kosdk::Symbol* attr_offset, const char* name, kosdk::Symbol* type, std::int32_t flags, method get,
                     method set, std::size_t offset) {
  if (attr_offset != _jit_sym_jit_attr_offset) return nullptr;
  return make_attr(name, type, 1, false, flags, get, set, 0, offset);
}

void* jit_object_new(kosdk::Symbol* attr_offset_array, const char* name, kosdk::Symbol* type, std::int32_t count,
                     std::int32_t flags, method get, method set, std::size_t count_offset, std::size_t offset) {
  if (attr_offset_array != _jit_sym_jit_attr_offset_array) return nullptr;
  return make_attr(name, type, count, true, flags, get, set, count_offset, offset);
}

jit_err jit_attr_addfilterset_clip(void* attr, double min, double max, std::int32_t usemin, std::int32_t usemax) {
  Object* h = header_of(attr);
  // Only objects of the two attribute classes can take a clip filter.
  if (!h || (h->jit_class != attr_class(false) && h->jit_class != attr_class(true)))
    return kErrInvalidObject;
  auto* a = reinterpret_cast<Attribute*>(attr);
  // Clipping is on when either bound is in use; both bounds are stored even when unused.
  a->clip = usemin || usemax;
  a->use_min = usemin != 0;
  a->use_max = usemax != 0;
  a->min = min;
  a->max = max;
  return kOk;
}

std::int32_t jit_attr_getlong(void* x, kosdk::Symbol* name) {
  kosdk::Atom v;
  // A missing attribute reads as 0, and as _jit_sym_nothing in jit_attr_getsym.
  return first_value(x, name, v) ? jit_atom_getlong(&v) : 0;
}

double jit_attr_getfloat(void* x, kosdk::Symbol* name) {
  kosdk::Atom v;
  return first_value(x, name, v) ? jit_atom_getfloat(&v) : 0.0;
}

kosdk::Symbol* jit_attr_getsym(void* x, kosdk::Symbol* name) {
  kosdk::Atom v;
  return first_value(x, name, v) ? jit_atom_getsym(&v) : _jit_sym_nothing;
}

jit_err jit_attr_setlong(void* x, kosdk::Symbol* name, std::int32_t v) { return set_one(x, name, kocore::long_atom(v)); }

jit_err jit_attr_setfloat(void* x, kosdk::Symbol* name, double v) {
  // The value is narrowed to a float atom before storing, so a float64 field gets float precision.
  return set_one(x, name, kocore::float_atom(static_cast<float>(v)));
}

jit_err jit_attr_setsym(void* x, kosdk::Symbol* name, kosdk::Symbol* v) { return set_one(x, name, kocore::sym_atom(v)); }

}  // namespace jit
