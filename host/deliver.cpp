// How a message travels: out of an outlet, along its cords in the order they were made,
// into an inlet and on to the handler, depth first, before the outlet call returns.
//
// Every delivery spends one unit of the budget that the message from outside was given
// and starts only from a frame above the thread's stack limit; either limit stops all the
// rest of that message's work with one error line. A lone number or a bang takes the
// handler its class resolved when it bound it. When an outlet has one cord, the handler
// is the outlet call's last act and compiles to a jump, so a chain of objects that send
// as their last act piles up no frames at all.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "core/rules.h"
#include "host/message.h"

namespace kohost {

// ---------------------------------------------------------------------------
// The stack limit

#if !KO_COUNTED_NESTING
namespace {

// Room kept below the limit for the handler that runs last and for the error line.
constexpr std::size_t kMinMargin = 32 * 1024;
constexpr std::size_t kMaxMargin = 256 * 1024;
// On a stack that is not the thread's own (a fiber), nesting is allowed this far down.
constexpr std::size_t kUnknownStackRoom = 32 * 1024;

}  // namespace
#endif

constinit thread_local ThreadStack thread_stack __attribute__((tls_model("initial-exec"))){nullptr, nullptr, nullptr};

#if KO_COUNTED_NESTING
// Every count is on the one counted stack, whose limit is the deepest nesting allowed.
const char* read_stack_limit(const char*) {
  ThreadStack& t = thread_stack;
  t.low = reinterpret_cast<const char*>(1);
  t.high = reinterpret_cast<const char*>(kCountedTop);
  t.limit = reinterpret_cast<const char*>(kCountedTop - kMaxNesting);
  return t.limit;
}
#else
const char* read_stack_limit(const char* sp) {
  ThreadStack& t = thread_stack;
  if (!t.high) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
        t.low = static_cast<const char*>(addr);
        t.high = t.low + size;
        t.limit = t.low + std::clamp(size / 4, kMinMargin, kMaxMargin);
      }
      pthread_attr_destroy(&attr);
    }
    if (!t.high) t.low = t.high = reinterpret_cast<const char*>(1);  // not asked again
  }
  if (sp > t.low && sp <= t.high) return t.limit;
  // A stack the thread did not start on, or bounds the system would not tell.
  const auto room = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(sp));
  return room > kUnknownStackRoom ? sp - kUnknownStackRoom : nullptr;
}
#endif

std::int64_t current_budget() { return message.active ? message.active->delivery_budget() : Patch::kDefaultDeliveryBudget; }

// The model again on the definition: without it this file would reach them through
// __tls_get_addr, a call on every delivery.
constinit thread_local MessageState message __attribute__((tls_model("initial-exec")));
std::atomic<int> observers{0};

namespace {

// A delivery under way, where nesting is counted (KO_COUNTED_NESTING); nothing elsewhere.
struct Level {
#if KO_COUNTED_NESTING
  Level() { ++message.nesting; }
  ~Level() { --message.nesting; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
#endif
};

// ---------------------------------------------------------------------------
// Error lines

// A delivery found the budget spent (message.left below 0) or the stack pointer sp below the
// limit. The first time in a message: one error line, and every later delivery comes here
// too and drops silently. Also reached by the first delivery of a message whose stack
// limit was still to be read: false when that delivery may go on after all.
[[gnu::noinline]] bool refused(const kosdk::Object* to, const kosdk::Symbol* sel, const char* sp) {
  if (message.stack_limit == kLimitUnread) {
    message.stack_limit = read_stack_limit(sp);
    if (message.left >= 0 && sp >= message.stack_limit) return false;
  }
  const bool out_of_stack = sp < message.stack_limit;
  const bool said = message.left <= kStopped;
  message.left = kStopped;
  if (said) return true;
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s, message \"%s\" dropped", to->o_class->name.c_str(),
                out_of_stack ? "stack overflow" : "delivery budget exhausted", sel->s_name);
  console_line(true, line);
  return true;
}

// Spends one delivery; false when the budget or the stack is spent.
inline bool admit(const kosdk::Object* to, const kosdk::Symbol* sel) {
  const char* sp = stack_pointer();
  if (--message.left < 0 || sp < message.stack_limit) [[unlikely]]
    return !refused(to, sel, sp);
  return true;
}

// ---------------------------------------------------------------------------
// The four shapes a message leaves an outlet in

// Passed by value: the hot path takes the address of no local, so the handler call can be
// its last act. Each knows its selector, how it reaches a left inlet, and its atoms for
// everything else (other inlets, observers), which are built out of line.
struct BangMessage {
  kosdk::Symbol* selector() const { return kocore::selectors().bang; }
  void to_left(kosdk::Object* x) const { kocore::handle_bang(x); }
  template <class F>
  void with_atoms(F&& f) const {
    f(0, static_cast<const kosdk::Atom*>(nullptr));
  }
};

// A lone int (T = std::int32_t) or float (T = float).
template <class T>
struct NumberMessage {
  static constexpr bool kFloat = std::is_same_v<T, float>;
  T v;
  kosdk::Symbol* selector() const { return kFloat ? kocore::selectors().float_ : kocore::selectors().int_; }
  void to_left(kosdk::Object* x) const {
    if constexpr (kFloat)
      kocore::handle_float(x, v);
    else
      kocore::handle_int(x, v);
  }
  template <class F>
  void with_atoms(F&& f) const {
    kosdk::Atom a;
    if constexpr (kFloat)
      a = kosdk::float_atom(v);
    else
      a = kosdk::long_atom(v);
    f(1, &a);
  }
};
using IntMessage = NumberMessage<std::int32_t>;
using FloatMessage = NumberMessage<float>;

struct AtomsMessage {
  kosdk::Symbol* sel;
  int argc;
  const kosdk::Atom* argv;
  kosdk::Symbol* selector() const { return sel; }
  void to_left(kosdk::Object* x) const { kocore::handle(x, 0, sel, argc, argv); }
  template <class F>
  void with_atoms(F&& f) const {
    f(argc, argv);
  }
};

// ---------------------------------------------------------------------------
// Along the cords

template <class M>
[[gnu::noinline]] void to_inlet(const M m, kosdk::Object* x, int inlet) {
  m.with_atoms([&](int argc, const kosdk::Atom* argv) {
    kocore::handle(x, inlet, m.selector(), argc, argv);
  });
}

template <class M>
inline void deliver_admitted(const kosdk::Cord c, const M m) {
  [[maybe_unused]] const Level level;
  if (c.inlet == 0) [[likely]]
    return m.to_left(c.to);
  return to_inlet(m, c.to, c.inlet);
}

template <class M>
[[gnu::noinline]] void deliver_cord_slowly(const kosdk::Cord c, const M m, const char* sp) {
  if (refused(c.to, m.selector(), sp)) return;
  return deliver_admitted(c, m);
}

template <class M>
inline void deliver_cord(const kosdk::Cord c, const M m) {
  if (!c.to) return;  // cut while this message was under way
  const char* sp = stack_pointer();
  if (--message.left < 0 || sp < message.stack_limit) [[unlikely]]
    return deliver_cord_slowly(c, m, sp);
  return deliver_admitted(c, m);
}

template <class M>
[[gnu::noinline]] void emit_loop(kosdk::Outlet* o, const M m) {
  // A handler may make or cut cords on this outlet: index, not iterators, and cut cords
  // stay in place (marked) until the message ends.
  for (std::size_t i = 0; i < o->cords.size(); ++i) deliver_cord(o->cords[i], m);
}

// One cord, the common case, needs no loop and no saved registers.
template <class M>
inline void emit_cords(kosdk::Outlet* o, const M m) {
  const kosdk::Cord only = o->only;
  if (only.to) [[likely]]
    return deliver_cord(only, m);
  if (o->cords.empty()) return;
  return emit_loop(o, m);
}

template <class M>
void emit_watched(kosdk::Outlet* o, const M m);

// Sent from outside any message (an embedding program calling an outlet): this emission
// is a message of its own, of the sender's patch.
template <class M>
[[gnu::noinline]] void emit_unscoped(kosdk::Outlet* o, const M m) {
  Patch* p = o->owner->o_host->patch;
  ActivePatch active(p ? p : message.active);
  Entry entry(current_budget());
  emit_watched(o, m);
}

// The observers see the emission before any cord does; a freed object's emissions are
// neither seen nor delivered.
template <class M>
[[gnu::noinline]] void emit_watched(kosdk::Outlet* o, const M m) {
  if (message.depth == 0) return emit_unscoped(o, m);
  kosdk::Object* from = o->owner;
  if (from->o_host->freed) return;
  if (Patch* p = from->o_host->patch)
    m.with_atoms([&](int argc, const kosdk::Atom* argv) {
      PatchInternals::notify_emit(*p, from, o->index, m.selector(), argc, argv);
    });
  return emit_cords(o, m);
}

template <class M>
inline void emit(kosdk::Outlet* o, const M m) {
  if (!o) return;
  if (message.watch) [[unlikely]]
    return emit_watched(o, m);
  return emit_cords(o, m);
}

// ---------------------------------------------------------------------------
// From outside

[[gnu::noinline]] void deliver_unscoped(kosdk::Object* to, int inlet, kosdk::Symbol* sel, int argc,
                                        const kosdk::Atom* argv) {
  Patch* p = to && !to->o_host->freed ? to->o_host->patch : nullptr;
  ActivePatch active(p ? p : message.active);
  Entry entry(current_budget());
  deliver(to, inlet, sel, argc, argv);
}

// Within a message. Handlers are C functions to the host: nothing is thrown through.
inline void deliver_in_message(kosdk::Object* to, int inlet, kosdk::Symbol* sel, int argc,
                               const kosdk::Atom* argv) noexcept {
  if (!to || to->o_host->freed) return;
  if (!admit(to, sel)) return;
  if (inlet < 0 || inlet >= to->o_host->inlets) {
    kosdk::error("%s: no inlet %d", to->o_class->name.c_str(), inlet);
    return;
  }
  [[maybe_unused]] const Level level;
  kocore::handle(to, inlet, sel, argc, argv);
}

[[gnu::noinline]] void deliver_float_slowly(kosdk::Object* x, float v, const char* sp) noexcept {
  if (!refused(x, kocore::selectors().float_, sp)) FloatMessage{v}.to_left(x);
}

// A lone float to a left inlet with no message under way: the commonest message from
// outside, its bookkeeping written out around the one call and nothing kept across it but
// the patch that was at work. The budget is at least 1, so the first delivery needs only
// the stack checked.
[[gnu::noinline]] void send_float_from_outside(Patch* p, std::int64_t budget, kosdk::Object* x, float v) noexcept {
  Patch* const outer = message.active;
  message.active = p;
  message.depth = 1;
  Entry::open(budget - 1);
  const char* sp = stack_pointer();
  {
    [[maybe_unused]] const Level level;
    if (sp < message.stack_limit) [[unlikely]]
      deliver_float_slowly(x, v, sp);
    else
      FloatMessage{v}.to_left(x);
  }
  message.depth = 0;
  Entry::close();
  message.active = outer;
}

}  // namespace

void deliver(kosdk::Object* to, int inlet, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) {
  if (message.depth == 0) [[unlikely]]
    return deliver_unscoped(to, inlet, sel, argc, argv);
  deliver_in_message(to, inlet, sel, argc, argv);
}

namespace {

// Any other message, or one within a message: the general way, which also makes the patch
// the one at work while the message runs.
[[gnu::noinline]] void send_generally(Patch* p, kosdk::Object* x, int inlet, kosdk::Symbol* sel,
                                      const std::vector<kosdk::Atom>& args) noexcept {
  if (!x || !sel) return;
  ActivePatch active(p);
  Entry entry(PatchInternals::budget(*p));
  deliver_in_message(x, inlet, sel, static_cast<int>(args.size()), args.data());
}

}  // namespace

// Here rather than with the rest of Patch, so that the delivery's bookkeeping inlines.
void Patch::send(kosdk::Object* x, int inlet, kosdk::Symbol* sel, const std::vector<kosdk::Atom>& args) {
  // (With no message under way no record waits to be released, so x is not a freed one.)
  if (x && message.depth == 0 && inlet == 0 && args.size() == 1 && sel == kocore::selectors().float_ &&
      args[0].a_type == kosdk::A_FLOAT) [[likely]]
    return send_float_from_outside(this, budget_, x, args[0].a_w.w_float);
  return send_generally(this, x, inlet, sel, args);
}

}  // namespace kohost

namespace kosdk {

void outlet_list(Outlet* o, Symbol* /*s*/, short argc, const Atom* argv) {
  kohost::emit(o, kohost::AtomsMessage{kocore::selectors().list, argc > 0 && argv ? argc : 0, argv});
}

void outlet_anything(Outlet* o, Symbol* s, short argc, const Atom* argv) {
  kohost::emit(o, kohost::AtomsMessage{s ? s : kocore::selectors().list, argc > 0 && argv ? argc : 0, argv});
}

// A float travels as a 32-bit float, like a float atom.
void outlet_float(Outlet* o, double f) { kohost::emit(o, kohost::FloatMessage{static_cast<float>(f)}); }

void outlet_int(Outlet* o, std::int32_t n) { kohost::emit(o, kohost::IntMessage{n}); }

void outlet_bang(Outlet* o) { kohost::emit(o, kohost::BangMessage{}); }

}  // namespace kosdk
