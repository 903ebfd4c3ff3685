// A million messages into one ko-rescale as a kohost script run with -q (nothing printed),
// timed as a whole process, against Pure Data reading the same messages from a file with
// [qlist] into the same plug-in (bench/pd_chain.sh, the file read included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/process.h"
#include "bench/ratio.h"

namespace {

constexpr int kMessages = 1000000;

const std::string& script_path() {
  static const std::string path = [] {
    std::string p = kobench::temp_file("ko_script_bench");
    if (p.empty()) return p;
    std::ofstream out(p);
    out << "new r ko-rescale\n";
    for (int i = 1; i <= kMessages; ++i) out << "send r " << kobench::send_value(i) << '\n';
    return p;
  }();
  return path;
}

kobench::Process kohost_quiet(bool stats) {
  kobench::Process p;
  p.argv = {KO_KOHOST_BIN, "-q", "-p", KO_PLUGIN_DIR, script_path()};
  if (stats) p.argv.insert(p.argv.begin() + 2, "--stats");
  return p;
}

void bench_kohost_script(benchmark::State& state) {
  if (script_path().empty()) return state.SkipWithError("cannot write the script");
  // Every message must have reached the object and every result left it.
  kobench::Process check = kohost_quiet(true);
  check.err = kobench::temp_file("ko_script_stats");
  const bool ran = kobench::cpu_seconds(check) >= 0;
  const std::string said = kobench::read_file(check.err);
  std::remove(check.err.c_str());
  if (!ran || said.find("kohost: 1000000 messages, 1000000 emissions") == std::string::npos)
    return state.SkipWithError(("kohost -q did not run the script through: " + said).c_str());
  for (auto _ : state) {
    const double seconds = kobench::cpu_seconds(kohost_quiet(false));
    if (seconds < 0) return state.SkipWithError("kohost failed");
    state.SetIterationTime(seconds);
  }
  state.counters["message"] =
      benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(bench_kohost_script)->Name("kohost_script_quiet")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(kobench::best_of);

KO_RATIO("script_vs_qlist", {"kohost_script_quiet", kMessages}, {"pd_qlist", kMessages}, 0.3);

}  // namespace
