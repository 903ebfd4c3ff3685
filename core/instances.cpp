#include "core/instances.h"

#include "core/adapter.h"
#include "core/classes.h"

namespace kocore {

void end_instance(kosdk::Object* x) {
  adapter::deferred_queue().drop(x);
  note_freed(x);
  if (x->o_class->free_fn) reinterpret_cast<kosdk::free_fn>(x->o_class->free_fn)(x);
}

}  // namespace kocore

namespace kosdk {

Object* newobject(Class* cls) {
  if (!cls) return nullptr;
  Object* x = kocore::adapter::new_record(cls);
  if (x) kocore::note_made(x);
  return x;
}

// Outlets are made right to left: the last one made is outlet 0, and each new one pushes
// those made before it one place right.
Outlet* outlet_new(Object* x, const char* /*type*/) {
  if (!x || !x->o_host) return nullptr;
  Outlet* o = kocore::adapter::new_outlet(x);
  if (!o) return nullptr;
  std::vector<Outlet*>& outs = kocore::adapter::outlets_of(x);
  outs.insert(outs.begin(), o);
  for (std::size_t i = 0; i < outs.size(); ++i) kocore::adapter::outlet_numbered(outs[i], static_cast<int>(i));
  return o;
}

Outlet* listout(Object* x) { return outlet_new(x, "list"); }
Outlet* floatout(Object* x) { return outlet_new(x, "float"); }
Outlet* bangout(Object* x) { return outlet_new(x, "bang"); }

void intin(Object* x, short inlet) {
  if (!x || !x->o_host || inlet < 1) return;
  int& inlets = kocore::adapter::inlets_of(x);
  if (inlet + 1 > inlets) inlets = inlet + 1;
}

}  // namespace kosdk
