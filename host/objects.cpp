// Instances, their outlets and inlets, and their end. An object freed while a message
// is under way is cut off at once (nothing reaches it any more) but its record stays
// until the message ends, because a handler or an outlet loop up the stack may still
// hold it; cords cut meanwhile are marked and swept then, so no loop loses its place.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "core/adapter.h"
#include "core/classes.h"
#include "host/message.h"

namespace kohost {

namespace {

// What this thread's message freed or cut, released when it ends.
thread_local std::vector<kosdk::Object*> freed_records;
thread_local std::vector<kosdk::Outlet*> outlets_with_cuts;

void release(kosdk::Object* x) {
  kosdk::Instance* in = x->o_host;
  for (kosdk::Outlet* o : in->outlets)
    if (!in->owns(o)) delete o;
  in->~Instance();
  std::free(x);
}

void sweep(kosdk::Outlet* o) {
  auto& cords = o->cords;
  cords.erase(std::remove_if(cords.begin(), cords.end(), [](const kosdk::Cord& c) { return !c.to; }), cords.end());
  o->has_cut = false;
  o->changed();
}

}  // namespace

// Cuts one cord: at once when no message is under way, else marked for the sweep.
void cut_cord(kosdk::Outlet* o, std::size_t i) {
  if (message.depth == 0) {
    o->cords.erase(o->cords.begin() + static_cast<std::ptrdiff_t>(i));
    o->changed();
    return;
  }
  o->cords[i].to = nullptr;
  o->changed();
  if (!o->has_cut) {
    o->has_cut = true;
    outlets_with_cuts.push_back(o);
    message.cleanup = true;
  }
}

void release_pending() {
  // Sweeping first: the outlets of freed records are among those swept.
  for (kosdk::Outlet* o : outlets_with_cuts) sweep(o);
  outlets_with_cuts.clear();
  for (kosdk::Object* x : freed_records) release(x);
  freed_records.clear();
  message.cleanup = false;
}

}  // namespace kohost

namespace kosdk {

Object* newobject(Class* cls) {
  if (!cls) return nullptr;
  const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(cls->size), sizeof(Object));
  // One block: the record, zeroed, and after it the host's part.
  const std::size_t at = (size + alignof(Instance) - 1) / alignof(Instance) * alignof(Instance);
  void* block = std::calloc(1, at + sizeof(Instance));
  if (!block) return nullptr;
  auto* x = static_cast<Object*>(block);
  x->o_class = cls;
  x->o_host = new (static_cast<char*>(block) + at) Instance;
  x->o_host->patch = kohost::message.active;
  if (x->o_host->patch) kohost::PatchInternals::adopt(*x->o_host->patch, x);
  kocore::note_made(x);
  return x;
}

void freeobject(Object* x) {
  if (!x || x->o_host->freed) return;
  Instance* in = x->o_host;
  in->freed = true;
  // Nothing reaches it from here on.
  for (Outlet* src : in->incoming) {
    for (std::size_t i = src->cords.size(); i-- > 0;)
      if (src->cords[i].to == x) kohost::cut_cord(src, i);
  }
  in->incoming.clear();
  kocore::adapter::deferred_queue().drop(x);
  kocore::note_freed(x);
  // Its free routine may still send on its own cords.
  if (x->o_class->free_fn) reinterpret_cast<free_fn>(x->o_class->free_fn)(x);
  if (in->patch) kohost::PatchInternals::forget(*in->patch, x);
  for (Outlet* o : in->outlets) {
    for (std::size_t i = o->cords.size(); i-- > 0;) {
      Object* to = o->cords[i].to;
      if (!to) continue;
      auto& inc = to->o_host->incoming;
      if (auto it = std::find(inc.begin(), inc.end(), o); it != inc.end()) inc.erase(it);
      kohost::cut_cord(o, i);
    }
  }
  if (kohost::message.depth == 0) {
    kohost::release(x);
  } else {
    kohost::freed_records.push_back(x);
    kohost::message.cleanup = true;
  }
}

Outlet* outlet_new(Object* x, const char* /*type*/) {
  if (!x) return nullptr;
  Instance* in = x->o_host;
  auto& outs = in->outlets;
  Outlet* o = in->inline_used < Instance::kInlineOutlets ? &in->inline_outlets[in->inline_used++] : new Outlet;
  o->owner = x;
  outs.insert(outs.begin(), o);
  for (std::size_t i = 0; i < outs.size(); ++i) outs[i]->index = static_cast<int>(i);
  return o;
}

Outlet* listout(Object* x) { return outlet_new(x, "list"); }
Outlet* floatout(Object* x) { return outlet_new(x, "float"); }
Outlet* bangout(Object* x) { return outlet_new(x, "bang"); }

void intin(Object* x, short inlet) {
  if (x && inlet >= 1 && inlet + 1 > x->o_host->inlets) x->o_host->inlets = inlet + 1;
}

}  // namespace kosdk
