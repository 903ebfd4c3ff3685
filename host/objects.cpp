// Instances, their outlets and inlets, and their end. An object freed while a message
// is under way is cut off at once (nothing reaches it any more) but its record stays
// until the message ends, because a handler or an outlet loop up the stack may still
// hold it; cords cut meanwhile are marked and swept then, so no loop loses its place.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "core/adapter.h"
#include "core/instances.h"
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

namespace kocore::adapter {

kosdk::Object* new_record(kosdk::Class* cls) {
  const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(cls->size), sizeof(kosdk::Object));
  // One block: the record, zeroed, and after it the host's part.
  const std::size_t at = (size + alignof(kosdk::Instance) - 1) / alignof(kosdk::Instance) * alignof(kosdk::Instance);
  void* block = std::calloc(1, at + sizeof(kosdk::Instance));
  if (!block) return nullptr;
  auto* x = static_cast<kosdk::Object*>(block);
  x->o_class = cls;
  x->o_host = new (static_cast<char*>(block) + at) kosdk::Instance;
  x->o_host->patch = kohost::message.active;
  if (x->o_host->patch) kohost::PatchInternals::adopt(*x->o_host->patch, x);
  return x;
}

std::vector<kosdk::Outlet*>& outlets_of(kosdk::Object* x) { return x->o_host->outlets; }
int& inlets_of(kosdk::Object* x) { return x->o_host->inlets; }

kosdk::Outlet* new_outlet(kosdk::Object* x) {
  kosdk::Instance* in = x->o_host;
  kosdk::Outlet* o = in->inline_used < kosdk::Instance::kInlineOutlets ? &in->inline_outlets[in->inline_used++]
                                                                       : new kosdk::Outlet;
  o->owner = x;
  return o;
}

void outlet_numbered(kosdk::Outlet* o, int index) { o->index = index; }

}  // namespace kocore::adapter

namespace kosdk {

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
  // Its free routine may still send on its own cords.
  kocore::end_instance(x);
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

}  // namespace kosdk
