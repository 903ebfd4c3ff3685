// The host as a C++ library: create objects by class name, send them messages, wire
// them together and watch every outlet and console line. kohost and the tests both
// drive objects through this.
//
// Threads: one patch per thread works. Each thread keeps its own message under way (its
// budget, stack limit, freed records and deferred calls), and the symbol table and class
// loading are safe under concurrent use. What is not safe: one patch, or one object, used
// by two threads at once; the objects that share a store between all their instances
// (ko-viewnav's sine table, ko-heightfield's grid, ko-springmesh's lattices) used on two
// threads at once; and the drawing layer (drawing objects, matrices, the OpenGL context,
// render and the GL trace), which one thread at a time may use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/atoms.h"
#include "sdk/host_api.h"

namespace kohost {

// One message leaving an outlet.
struct Emission {
  kosdk::Object* from;
  int outlet;
  kosdk::Symbol* selector;
  int argc;
  const kosdk::Atom* argv;
};

// A class linked into the program rather than loaded from a plug-in: its main is called
// as a plug-in's would be, with the given class name. Nothing happens when the name
// creates a class already.
void register_class(const std::string& name, int (*main_fn)());

// Every name a class answers to so far (the plug-ins loaded, their aliases and the
// linked-in classes), sorted.
std::vector<std::string> class_names();

// Runs the low-priority calls this thread's objects queued; returns how many ran. Each
// runs as a message from outside of its object's patch.
int run_deferred();
// The calls waiting on this thread.
std::size_t deferred_count();

class PatchInternals;

class Patch {
 public:
  using EmitFn = void (*)(void* ctx, const Emission& e);
  using ConsoleFn = void (*)(void* ctx, bool is_error, std::string_view text);

  // Each message that enters the patch from outside (a send, a deferred call, a creation,
  // a draw) may cause this many deliveries to inlets, itself included. Past it the rest
  // of that message's work is dropped with one error line naming the object and the
  // selector where it stopped. No honest patch comes near the default; a cord loop
  // that fans out reaches it in well under a second.
  static constexpr std::int64_t kDefaultDeliveryBudget = 1000000;

  // Plug-ins are looked for in the given folders, then in KOHOST_PATH.
  explicit Patch(std::vector<std::string> plugin_dirs = {});
  // Frees every object the patch holds.
  ~Patch();
  Patch(const Patch&) = delete;
  Patch& operator=(const Patch&) = delete;

  // Adds a folder to look in after those already known.
  void add_plugin_dir(std::string dir) { dirs_.push_back(std::move(dir)); }

  void on_emit(EmitFn fn, void* ctx);
  void on_console(ConsoleFn fn, void* ctx) { console_fn_ = fn, console_ctx_ = ctx; }

  // A budget below 1 is taken as 1.
  void set_delivery_budget(std::int64_t deliveries) { budget_ = deliveries < 1 ? 1 : deliveries; }
  std::int64_t delivery_budget() const { return budget_; }

  // Every class name with a plug-in file (NAME.so) in the patch's folders, sorted; none is
  // loaded by this.
  std::vector<std::string> plugin_names() const;

  // Finds a class, loading NAME.so on first use. Null, with a reason, when there is none.
  kosdk::Class* find_class(const std::string& name, std::string* why = nullptr);

  // Creates an object named id. Null, with a reason, when the id is empty or taken, the
  // class is unknown or the creation routine fails.
  kosdk::Object* create(const std::string& id, const std::string& cls, const std::vector<kosdk::Atom>& args,
                      std::string* why = nullptr);
  kosdk::Object* find(std::string_view id) const;
  // The id an object was created under ("" for one the patch did not name).
  const std::string& id_of(const kosdk::Object* x) const;
  // Safe during a message, from a handler or an observer: the object receives nothing
  // more and its record is released when the message ends.
  void free(kosdk::Object* x);

  // Sends selector and atoms to an inlet.
  void send(kosdk::Object* x, int inlet, kosdk::Symbol* sel, const std::vector<kosdk::Atom>& args);
  // Sends atoms the way a message box does: one number alone is an int or float, a list
  // that starts with a number is a list, a leading symbol is the selector.
  void send_box(kosdk::Object* x, int inlet, const std::vector<kosdk::Atom>& atoms);

  // Both are safe during a message: a cord made then receives what its outlet sends from
  // then on, a cord cut then receives nothing more.
  bool connect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet);
  bool disconnect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet);
  int outlets(const kosdk::Object* x) const;
  int inlets(const kosdk::Object* x) const;

  // The object's assist text for an inlet (kind 1) or outlet (kind 2); "" when none.
  std::string assist(kosdk::Object* x, int kind, int index);

  // As kohost::run_deferred().
  int run_deferred();

  // Runs fn() as a message from outside to this patch: the console lines it causes and the
  // objects it makes are this patch's, within its delivery budget. For a program that
  // calls object code directly.
  template <class F>
  void within(F&& fn) {
    within_call([](void* f) { (*static_cast<F*>(f))(); }, &fn);
  }

 private:
  friend class PatchInternals;
  void forget(kosdk::Object* x);
  // The first object made while create runs takes the id being created, so that what it
  // emits during creation already carries its name.
  void adopt(kosdk::Object* x);
  void within_call(void (*call)(void*), void* fn);

  std::vector<std::string> dirs_;
  std::map<std::string, kosdk::Object*, std::less<>> by_id_;
  EmitFn emit_fn_ = nullptr;
  void* emit_ctx_ = nullptr;
  ConsoleFn console_fn_ = nullptr;
  void* console_ctx_ = nullptr;
  std::string pending_id_;
  std::int64_t budget_ = kDefaultDeliveryBudget;
};

// Atoms for building messages.
using kocore::float_atom;
using kocore::long_atom;
using kocore::sym_atom;

}  // namespace kohost
