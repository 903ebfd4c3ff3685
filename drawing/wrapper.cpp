// The wrapper: a patch object that holds an inner object and turns messages into its
// methods and attributes. Deferred methods and attribute settings wait in a per-object
// list (a newer one replacing one still waiting) that one low-priority call runs.
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/classes.h"
#include "drawing/layer.h"

namespace kodrawing {

namespace {

// One per patch class: offset is where each instance keeps its WrapperRecord pointer, and inner,
// set by wrapper_bind_inner, is the class whose methods and attributes messages reach.
struct WrapperClass {
  kosdk::Class* cls;
  std::size_t offset;
  Class* inner = nullptr;
  bool draws = false;  // set up as a drawing object's (wrapper_drawing_setup)
};

// One deferred message; get marks an attribute query, which queue never merges.
struct Pending {
  kosdk::Symbol* sel;
  std::vector<kosdk::Atom> args;
  bool get;
};

// One per patch object; inner and dumpout stay null until wrapper_set_inner and
// wrapper_set_dump_outlet, and pending is filled by queue and emptied by run_pending.
struct WrapperRecord {
  WrapperClass* ex;
  void* inner = nullptr;
  kosdk::Outlet* dumpout = nullptr;
  std::vector<Pending> pending;
};

// Patch class to its wrapper class; entries are never removed.
std::unordered_map<const kosdk::Class*, WrapperClass*>& wrapper_classes() {
  static auto* m = new std::unordered_map<const kosdk::Class*, WrapperClass*>;
  return *m;
}
// Records made by wrapper_new and not yet freed; a slot is trusted only if its pointer is here.
std::unordered_set<const WrapperRecord*>& live() {
  static auto* s = new std::unordered_set<const WrapperRecord*>;
  return *s;
}

WrapperClass* wrapper_class_of(const kosdk::Class* c) {
  auto it = wrapper_classes().find(c);
  return it == wrapper_classes().end() ? nullptr : it->second;
}

// Null for objects of classes not registered by wrapper_class_setup, or once wrapper_free has
// cleared the slot.
WrapperRecord* wrapper_record_of(void* x) {
  auto* o = static_cast<kosdk::Object*>(x);
  WrapperClass* ex = o ? wrapper_class_of(o->o_class) : nullptr;
  if (!ex) return nullptr;
  WrapperRecord* ob = nullptr;
  std::memcpy(&ob, static_cast<char*>(x) + ex->offset, sizeof ob);
  return live().count(ob) ? ob : nullptr;
}

// An attribute argument is a symbol starting with '@', as in "@color".
bool is_attr_arg(const kosdk::Atom& a) {
  return a.a_type == kosdk::A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

// Up to 64 values are read into the stack array; a larger count, or attr_get_into giving a
// negative result, falls back to attr_get's allocated array, with the count cut to 32767 to fit
// outlet_anything's short.
void answer(WrapperRecord* ob, Attribute* a) {
  if (!ob->dumpout) return;
  constexpr int kLocal = 64;
  kosdk::Atom local[kLocal];
  int n = a->count <= kLocal ? attr_get_into(a, ob->inner, local, kLocal) : -1;
  if (n >= 0) {
    kosdk::outlet_anything(ob->dumpout, a->name, static_cast<short>(n), local);
    return;
  }
  std::int32_t ac = 0;
  kosdk::Atom* av = nullptr;
  if (attr_get(a, ob->inner, &ac, &av) == kOk) {
    const short count = static_cast<short>(ac < 32767 ? ac : 32767);
    kosdk::outlet_anything(ob->dumpout, a->name, count, av);
  }
  jit_freebytes(av, 0);
}

// Runs a wrapped message now.
void run_wrapped(WrapperRecord* ob, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  // Lookup order is method, then attribute setter, then getter; a selector matching none is
  // dropped. A method receives the inner object, selector, argc and argv.
  Class* c = class_of(ob->inner);
  if (!c) return;
  if (auto it = c->methods.find(s); it != c->methods.end()) {
    const Word w[] = {jit_word(ob->inner), jit_word(s), jit_word(argc), jit_word(argv)};
    call_method(it->second, 4, w);
  } else if (Attribute* a = find_attr(c, s)) {
    attr_set(a, ob->inner, argc, argv);
  } else if (auto g = c->getters.find(s); g != c->getters.end()) {
    answer(ob, g->second);
  }
}

// The list is swapped out first, so messages queued while it runs go into a fresh list for a later
// run instead of this loop.
void run_pending(kosdk::Object* x, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob) return;
  std::vector<Pending> work;
  work.swap(ob->pending);
  for (const Pending& p : work) {
    // A call may free the object; what is left of the list goes with it.
    if (!live().count(ob)) return;
    run_wrapped(ob, p.sel, static_cast<std::int32_t>(p.args.size()), p.args.data());
  }
}

// Arguments are copied because argv does not outlive the call. A setting for a selector still
// waiting takes the new arguments in its old place: two "color" messages before the run leave one
// entry with the second values.
void queue(kosdk::Object* x, WrapperRecord* ob, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv, bool get) {
  std::vector<kosdk::Atom> args(argv, argv + (argc > 0 && argv ? argc : 0));
  bool replaced = false;
  if (!get) {
    for (Pending& p : ob->pending) {
      if (p.sel == s && !p.get) {
        p.args = std::move(args);
        replaced = true;
        break;
      }
    }
  }
  if (!replaced) ob->pending.push_back({s, std::move(args), get});
  // Each queued message asks for a run; a run that finds the list already emptied does nothing.
  kosdk::defer_low(x, kosdk::as_method(&run_pending), nullptr, 0, nullptr);
}

// Same lookup order as run_wrapped, but deferred methods, deferred settings and deferred queries
// are queued; everything is ignored until an inner object is set.
void wrapped(kosdk::Object* x, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob || !ob->inner) return;
  Class* c = class_of(ob->inner);
  if (!c) return;
  if (auto it = c->methods.find(s); it != c->methods.end()) {
    if (it->second.code == kDeferredUsurp)
      queue(x, ob, s, argc, argv, false);
    else
      run_wrapped(ob, s, argc, argv);
  } else if (Attribute* a = find_attr(c, s)) {
    if (a->flags & kAttrSetDeferred)
      queue(x, ob, s, argc, argv, false);
    else
      attr_set(a, ob->inner, argc, argv);
  } else if (auto g = c->getters.find(s); g != c->getters.end()) {
    if (g->second->flags & kAttrGetDeferred)
      queue(x, ob, s, argc, argv, true);
    else
      answer(ob, g->second);
  }
}

}  // namespace

// True only for wrapper classes on which wrapper_drawing_setup was called.
bool is_drawing_class(const kosdk::Class* c) {
  const WrapperClass* ex = wrapper_class_of(c);
  return ex && ex->draws;
}

}  // namespace kodrawing

namespace jit {

using kodrawing::Attribute;
using kodrawing::class_of;
using kodrawing::find_attr;
using kodrawing::WrapperClass;
using kodrawing::WrapperRecord;
using kodrawing::wrapper_class_of;
using kodrawing::wrapper_classes;
using kodrawing::wrapper_record_of;

// Works only while the patch class is being set up; the slot must follow the object header and fit
// within the class size. A second call for a class reuses its entry and takes the new offset.
void* wrapper_class_setup(std::size_t record_offset) {
  kosdk::Class* cls = kocore::class_being_set_up();
  if (!cls || record_offset < sizeof(kosdk::Object) ||
      record_offset + sizeof(void*) > static_cast<std::size_t>(cls->size))
    return nullptr;
  WrapperClass*& ex = wrapper_classes()[cls];
  if (!ex) ex = new WrapperClass{cls, record_offset};
  ex->offset = record_offset;
  return ex;
}

// Only during setup of the same patch class. Gimme and deferred methods, every attribute name and
// every getter name are routed to wrapped as A_GIMME messages; methods of other codes get no
// message.
jit_err wrapper_bind_inner(void* wrapper_class, Class* inner, std::int32_t) {
  auto* ex = static_cast<WrapperClass*>(wrapper_class);
  if (!ex || !inner || kocore::class_being_set_up() != ex->cls) return kErrInvalidObject;
  ex->inner = inner;
  const kosdk::method fn = kosdk::as_method(&kodrawing::wrapped);
  for (kosdk::Symbol* s : inner->method_order) {
    const std::int32_t code = inner->methods[s].code;
    if (code == kGimme || code == kDeferredUsurp) kosdk::addmess(fn, s->s_name, kosdk::A_GIMME, 0);
  }
  for (Attribute* a : inner->attr_order) {
    kosdk::addmess(fn, a->name->s_name, kosdk::A_GIMME, 0);
    kosdk::addmess(fn, a->getter_name->s_name, kosdk::A_GIMME, 0);
  }
  return kOk;
}

void wrapper_drawing_setup() {
  if (WrapperClass* ex = wrapper_class_of(kocore::class_being_set_up())) ex->draws = true;
}

void wrapper_assist(kosdk::Object*, void*, std::int32_t kind, std::int32_t index, char* text) {
  if (kind == kosdk::ASSIST_INLET)
    kosdk::sprintf(text, "(messages) attributes and methods");
  else if (kind == kosdk::ASSIST_OUTLET && index == 0)
    kosdk::sprintf(text, "(jit_matrix) geometry when matrixoutput is on");
  else if (kind == kosdk::ASSIST_OUTLET && index == 1)
    kosdk::sprintf(text, "(messages) attribute values");
}

// Fails when the class was not registered or the inner class name is unknown; the record starts
// without an inner object.
void* wrapper_new(kosdk::Class* cls, kosdk::Symbol* inner_class) {
  WrapperClass* ex = wrapper_class_of(cls);
  if (!ex || !jit_class_findbyname(inner_class)) return nullptr;
  kosdk::Object* x = kosdk::newobject(cls);
  if (!x) return nullptr;
  auto* ob = new WrapperRecord{ex, nullptr, nullptr, {}};
  kodrawing::live().insert(ob);
  std::memcpy(reinterpret_cast<char*>(x) + ex->offset, &ob, sizeof ob);
  return x;
}

// Detaches the drawing record first, and reads the offset before deleting the record that holds
// it.
void wrapper_free(void* x) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob) return;
  wrapper_detach(x);
  const std::size_t offset = ob->ex->offset;
  kodrawing::live().erase(ob);
  delete ob;
  WrapperRecord* none = nullptr;
  std::memcpy(static_cast<char*>(x) + offset, &none, sizeof none);
}

jit_err wrapper_set_inner(void* x, void* inner) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob) return kErrInvalidObject;
  ob->inner = inner;
  return kOk;
}

void* wrapper_inner(void* x) {
  WrapperRecord* ob = wrapper_record_of(x);
  return ob ? ob->inner : nullptr;
}

jit_err wrapper_set_dump_outlet(void* x, kosdk::Outlet* o) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob) return kErrInvalidObject;
  ob->dumpout = o;
  return kOk;
}

void wrapper_dumpout(void* x, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (ob && ob->dumpout) kosdk::outlet_anything(ob->dumpout, s, static_cast<short>(argc), argv);
}

// Index of the first '@' argument, or argc when there is none: "1 2 @color 1 0 0 1" gives 2.
std::int32_t wrapper_attr_args_offset(std::int32_t argc, const kosdk::Atom* argv) {
  if (argc <= 0 || !argv) return 0;
  for (std::int32_t i = 0; i < argc; ++i)
    if (kodrawing::is_attr_arg(argv[i])) return i;
  return argc;
}

// Each '@name' takes the following atoms up to the next '@': "@scale 2 2 2 @enable 0" sets scale
// from three values and enable from one. Settings apply at once, never queued; unknown names are
// reported and skipped.
void wrapper_apply_attr_args(void* x, std::int32_t argc, const kosdk::Atom* argv) {
  WrapperRecord* ob = wrapper_record_of(x);
  if (!ob || !ob->inner || argc <= 0 || !argv) return;
  Class* c = class_of(ob->inner);
  std::int32_t i = wrapper_attr_args_offset(argc, argv);
  while (i < argc) {
    std::int32_t j = i + 1;
    while (j < argc && !kodrawing::is_attr_arg(argv[j])) ++j;
    const char* name = argv[i].a_w.w_sym->s_name + 1;
    if (Attribute* a = find_attr(c, kosdk::gensym(name)))
      kodrawing::attr_set(a, ob->inner, j - i - 1, argv + i + 1);
    else
      kosdk::error("%s: no attribute \"%s\"", static_cast<kosdk::Object*>(x)->o_class->name.c_str(), name);
    i = j;
  }
}

}  // namespace jit
