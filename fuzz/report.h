// How the fuzzer tells a finding: the object, the seed and message that replay it, what
// went wrong and the script of the sequence that caused it, on standard error and in a
// file. Covers slow messages (timed here), hangs (a watchdog thread) and crashes (the
// sanitizers' death callback, or the fatal signals in a plain build).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "fuzz/sequence.h"

namespace kofuzz {

// Where the run is, for a report written from anywhere.
struct Where {
  std::string object;
  std::uint64_t seed = 0;
  std::int64_t budget = 0;
  std::int64_t round = 0;
  std::int64_t message = 0;  // messages sent to the class so far, this one included
  bool at_message = false;   // the step is that message (else a step after it)
  const Sequence* sequence = nullptr;
};

class Reporter {
 public:
  // Files go to out_dir.
  explicit Reporter(std::string out_dir);
  ~Reporter();
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  Where& where() { return where_; }

  // Brackets one op: the watchdog reports an op that has not ended after hang_ms.
  void op_begins() {
    op_start_ns_.store(now_ns(), std::memory_order_relaxed);
    serial_.fetch_add(1, std::memory_order_release);
  }
  void op_ends() { serial_.fetch_add(1, std::memory_order_release); }
  void set_hang_ms(double ms) { hang_ms_ = ms; }

  // Writes a finding; gives the file the script went to.
  std::string report(const std::string& what);

  static std::int64_t now_ns();

 private:
  void watch();
  static void on_death();
  static void on_signal(int sig);

  std::string out_dir_;
  Where where_;
  std::atomic<std::uint64_t> serial_{0};
  std::atomic<std::int64_t> op_start_ns_{0};
  std::atomic<bool> stop_{false};
  double hang_ms_ = 5000;
  std::atomic<bool> reported_{false};
  std::thread thread_;
};

// CPU time of this thread in nanoseconds: what a message costs the host and its objects,
// whatever else the machine runs. The software renderer's own threads, which rasterize
// after a draw has returned, are not counted.
std::int64_t cpu_ns();

// How much slower this build runs than a plain one: the sanitizers and valgrind slow
// every message, so the time limit grows with them. KO_FUZZ_TIME_SCALE overrides it.
double time_scale();

}  // namespace kofuzz
