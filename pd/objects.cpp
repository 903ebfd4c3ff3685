// Instances and their outlets, and atoms across the border.
#include <algorithm>

#include "core/adapter.h"
#include "core/selectors.h"
#include "pd/pd_host.h"

namespace kopd {

void atom_from_pd(const t_atom& a, kosdk::Atom& out) {
  switch (a.a_type) {
    case A_FLOAT: {
      std::int32_t n;
      out = whole_long(a.a_w.w_float, n) ? kocore::long_atom(n) : kocore::float_atom(a.a_w.w_float);
      return;
    }
    case A_SYMBOL:
      out = kocore::sym_atom(sym(a.a_w.w_symbol));
      return;
    default:
      // A pointer or anything else Pd may carry: a symbol naming it, which every
      // object already takes as "not a number".
      out = kocore::sym_atom(sym(a.a_type == A_POINTER ? &s_pointer : &s_));
      return;
  }
}

void atom_to_pd(const kosdk::Atom& a, t_atom& out) {
  switch (a.a_type) {
    case kosdk::A_LONG:
      SETFLOAT(&out, static_cast<t_float>(a.a_w.w_long));
      return;
    case kosdk::A_FLOAT:
      SETFLOAT(&out, a.a_w.w_float);
      return;
    case kosdk::A_SYM:
      SETSYMBOL(&out, a.a_w.w_sym ? pd_sym(a.a_w.w_sym) : &s_);
      return;
    default:
      SETSYMBOL(&out, &s_);
      return;
  }
}

}  // namespace kopd

namespace kocore::adapter {

kosdk::Object* new_record(kosdk::Class* cls) {
  if (!cls->host) return nullptr;
  auto* ob = reinterpret_cast<t_object*>(pd_new(kopd::pd_class_of(cls)));
  if (!ob) return nullptr;
  auto* in = new kosdk::Instance;
  reinterpret_cast<kopd::Header*>(ob)->inst = in;
  kosdk::Object* x = kopd::record_of(ob);
  x->o_class = cls;
  x->o_host = in;
  return x;
}

std::vector<kosdk::Outlet*>& outlets_of(kosdk::Object* x) { return x->o_host->outlets; }
int& inlets_of(kosdk::Object* x) { return x->o_host->inlets; }
kosdk::Outlet* new_outlet(kosdk::Object*) { return new kosdk::Outlet; }
// Pd numbers them itself when it makes them, left to right (pd/classes.cpp).
void outlet_numbered(kosdk::Outlet*, int) {}

}  // namespace kocore::adapter

namespace kosdk {

void freeobject(Object* x) {
  if (x) pd_free(&kopd::object_of(x)->ob_pd);
}

void outlet_list(Outlet* o, Symbol* /*s*/, short argc, const Atom* argv) {
  if (!o || !o->pd) return;
  kopd::AtomsToPd atoms(argc, argv);
  ::outlet_list(o->pd, &s_list, atoms.count(), atoms.data());
}

void outlet_anything(Outlet* o, Symbol* s, short argc, const Atom* argv) {
  if (!o || !o->pd) return;
  kopd::AtomsToPd atoms(argc, argv);
  t_symbol* sel = s ? kopd::pd_sym(s) : &s_list;
  // Pd has no int message: an int goes as a float.
  if (sel == kopd::pd_sym(kocore::selectors().int_)) sel = &s_float;
  if (sel == &s_list)
    ::outlet_list(o->pd, &s_list, atoms.count(), atoms.data());
  else
    ::outlet_anything(o->pd, sel, atoms.count(), atoms.data());
}

// A long leaves as a Pd float, exact up to 2^24.
void outlet_int(Outlet* o, std::int32_t n) {
  if (o && o->pd) ::outlet_float(o->pd, static_cast<t_float>(n));
}

void outlet_float(Outlet* o, double f) {
  if (o && o->pd) ::outlet_float(o->pd, static_cast<t_float>(f));
}

void outlet_bang(Outlet* o) {
  if (o && o->pd) ::outlet_bang(o->pd);
}

}  // namespace kosdk
