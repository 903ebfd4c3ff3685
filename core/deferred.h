// Low-priority calls: one waiting call per object and method, a newer call replacing the
// arguments of one still waiting. A host runs the queue a turn at a time; calls queued
// during a turn wait for the next one, so a call that defers itself cannot keep the queue
// busy for ever, and an object freed during a turn loses the rest of its calls.
#pragma once

#include <algorithm>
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
    return run_turn([](const DeferredCall&) { return true; }, around);
  }
  // The same for the calls waiting now that mine(call) picks; the others keep waiting, in
  // their order.
  template <class Mine, class Around>
  int run_turn(Mine&& mine, Around&& around) {
    if (waiting_.empty()) return 0;
    std::vector<DeferredCall> turn;
    if (std::all_of(waiting_.begin(), waiting_.end(), mine)) {
      turn.swap(waiting_);
    } else {
      std::size_t kept = 0;
      for (DeferredCall& d : waiting_) {
        if (mine(d))
          turn.push_back(std::move(d));
        else
          waiting_[kept++] = std::move(d);
      }
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(kept), waiting_.end());
    }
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
  // How many of the calls waiting mine(call) picks.
  template <class Mine>
  std::size_t count(Mine&& mine) const {
    return static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(), mine));
  }

 private:
  std::vector<DeferredCall> waiting_;
  std::vector<std::vector<DeferredCall>*> running_;  // the turns under way, innermost last
};

}  // namespace kocore
