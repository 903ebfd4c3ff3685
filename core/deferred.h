// Low-priority calls: one waiting call per object and method, a newer call replacing the
// arguments of one still waiting. A host runs the queue a turn at a time; calls queued
// during a turn wait for the next one, so a call that defers itself cannot keep the queue
// busy for ever, and an object freed during a turn loses the rest of its calls.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "sdk/host_api.h"

namespace kocore {

struct DeferredCall {
  kosdk::Object* x;  // null once its object is gone
  kosdk::method fn;
  kosdk::Symbol* sel;
  std::vector<kosdk::Atom> args;

  void run() const {
    reinterpret_cast<kosdk::gimme_fn>(fn)(x, sel, static_cast<std::int32_t>(args.size()), args.data());
  }
};

class DeferredQueue {
 public:
  // False when there is nothing to queue or the call replaced one still waiting.
  bool add(kosdk::Object* x, kosdk::method fn, kosdk::Symbol* sel, short argc, const kosdk::Atom* argv);
  // The object's calls go, those waiting and those left in the turn under way.
  void drop(kosdk::Object* x);
  std::size_t size() const { return waiting_.size(); }

  // Runs the calls waiting now, each through around(call), which runs call.run() with
  // whatever the host keeps around a message. Gives how many ran.
  template <class Around>
  int run_turn(Around&& around) {
    if (waiting_.empty()) return 0;
    std::vector<DeferredCall> turn;
    turn.swap(waiting_);
    running_.push_back(&turn);
    int ran = 0;
    for (const DeferredCall& d : turn) {
      if (!d.x) continue;
      around(d);
      ++ran;
    }
    running_.pop_back();
    return ran;
  }

 private:
  std::vector<DeferredCall> waiting_;
  std::vector<std::vector<DeferredCall>*> running_;  // the turns under way, innermost last
};

}  // namespace kocore
