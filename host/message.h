// What kohost keeps of the message under way, per thread: the plain-C API has no context
// argument, so each thread's deliveries read their budget, stack limit and nesting here.
// One patch per thread works: nothing of a message is shared between threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "host/patch.h"
#include "host/records.h"

#define KO_HIDDEN __attribute__((visibility("hidden")))

namespace kohost {

// `left` at or below kStopped: the message ran out of budget or stack and said so.
inline constexpr std::int64_t kStopped = INT64_MIN / 2;

// WebAssembly runs on the engine's own call stack, which the program can neither see nor
// measure (the stack it sees holds only locals whose address is taken), and the engine
// gives up long before that stack would. There nesting is counted instead, a level a
// delivery. Node 20 and Chromium survive 1485 (a ring of two ko-threepoint) to 3057 (a
// ko-stepdiff into itself) levels of cold code; 400 leaves room for heavier handlers, and
// its deepest list path takes 0.7 MB of the 5 MB the module's own stack has.
#if defined(__EMSCRIPTEN__)
#define KO_COUNTED_NESTING 1
inline constexpr int kMaxNesting = 400;
#else
#define KO_COUNTED_NESTING 0
#endif

struct MessageState {
  std::int64_t left = 0;              // deliveries the message from outside may still make
  const char* stack_limit = nullptr;  // no delivery starts from a frame below this
  int depth = 0;                      // messages under way, nested
  bool watch = true;                  // depth == 0 or a patch observes: emissions take the slow path
  bool cleanup = false;               // records or cords wait for the message to end
  Patch* active = nullptr;            // console lines and new objects go here
#if KO_COUNTED_NESTING
  int nesting = 0;                    // deliveries under way, nested
#endif
};
extern thread_local constinit MessageState message KO_HIDDEN __attribute__((tls_model("initial-exec")));

// Patches that watch emissions, in every thread.
extern std::atomic<int> observers KO_HIDDEN;

inline void update_watch() { message.watch = message.depth == 0 || observers.load(std::memory_order_relaxed) > 0; }

// Releases the records freed and sweeps the cords cut while the message was under way.
void release_pending() KO_HIDDEN;

#if KO_COUNTED_NESTING
// The count seen as a stack pointer: a byte a level, down from this top.
inline constexpr std::uintptr_t kCountedTop = std::uintptr_t{1} << 30;
#endif

// The stack pointer; reading it needs no frame of its own.
inline const char* stack_pointer() {
#if defined(__x86_64__)
  const char* sp;
  asm("mov %%rsp, %0" : "=r"(sp));
  return sp;
#elif KO_COUNTED_NESTING
  return reinterpret_cast<const char*>(kCountedTop - static_cast<std::uintptr_t>(message.nesting));
#else
  return static_cast<const char*>(__builtin_frame_address(0));
#endif
}

// The stack of this thread, read once: its bounds and the limit deliveries keep above.
struct ThreadStack {
  const char* low;
  const char* high;
  const char* limit;
};
extern thread_local constinit ThreadStack thread_stack KO_HIDDEN __attribute__((tls_model("initial-exec")));

// A limit no frame is above: the first delivery of the message then finds the real one
// (read_stack_limit), so opening a message never calls out.
inline const char* const kLimitUnread = reinterpret_cast<const char*>(~std::uintptr_t{0});
const char* read_stack_limit(const char* sp) KO_HIDDEN;

inline const char* stack_limit_here() {
  const char* sp = stack_pointer();
  return sp > thread_stack.low && sp <= thread_stack.high ? thread_stack.limit : kLimitUnread;
}

// The work of one message that enters the patch from outside (a script line, a deferred
// call, a creation, a draw). The outermost one grants the delivery budget and takes the
// thread's stack limit; when it ends, what was freed or cut meanwhile is released.
class Entry {
 public:
  explicit Entry(std::int64_t budget) {
    if (message.depth++ == 0) open(budget);
  }
  ~Entry() {
    if (--message.depth == 0) close();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // The outermost message's bookkeeping, for a caller that knows none is under way
  // (message.depth already counted).
  static void open(std::int64_t budget) {
    message.left = budget;
    message.stack_limit = stack_limit_here();
    message.watch = observers.load(std::memory_order_relaxed) > 0;
  }
  static void close() {
    message.left = 0;
    message.watch = true;
    if (message.cleanup) release_pending();
  }
};

// Makes a patch the one that receives console lines and new objects while it works.
class ActivePatch {
 public:
  explicit ActivePatch(Patch* p) : saved_(message.active) { message.active = p; }
  ~ActivePatch() { message.active = saved_; }
  ActivePatch(const ActivePatch&) = delete;
  ActivePatch& operator=(const ActivePatch&) = delete;

 private:
  Patch* saved_;
};

// The budget of the patch at work, or the default.
std::int64_t current_budget() KO_HIDDEN;

// Delivers a message to an inlet of an object, by the message rules, within the budget and
// the stack limit of the message under way.
void deliver(kosdk::Object* to, int inlet, kosdk::Symbol* sel, int argc, const kosdk::Atom* argv) KO_HIDDEN;

// Console lines, to the patch at work on this thread, else standard error.
void console_line(bool is_error, std::string_view text);

// Cuts cord i of an outlet: at once when no message is under way, else it is marked and
// swept when the message ends.
void cut_cord(kosdk::Outlet* o, std::size_t i) KO_HIDDEN;

// What the host's files call on a Patch that its users do not.
class PatchInternals {
 public:
  static void notify_emit(Patch& p, kosdk::Object* from, int outlet, kosdk::Symbol* sel, int argc,
                          const kosdk::Atom* argv) {
    if (p.emit_fn_) p.emit_fn_(p.emit_ctx_, Emission{from, outlet, sel, argc, argv});
  }
  static void notify_console(Patch& p, bool is_error, std::string_view text) {
    if (p.console_fn_) p.console_fn_(p.console_ctx_, is_error, text);
  }
  static void forget(Patch& p, kosdk::Object* x) { p.forget(x); }
  static void adopt(Patch& p, kosdk::Object* x) { p.adopt(x); }
  static std::int64_t budget(const Patch& p) { return p.budget_; }
};

}  // namespace kohost
