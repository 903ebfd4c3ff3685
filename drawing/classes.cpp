// Inner classes and objects: registration, methods called by name, the registry of named
// objects, and the small atom, memory and maths helpers.
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "sdk/truncate.h"
#include "drawing/layer.h"

namespace jit {

// These symbols are interned during static initialization, so every comparison against them
// elsewhere is pointer equality.
kosdk::Symbol* _jit_sym_nothing = kosdk::gensym("");
kosdk::Symbol* _jit_sym_char = kosdk::gensym("char");
kosdk::Symbol* _jit_sym_long = kosdk::gensym("long");
kosdk::Symbol* _jit_sym_float32 = kosdk::gensym("float32");
kosdk::Symbol* _jit_sym_float64 = kosdk::gensym("float64");
kosdk::Symbol* _jit_sym_symbol = kosdk::gensym("symbol");
kosdk::Symbol* _jit_sym_getinfo = kosdk::gensym("getinfo");
kosdk::Symbol* _jit_sym_setinfo = kosdk::gensym("setinfo");
kosdk::Symbol* _jit_sym_getdata = kosdk::gensym("getdata");
kosdk::Symbol* _jit_sym_lock = kosdk::gensym("lock");
kosdk::Symbol* _jit_sym_dim = kosdk::gensym("dim");
kosdk::Symbol* _jit_sym_jit_matrix = kosdk::gensym("jit_matrix");
kosdk::Symbol* _jit_sym_jit_attr_offset = kosdk::gensym("jit_attr_offset");
kosdk::Symbol* _jit_sym_jit_attr_offset_array = kosdk::gensym("jit_attr_offset_array");
kosdk::Symbol* _jit_sym_gl_quad_grid = kosdk::gensym("gl_quad_grid");

}  // namespace jit

namespace kodrawing {

namespace {

// named and name_of are kept as inverse maps, one name per object and one object per name; fresh
// numbers the generated names.
struct Registry {
  std::vector<std::unique_ptr<Class>> classes;
  std::unordered_map<kosdk::Symbol*, Class*> by_name;    // registered classes
  std::unordered_map<kosdk::Symbol*, void*> named;       // registered objects
  std::unordered_map<void*, kosdk::Symbol*> name_of;
  std::uint64_t fresh = 0;
};

// Never destroyed: classes and named objects outlive every static that might free one.
Registry& reg() {
  // Never deleted, so classes and named objects remain reachable during static destruction.
  static Registry* r = new Registry;
  return *r;
}

// Reads type codes up to the closing 0; at most a few.
std::int32_t first_code(va_list ap) {
  std::int32_t first = 0;
  // Reads at most 8 codes, stops at 0, and returns the first code, or 0 when the list is empty.
  for (int i = 0; i < 8; ++i) {
    const int c = va_arg(ap, int);
    if (c == 0) break;
    if (i == 0) first = c;
  }
  return first;
}

}  // namespace

const PrivateMethodNames& private_method_names() {
  static const PrivateMethodNames s{kosdk::gensym("ob3d_draw"), kosdk::gensym("dest_changed"),
                                    kosdk::gensym("dest_closing")};
  return s;
}

jit::Object* header_of(void* x) {
  auto* h = static_cast<jit::Object*>(x);
  // A pointer counts as an object only with the tag and a class; jit_object_free zeroes the tag
  // before freeing.
  return h && h->tag == kTag && h->jit_class ? h : nullptr;
}

Class* class_of(void* x) {
  Object* h = header_of(x);
  return h ? h->jit_class : nullptr;
}

void* call_method(const MethodEntry& m, std::int32_t argc, const Word* argv) {
  return m.fn ? m.fn(argc, argv) : nullptr;
}

// Calls a method by name on the owner's class with the owner as its only word; returns nullptr
// when the owner or the method is absent.
void* call_private(const DrawingRecord* o, kosdk::Symbol* name) {
  Class* c = class_of(o->owner);
  if (!c) return nullptr;
  auto it = c->methods.find(name);
  if (it == c->methods.end()) return nullptr;
  const Word w = jit_word(o->owner);
  return call_method(it->second, 1, &w);
}

Attribute* find_attr(Class* c, kosdk::Symbol* name) {
  if (!c) return nullptr;
  auto it = c->attrs.find(name);
  return it == c->attrs.end() ? nullptr : it->second;
}

}  // namespace kodrawing

namespace jit {

using kodrawing::Attribute;
using kodrawing::class_of;
using kodrawing::header_of;
using kodrawing::MethodEntry;
using kodrawing::reg;

// The codes that follow size say how the constructor takes its arguments: always as words.
Class* jit_class_new(const char* name, method ctor, method dtor, std::size_t size, ...) {
  auto c = std::make_unique<Class>();
  c->name = name ? name : "";
  c->sym = kosdk::gensym(c->name.c_str());
  c->ctor = ctor;
  c->dtor = dtor;
  // The size is raised to the header size, so the header always fits in the calloc'd record.
  c->size = size < sizeof(Object) ? sizeof(Object) : size;
  Class* out = c.get();
  reg().classes.push_back(std::move(c));
  return out;
}

jit_err jit_class_addmethod(Class* c, method m, const char* name, ...) {
  if (!c || !m || !name) return kErrInvalidObject;
  va_list ap;
  va_start(ap, name);
  const std::int32_t code = kodrawing::first_code(ap);
  va_end(ap);
  kosdk::Symbol* s = kosdk::gensym(name);
  // Adding a name again replaces its entry but keeps its first place in method_order.
  if (!c->methods.count(s)) c->method_order.push_back(s);
  // Any code other than gimme or deferred-usurp is stored as kPrivate.
  c->methods[s] = MethodEntry{m, code == kGimme || code == kDeferredUsurp ? code : kPrivate};
  return kOk;
}

jit_err jit_class_addattr(Class* c, void* attr) {
  Object* h = header_of(attr);
  // The attribute's class is matched by symbol, so any class registered under those names passes.
  if (!c || !h || (h->jit_class->sym != _jit_sym_jit_attr_offset && h->jit_class->sym != _jit_sym_jit_attr_offset_array))
    return kErrInvalidObject;
  auto* a = reinterpret_cast<Attribute*>(attr);
  // An attribute bound to a field of the object must lie inside its record.
  if (!a->in_drawing_record && !attr_fits(a, c->size)) return kErrGeneric;
  // A second attribute of the same name replaces the first but keeps its place in attr_order.
  if (!c->attrs.count(a->name)) c->attr_order.push_back(a);
  c->attrs[a->name] = a;
  c->getters[a->getter_name] = a;
  return kOk;
}

jit_err jit_class_register(Class* c) {
  if (!c) return kErrInvalidObject;
  // Registering a second class under the same symbol replaces the first in lookups.
  reg().by_name[c->sym] = c;
  return kOk;
}

Class* jit_class_findbyname(kosdk::Symbol* name) {
  auto it = reg().by_name.find(name);
  return it == reg().by_name.end() ? nullptr : it->second;
}

void* jit_object_alloc(Class* c) {
  if (!c) return nullptr;
  // calloc zeroes the record, so every field after the header starts at 0.
  auto* h = static_cast<Object*>(std::calloc(1, c->size));
  if (!h) return nullptr;
  h->jit_class = c;
  h->tag = kodrawing::kTag;
  return h;
}

void* jit_object_new(kosdk::Symbol* classname, kosdk::Symbol* dest) {
  Class* c = jit_class_findbyname(classname);
  if (!c || !c->ctor) return nullptr;
  // The constructor receives one word, the destination, or _jit_sym_nothing when none is given.
  const Word w = jit_word(dest ? dest : _jit_sym_nothing);
  return c->ctor(1, &w);
}

void jit_object_free(void* x) {
  Object* h = header_of(x);
  if (!h) return;
  Class* c = h->jit_class;
  // Attributes belong to their classes for the life of the host.
  if (c->sym == _jit_sym_jit_attr_offset || c->sym == _jit_sym_jit_attr_offset_array) return;
  // The name is dropped before the destructor runs, so findregistered no longer returns this
  // object from then on.
  if (auto it = reg().name_of.find(x); it != reg().name_of.end()) {
    reg().named.erase(it->second);
    reg().name_of.erase(it);
  }
  if (c->dtor) {
    const Word w = jit_word(x);
    c->dtor(1, &w);
  }
  h->tag = 0;
  std::free(x);
}

void* jit_object_method_words(kosdk::Symbol* s, std::int32_t argc, const Word* argv) {
  if (argc < 1 || !argv || argv[0].kind != Word::Pointer) return nullptr;
  void* x = reinterpret_cast<void*>(argv[0].i);
  Class* c = class_of(x);
  if (!c || !s) return nullptr;
  // Lookup order is methods, then attribute setters, then getters, so a method with an attribute's
  // name wins.
  if (auto it = c->methods.find(s); it != c->methods.end()) return kodrawing::call_method(it->second, argc, argv);
  if (auto it = c->attrs.find(s); it != c->attrs.end()) {
    // NAME count atoms
    if (argc < 3 || argv[1].kind != Word::Int || argv[2].kind != Word::Pointer)
      return reinterpret_cast<void*>(static_cast<std::intptr_t>(kErrWrongType));
    const auto n = static_cast<std::int32_t>(argv[1].i);
    const auto* atoms = reinterpret_cast<const kosdk::Atom*>(argv[2].i);
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(kodrawing::attr_set(it->second, x, atoms ? n : 0, atoms)));
  }
  if (auto it = c->getters.find(s); it != c->getters.end()) {
    // getNAME where-count where-atoms
    if (argc < 3 || argv[1].kind != Word::Pointer || argv[2].kind != Word::Pointer || !argv[1].i || !argv[2].i)
      return reinterpret_cast<void*>(static_cast<std::intptr_t>(kErrWrongType));
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(kodrawing::attr_get(
        it->second, x, reinterpret_cast<std::int32_t*>(argv[1].i), reinterpret_cast<kosdk::Atom**>(argv[2].i))));
  }
  return nullptr;
}

void* jit_object_register(void* x, kosdk::Symbol* name) {
  if (!header_of(x)) return nullptr;
  kodrawing::Registry& r = reg();
  // A missing or empty name becomes "u1", "u2" and so on, skipping any already taken.
  if (!name || name == _jit_sym_nothing) {
    do {
      name = kosdk::gensym(("u" + std::to_string(++r.fresh)).c_str());
    } while (r.named.count(name));
  }
  // A name held by another object fails with nullptr; registering the same pair again returns x
  // unchanged.
  if (auto it = r.named.find(name); it != r.named.end()) return it->second == x ? x : nullptr;
  // Re-registering under a new name releases the old one.
  if (auto it = r.name_of.find(x); it != r.name_of.end()) r.named.erase(it->second);
  r.named[name] = x;
  r.name_of[x] = name;
  return x;
}

void* jit_object_findregistered(kosdk::Symbol* name) {
  auto it = reg().named.find(name);
  return it == reg().named.end() ? nullptr : it->second;
}

kosdk::Symbol* jit_object_name(void* x) {
  auto it = reg().name_of.find(x);
  return it == reg().name_of.end() ? _jit_sym_nothing : it->second;
}

kosdk::Symbol* jit_object_classname(void* x) {
  Class* c = class_of(x);
  return c ? c->sym : _jit_sym_nothing;
}

std::int32_t jit_atom_getlong(const kosdk::Atom* a) {
  if (!a) return 0;
  if (a->a_type == kosdk::A_LONG) return a->a_w.w_long;
  if (a->a_type == kosdk::A_FLOAT) return kosdk::to_long(a->a_w.w_float);
  return 0;
}

double jit_atom_getfloat(const kosdk::Atom* a) {
  if (!a) return 0;
  if (a->a_type == kosdk::A_LONG) return a->a_w.w_long;
  if (a->a_type == kosdk::A_FLOAT) return a->a_w.w_float;
  return 0;
}

kosdk::Symbol* jit_atom_getsym(const kosdk::Atom* a) {
  return a && a->a_type == kosdk::A_SYM && a->a_w.w_sym ? a->a_w.w_sym : _jit_sym_nothing;
}

jit_err jit_atom_arg_getsym(kosdk::Symbol** c, std::int32_t idx, std::int32_t ac, const kosdk::Atom* av) {
  // Fails on a null target, an index outside 0..ac-1, or an atom that is not a non-null symbol.
  if (!c || !av || idx < 0 || idx >= ac || av[idx].a_type != kosdk::A_SYM || !av[idx].a_w.w_sym) return kErrGeneric;
  *c = av[idx].a_w.w_sym;
  return kOk;
}

void* jit_getbytes(std::int64_t size) {
  // Sizes of 0 or less, or above kMaxMatrixBytes, get nullptr instead of an allocation.
  if (size <= 0 || size > kodrawing::kMaxMatrixBytes) return nullptr;
  return std::malloc(static_cast<std::size_t>(size));
}

// The size argument is ignored; free releases the whole block.
void jit_freebytes(void* p, std::int64_t) { std::free(p); }

double jit_math_sqrt(double v) { return std::sqrt(v); }

}  // namespace jit
