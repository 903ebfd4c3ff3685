/*
 * Keeps a set of named objects together with their plug-in search directories, an optional
 * emission observer and a delivery budget. Work that enters from outside runs under an ActivePatch
 * and an Entry. That way, records made meanwhile join this patch, and anything freed during the
 * work is released when the outermost message ends. create names the new record through
 * pending_id_, which adopt hands to the first record made in this patch. The destructor frees
 * every named object that remains.
 */
#include "host/patch.h"

#include <algorithm>
#include <cstdlib>

#include "core/classes.h"
#include "core/plugin_file.h"
#include "core/selectors.h"
#include "host/message.h"

namespace kohost {

void register_class(const std::string& name, int (*main_fn)()) { kocore::register_linked(name, main_fn); }

std::vector<std::string> class_names() { return kocore::class_names(); }

// Directories from KOHOST_PATH are appended after the ones given.
Patch::Patch(std::vector<std::string> plugin_dirs) : dirs_(std::move(plugin_dirs)) {
  for (auto& d : kocore::split_path(std::getenv("KOHOST_PATH"))) dirs_.push_back(d);
}

// Dropping the observer first lowers the observer count and stops emission reports during
// teardown. Each freeobject removes its object from by_id_ through forget, so the loop shrinks the
// map until it is empty.
Patch::~Patch() {
  on_emit(nullptr, nullptr);
  ActivePatch active(this);
  while (!by_id_.empty()) kosdk::freeobject(by_id_.begin()->second);
}

void Patch::on_emit(EmitFn fn, void* ctx) {
  // The count changes only when switching between null and a function: null to fn adds 1, fn to
  // another fn adds 0, fn to null subtracts 1.
  if (!emit_fn_ != !fn) observers.fetch_add(fn ? 1 : -1, std::memory_order_relaxed);
  emit_fn_ = fn;
  emit_ctx_ = ctx;
  update_watch();
}

std::vector<std::string> Patch::plugin_names() const { return kocore::plugin_names(dirs_); }

kosdk::Class* Patch::find_class(const std::string& name, std::string* why) {
  // Its plug-in's load banner goes to this patch.
  ActivePatch active(this);
  return kocore::load_class(dirs_, name, why);
}

kosdk::Object* Patch::create(const std::string& id, const std::string& cls_name, const std::vector<kosdk::Atom>& args,
                           std::string* why) {
  if (id.empty()) {
    if (why) *why = "an object needs a name";
    return nullptr;
  }
  if (by_id_.count(id)) {
    if (why) *why = "\"" + id + "\" exists already";
    return nullptr;
  }
  kosdk::Class* cls = find_class(cls_name, why);
  if (!cls) return nullptr;
  ActivePatch active(this);
  // When this is the outermost message, budget_ becomes its budget, and records freed during
  // creation are released when it ends.
  Entry entry(budget_);
  // The first record made in this patch during creation takes this id through adopt. It is cleared
  // afterwards in case no record was adopted.
  pending_id_ = id;
  kosdk::Object* x = kocore::create_instance(cls, kosdk::gensym(cls_name.c_str()), static_cast<int>(args.size()),
                                           args.data(), why);
  pending_id_.clear();
  if (!x) return nullptr;
  // A routine that made another record first: the one it gives back takes the name.
  if (find(id) != x) {
    forget(find(id));
    forget(x);
    by_id_[id] = x;
    x->o_host->id = id;
  }
  x->o_host->patch = this;
  return x;
}

kosdk::Object* Patch::find(std::string_view id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

const std::string& Patch::id_of(const kosdk::Object* x) const {
  // A static empty string, so the returned reference stays valid when x is null.
  static const std::string none;
  return x ? x->o_host->id : none;
}

void Patch::free(kosdk::Object* x) {
  if (!x) return;
  ActivePatch active(this);
  kosdk::freeobject(x);
}

void Patch::adopt(kosdk::Object* x) {
  // Outside create nothing is pending, so records made by objects at work stay unnamed.
  if (pending_id_.empty()) return;
  by_id_[pending_id_] = x;
  x->o_host->id = pending_id_;
  pending_id_.clear();
}

void Patch::forget(kosdk::Object* x) {
  if (!x || x->o_host->id.empty()) return;
  // The entry is erased only when it still points at x, so a name already passed to another record
  // stays with it.
  if (auto it = by_id_.find(x->o_host->id); it != by_id_.end() && it->second == x) by_id_.erase(it);
  x->o_host->id.clear();
}

void Patch::send_box(kosdk::Object* x, int inlet, const std::vector<kosdk::Atom>& atoms) {
  // A leading symbol becomes the selector and the remaining atoms its arguments. A lone number is
  // sent with the int or float selector, and anything else goes as a list: ["set", 3] sends set
  // with [3], [2.5] sends float, and [1, 2] sends list.
  if (!x || atoms.empty()) return;
  const kocore::Selectors& s = kocore::selectors();
  const kosdk::Atom& first = atoms[0];
  if (first.a_type == kosdk::A_SYM) {
    std::vector<kosdk::Atom> rest(atoms.begin() + 1, atoms.end());
    send(x, inlet, first.a_w.w_sym, rest);
  } else if (atoms.size() == 1) {
    send(x, inlet, first.a_type == kosdk::A_LONG ? s.int_ : s.float_, atoms);
  } else {
    send(x, inlet, s.list, atoms);
  }
}

// An existing identical cord returns true without adding a second one. Each cord added also adds
// one incoming entry on the receiver.
bool Patch::connect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet) {
  if (!from || !to || outlet < 0 || outlet >= outlets(from) || inlet < 0 || inlet >= inlets(to)) return false;
  if (from->o_host->freed || to->o_host->freed) return false;
  kosdk::Outlet* o = from->o_host->outlets[static_cast<std::size_t>(outlet)];
  for (const kosdk::Cord& c : o->cords)
    if (c.to == to && c.inlet == inlet) return true;
  o->cords.push_back({to, inlet});
  o->changed();
  to->o_host->incoming.push_back(o);
  return true;
}

// Removes only the first matching cord, along with one incoming entry for this outlet. While a
// message is under way, the cord is marked and later swept by cut_cord.
bool Patch::disconnect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet) {
  if (!from || !to || outlet < 0 || outlet >= outlets(from)) return false;
  kosdk::Outlet* o = from->o_host->outlets[static_cast<std::size_t>(outlet)];
  for (std::size_t i = 0; i < o->cords.size(); ++i) {
    if (o->cords[i].to == to && o->cords[i].inlet == inlet) {
      cut_cord(o, i);
      auto& inc = to->o_host->incoming;
      if (auto it = std::find(inc.begin(), inc.end(), o); it != inc.end()) inc.erase(it);
      return true;
    }
  }
  return false;
}

int Patch::outlets(const kosdk::Object* x) const { return x ? static_cast<int>(x->o_host->outlets.size()) : 0; }
int Patch::inlets(const kosdk::Object* x) const { return x ? x->o_host->inlets : 0; }

std::string Patch::assist(kosdk::Object* x, int kind, int index) {
  if (!x) return {};
  const kocore::Method* m = x->o_class->methods.find_any(kocore::selectors().assist);
  if (!m) return {};
  // The buffer starts zeroed, and its last byte is forced to zero after the call, so even a full
  // buffer converts as a terminated string.
  char text[kosdk::kTextBufferSize] = {};
  ActivePatch active(this);
  Entry entry(budget_);
  reinterpret_cast<kosdk::assist_fn>(m->fn)(x, nullptr, kind, index, text);
  text[kosdk::kTextBufferSize - 1] = '\0';
  return text;
}

// Runs the callback as a message entering this patch, with its budget and deferred release.
void Patch::within_call(void (*call)(void*), void* fn) {
  ActivePatch active(this);
  Entry entry(budget_);
  call(fn);
}

}  // namespace kohost
