// Classes: a plug-in's setup makes a Pd class whose creator runs the plug-in's creation
// routine, and whose messages go through the core's message rules.
#include <algorithm>
#include <unordered_map>

#include "core/adapter.h"
#include "core/rules.h"
#include "sdk/truncate.h"
#include "pd/gem.h"
#include "pd/pd_host.h"

namespace kopd {

namespace {

// ---------------------------------------------------------------------------
// Messages to the left inlet
//
// A class's float, bang and list methods in Pd fit the handlers the core resolved for it
// (fit_methods, once its plug-in has bound them): a message goes straight to its handler,
// with nothing looked up on the way.

void on_bang(t_object* ob) { kocore::handle_bang(record_of(ob)); }

// A bang handler of its own.
void bang_to_handler(t_object* ob) {
  kosdk::Object* x = record_of(ob);
  reinterpret_cast<kosdk::bang_fn>(x->o_class->methods.on_bang().fn)(x);
}

// A whole float is an int (pd/numbers.h), which may reach another handler than a float.
void on_float(t_object* ob, t_floatarg f) {
  kosdk::Object* x = record_of(ob);
  std::int32_t n;
  if (whole_long(f, n))
    kocore::handle_int(x, n);
  else
    kocore::handle_float(x, f);
}

// Ints and floats reach the same handler, so a float needs no whole-number test: one
// taking a double gets the float's value (exactly an int's, when whole), one taking a
// long the float truncated (exactly the int, when whole).
void float_to_double(t_object* ob, t_floatarg f) {
  kosdk::Object* x = record_of(ob);
  reinterpret_cast<kosdk::float_fn>(x->o_class->methods.on_float().fn)(x, static_cast<double>(f));
}

void float_to_long(t_object* ob, t_floatarg f) {
  kosdk::Object* x = record_of(ob);
  reinterpret_cast<kosdk::long_fn>(x->o_class->methods.on_float().fn)(x, kosdk::to_long(f));
}

// A list handler that takes the atoms as they are.
void list_to_handler(t_object* ob, t_symbol*, int argc, t_atom* argv) {
  AtomsFromPd atoms(argc, argv);
  kosdk::Object* x = record_of(ob);
  reinterpret_cast<kosdk::gimme_fn>(x->o_class->methods.on_list().fn)(x, sym(&s_list), atoms.count(), atoms.data());
}

void on_symbol(t_object* ob, t_symbol* s) {
  const kosdk::Atom a = kocore::sym_atom(sym(s));
  kocore::handle(record_of(ob), 0, sym(&s_symbol), 1, &a);
}

void on_pointer(t_object* ob, t_gpointer*) { kocore::handle(record_of(ob), 0, sym(&s_pointer), 0, nullptr); }

void on_anything(t_object* ob, t_symbol* s, int argc, t_atom* argv) {
  AtomsFromPd atoms(argc, argv);
  kocore::handle(record_of(ob), 0, sym(s), atoms.count(), atoms.data());
}

template <class F>
t_method as_method(F* f) {
  return reinterpret_cast<t_method>(f);
}

// The float, bang and list methods that fit the class's resolved handlers; the general
// ones where a message takes the rules (a fallback, an error, an unusual binding).
void fit_methods(const kosdk::Class* c) {
  using R = kocore::MethodTable::Resolved;
  t_class* pd = pd_class_of(c);
  const kocore::MethodTable& m = c->methods;
  const R& i = m.on_int();
  const R& f = m.on_float();
  t_method float_method = as_method(on_float);
  if (i.fn == f.fn && i.kind == f.kind && f.kind == R::Float) float_method = as_method(float_to_double);
  if (i.fn == f.fn && i.kind == f.kind && f.kind == R::Long) float_method = as_method(float_to_long);
  class_addfloat(pd, float_method);
  class_addbang(pd, m.on_bang().kind == R::Bang ? as_method(bang_to_handler) : as_method(on_bang));
  class_addlist(pd, m.on_list().kind == R::List ? as_method(list_to_handler) : as_method(on_anything));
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
  kocore::note_freed(x);
  kocore::adapter::deferred_queue().drop(x);
  // Its free routine may still send on its outlets, which Pd frees after this.
  if (x->o_class->free_fn) reinterpret_cast<kosdk::free_fn>(x->o_class->free_fn)(x);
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
  // The general methods until fit_methods knows the handlers.
  class_addbang(pd, reinterpret_cast<t_method>(on_bang));
  class_addfloat(pd, reinterpret_cast<t_method>(on_float));
  class_addsymbol(pd, reinterpret_cast<t_method>(on_symbol));
  class_addpointer(pd, reinterpret_cast<t_method>(on_pointer));
  class_addlist(pd, reinterpret_cast<t_method>(on_anything));
  class_addanything(pd, reinterpret_cast<t_method>(on_anything));
  c->host = pd;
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
