// Classes: a plug-in's setup makes a Pd class whose creator runs the plug-in's creation
// routine, and whose messages go through the core's message rules.
#include <algorithm>
#include <unordered_map>

#include "core/adapter.h"
#include "core/rules.h"
#include "pd/gem.h"
#include "pd/pd_host.h"

namespace kopd {

namespace {

// ---------------------------------------------------------------------------
// Messages from Pd into the message rules
//
// An object's left inlet, and a proxy behind each inlet from 1 on, take every kind of
// message Pd sends and hand it to the core's rules with their inlet number. At the left
// inlet a lone number or a bang takes the handler its class resolved, and a class's float
// method fits its handlers (fit_methods, once its plug-in has bound them).

// Inlets 1 and up.
struct Proxy {
  t_pd pd;
  t_object* owner;
  int inlet;
};
t_class* proxy_class;

kosdk::Object* target(t_object* ob) { return record_of(ob); }
int inlet_of(const t_object*) { return 0; }
kosdk::Object* target(const Proxy* p) { return record_of(p->owner); }
int inlet_of(const Proxy* p) { return p->inlet; }

void on_bang(t_object* ob) { kocore::handle_bang(record_of(ob)); }
void on_bang(Proxy* p) { kocore::handle(target(p), p->inlet, sym(&s_bang), 0, nullptr); }

// A whole float is an int (pd/numbers.h), which may reach another handler than a float.
void on_float(t_object* ob, t_floatarg f) {
  kosdk::Object* x = record_of(ob);
  std::int32_t n;
  if (whole_long(f, n))
    kocore::handle_int(x, n);
  else
    kocore::handle_float(x, f);
}

// As at the left inlet, a whole float arrives as an int.
void on_float(Proxy* p, t_floatarg f) {
  kosdk::Atom a;
  atom_from_pd(t_atom{A_FLOAT, {f}}, a);
  const kocore::Selectors& s = kocore::selectors();
  kocore::handle(target(p), p->inlet, a.a_type == kosdk::A_LONG ? s.int_ : s.float_, 1, &a);
}

// Ints and floats reach the same handler, so a float needs no whole-number test: one
// taking a double gets the float's value (exactly an int's, when whole), one taking a
// long the float truncated (exactly the int, when whole).
void float_to_handler(t_object* ob, t_floatarg f) { kocore::handle_float(record_of(ob), f); }

template <class R>
void on_symbol(R* r, t_symbol* s) {
  const kosdk::Atom a = kocore::sym_atom(sym(s));
  kocore::handle(target(r), inlet_of(r), sym(&s_symbol), 1, &a);
}

template <class R>
void on_pointer(R* r, t_gpointer*) {
  kocore::handle(target(r), inlet_of(r), sym(&s_pointer), 0, nullptr);
}

template <class R>
void on_anything(R* r, t_symbol* s, int argc, t_atom* argv) {
  AtomsFromPd atoms(argc, argv);
  kocore::handle(target(r), inlet_of(r), sym(s), atoms.count(), atoms.data());
}

// A list to the left inlet: its class's list handler, when it takes the atoms as they are.
void on_list(t_object* ob, t_symbol*, int argc, t_atom* argv) {
  AtomsFromPd atoms(argc, argv);
  kocore::handle_list(record_of(ob), atoms.count(), atoms.data());
}

template <class F>
t_method as_method(F* f) {
  return reinterpret_cast<t_method>(f);
}

// Every kind of message, for a class whose objects are R.
template <class R>
void add_methods(t_class* c, void (*list)(R*, t_symbol*, int, t_atom*)) {
  class_addbang(c, as_method(static_cast<void (*)(R*)>(on_bang)));
  class_addfloat(c, as_method(static_cast<void (*)(R*, t_floatarg)>(on_float)));
  class_addsymbol(c, as_method(on_symbol<R>));
  class_addpointer(c, as_method(on_pointer<R>));
  class_addlist(c, as_method(list));
  class_addanything(c, as_method(on_anything<R>));
}

t_pd* new_proxy(t_object* owner, int inlet) {
  auto* p = reinterpret_cast<Proxy*>(pd_new(proxy_class));
  p->owner = owner;
  p->inlet = inlet;
  return &p->pd;
}

// The float method that fits the class's resolved handlers; the general one where a
// number takes the rules (a fallback, an error, an unusual binding).
void fit_methods(const kosdk::Class* c) {
  using R = kocore::MethodTable::Resolved;
  const R& i = c->methods.on_int();
  const R& f = c->methods.on_float();
  const bool one_handler = i.fn == f.fn && i.kind == f.kind && (f.kind == R::Float || f.kind == R::Long);
  class_addfloat(pd_class_of(c), one_handler ? as_method(float_to_handler)
                                             : as_method(static_cast<void (*)(t_object*, t_floatarg)>(on_float)));
}

// ---------------------------------------------------------------------------
// Creation and freeing

// Outlets and inlets once the plug-in has made its own: Pd's in left-to-right order.
void finish(kosdk::Object* x) {
  t_object* ob = object_of(x);
  kosdk::Instance* in = x->o_host;
  for (kosdk::Outlet* o : in->outlets) o->pd = outlet_new(ob, nullptr);
  for (int i = 1; i < in->inlets; ++i) {
    t_pd* p = new_proxy(ob, i);
    in->proxies.push_back(p);
    inlet_new(ob, p, nullptr, nullptr);
  }
  gem::add_outlets(x);
}

void* on_new(t_symbol* s, int argc, t_atom* argv) {
  kosdk::Class* cls = kocore::find_class(sym(s));
  if (!cls || !gem::may_create(cls)) return nullptr;
  AtomsFromPd atoms(argc, argv);
  std::string why;
  kosdk::Object* x = kocore::create_instance(cls, sym(s), atoms.count(), atoms.data(), &why);
  if (!x) {
    pd_error(nullptr, "%s", why.c_str());
    return nullptr;
  }
  // By now the plug-in has bound its handlers.
  fit_methods(cls);
  finish(x);
  return object_of(x);
}

void on_free(t_object* ob) {
  kosdk::Object* x = record_of(ob);
  kosdk::Instance* in = x->o_host;
  // Its free routine may still send on its outlets, which Pd frees after this.
  kocore::end_instance(x);
  if (!in) return;
  for (t_pd* p : in->proxies) pd_free(p);
  for (kosdk::Outlet* o : in->outlets) delete o;
  delete in;
  x->o_host = nullptr;
}

std::unordered_map<t_symbol*, std::string>& unavailable() {
  static std::unordered_map<t_symbol*, std::string> u;
  return u;
}

// Creating a name whose plug-in cannot work here.
void* on_new_unavailable(t_symbol* s, int, t_atom*) {
  if (auto it = unavailable().find(s); it != unavailable().end()) pd_error(nullptr, "%s", it->second.c_str());
  return nullptr;
}

// Pd keeps creators as void* (*)(void), as we keep handlers.
template <class F>
t_newmethod as_creator(F* f) {
  return reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

void make_pd_class(kosdk::Class* c) {
  const std::size_t record = std::max<std::size_t>(c->size > 0 ? static_cast<std::size_t>(c->size) : 0,
                                                   sizeof(kosdk::Object));
  // Pd looks for a class's help patch in the folder that is current when it is made.
  class_set_extern_dir(gensym(library_dir().c_str()));
  t_class* pd = class_new(gensym(c->name.c_str()), as_creator(on_new), reinterpret_cast<t_method>(on_free),
                          kRecordOffset + record, CLASS_DEFAULT, A_GIMME, 0);
  class_set_extern_dir(&s_);
  // The general float method until fit_methods knows the handlers.
  add_methods<t_object>(pd, on_list);
  c->host = pd;
}

void setup_proxies() {
  if (proxy_class) return;
  proxy_class = class_new(gensym("ko-inlet"), nullptr, nullptr, sizeof(Proxy), CLASS_PD, A_NULL);
  add_methods<Proxy>(proxy_class, on_anything<Proxy>);
}

void add_creator(kosdk::Symbol* name) { class_addcreator(as_creator(on_new), pd_sym(name), A_GIMME, 0); }

void add_unavailable(const std::string& name, const std::string& why) {
  t_symbol* s = gensym(name.c_str());
  if (!unavailable().emplace(s, why).second) return;
  class_addcreator(as_creator(on_new_unavailable), s, A_GIMME, 0);
}

bool is_unavailable(const std::string& name) { return unavailable().count(gensym(name.c_str())) != 0; }

}  // namespace kopd

namespace kocore::adapter {

void class_set_up(kosdk::Class* c) { kopd::make_pd_class(c); }
void name_added(kosdk::Class*, kosdk::Symbol* name) { kopd::add_creator(name); }

}  // namespace kocore::adapter
