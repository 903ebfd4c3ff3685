/*
 * Implements the Reporter. It tracks where the run is, writes a finding as a replayable script
 * file and a summary on standard error, and watches for hangs from a second thread. The runner
 * brackets each step with op_begins and op_ends, which increment a serial that the watchdog polls.
 * Crashes reach report through the sanitizer death callback, or in plain builds through
 * fatal-signal handlers, using a single global pointer to the live Reporter. reported_ lets only
 * one of the hang, death and signal paths write its report.
 */
#include "fuzz/report.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KO_FUZZ_HAVE_VALGRIND 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KO_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KO_FUZZ_SANITIZED 1
#endif
#endif

#ifdef KO_FUZZ_SANITIZED
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace kofuzz {

namespace {

// Static callbacks receive no object, so the constructor stores itself here. A second Reporter
// would replace the first one.
Reporter* the_reporter = nullptr;

}  // namespace

std::int64_t cpu_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Seconds and nanoseconds are combined into one count: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t Reporter::now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double time_scale() {
  // A positive KO_FUZZ_TIME_SCALE takes precedence. Zero, a negative value or non-numeric text
  // (which atof reads as 0) falls through to detection.
  if (const char* s = std::getenv("KO_FUZZ_TIME_SCALE")) {
    const double v = std::atof(s);
    if (v > 0) return v;
  }
#ifdef KO_FUZZ_HAVE_VALGRIND
  // Valgrind is checked before the sanitizer flag, so a run under valgrind gets 100 whatever the
  // build.
  if (RUNNING_ON_VALGRIND) return 100;
#endif
#ifdef KO_FUZZ_SANITIZED
  return 10;
#else
  return 1;
#endif
}

Reporter::Reporter(std::string out_dir) : out_dir_(std::move(out_dir)) {
  the_reporter = this;
#ifdef KO_FUZZ_SANITIZED
  __sanitizer_set_death_callback(&Reporter::on_death);
#else
  // SA_RESETHAND restores the default action as the handler starts, so the raise in on_signal ends
  // the process with the same signal. SA_NODEFER lets that raise be delivered at once instead of
  // being blocked.
  struct sigaction sa = {};
  sa.sa_handler = &Reporter::on_signal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
#endif
  // The watchdog thread starts last, after every member is initialized and the handlers are
  // installed.
  thread_ = std::thread([this] { watch(); });
}

Reporter::~Reporter() {
  // The watchdog notices stop_ only after its current 100 ms sleep, so the join may wait up to
  // that long.
  stop_.store(true);
  thread_.join();
  the_reporter = nullptr;
}

std::string Reporter::report(const std::string& what) {
  const Where& w = where_;
  // Replaying up to the next message runs a step that came after a message.
  const std::int64_t replay = w.at_message ? w.message : w.message + 1;
  const std::string at = (w.at_message ? "message " : "after message ") + std::to_string(w.message);
  const std::string file = out_dir_ + "/ko_fuzz-" + w.object + "-seed" + std::to_string(w.seed) + "-message" +
                           std::to_string(w.message) + (w.at_message ? "" : "+") + ".kpat";
  const std::string script = w.sequence ? w.sequence->script() : std::string();
  {
    std::error_code ec;
    std::filesystem::create_directories(out_dir_, ec);
    std::ofstream f(file);
    f << "# ko_fuzz finding in " << w.object << " (" << at << "): " << what
      << "\n# replay exactly: ko_fuzz --only " << w.object << " --seed " << w.seed << " --messages " << replay
      << " --budget " << w.budget
      << "\n# or this patch (its last line caused it): kohost --budget " << w.budget << " FILE\n"
      << script;
  }
  std::fprintf(stderr,
               "ko_fuzz: FINDING in %s (round %lld, %s): %s\n"
               "ko_fuzz: replay exactly: ko_fuzz --only %s --seed %llu --messages %lld --budget %lld\n"
               "ko_fuzz: the sequence, as a patch script (its last line caused it): %s\n",
               w.object.c_str(), static_cast<long long>(w.round), at.c_str(), what.c_str(), w.object.c_str(),
               static_cast<unsigned long long>(w.seed), static_cast<long long>(replay),
               static_cast<long long>(w.budget), file.c_str());
  // The tail of the sequence on the terminal too; the file has all of it.
  constexpr std::size_t kTail = 40;
  std::vector<std::size_t> starts{0};
  // starts holds the offset where each line begins. A final trailing newline does not start
  // another line, so the last line is counted once.
  for (std::size_t i = 0; i + 1 < script.size(); ++i)
    if (script[i] == '\n') starts.push_back(i + 1);
  // With more than 40 lines, only the last 40 are printed, after an ellipsis line.
  const std::size_t from = starts.size() > kTail ? starts[starts.size() - kTail] : 0;
  std::fprintf(stderr, "%s%s", from > 0 ? "...\n" : "", script.c_str() + from);
  std::fflush(stderr);
  return file;
}

void Reporter::watch() {
  std::uint64_t seen = serial_.load(std::memory_order_acquire);
  while (!stop_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t now = serial_.load(std::memory_order_acquire);
    // An odd serial is an op under way.
    if (now != seen || (now & 1) == 0) {
      seen = now;
      continue;
    }
    const double ms = static_cast<double>(now_ns() - op_start_ns_.load(std::memory_order_relaxed)) / 1e6;
    // The exchange keeps a hang that races with a crash from writing a second report. _exit then
    // ends the process at once, without unwinding or waiting for the stuck step.
    if (ms > hang_ms_ && !reported_.exchange(true)) {
      report("the message has not returned after " + std::to_string(static_cast<long long>(ms)) + " ms (a hang)");
      _exit(3);
    }
  }
}

void Reporter::on_death() {
  if (the_reporter && !the_reporter->reported_.exchange(true)) the_reporter->report("the sanitizer stopped the run");
}

void Reporter::on_signal(int sig) {
  if (the_reporter && !the_reporter->reported_.exchange(true))
    the_reporter->report(std::string("fatal signal ") + std::to_string(sig));
  // The handler was reset by SA_RESETHAND, so raising the signal again ends the process with the
  // default action.
  raise(sig);
}

}  // namespace kofuzz
