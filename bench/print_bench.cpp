// kohost with every emission printed: a 300 000-line script of sends into a chain of ten
// ko-rescale objects (identity map), all 3 000 000 emissions written to /dev/null, against
// a plain loop that writes the same lines with std::to_chars and fwrite. kohost runs as
// its own process and is timed by the CPU time it used.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process.h"
#include "bench/ratio.h"

namespace {

constexpr int kSends = 300000;
constexpr int kChain = 10;
constexpr double kLines = static_cast<double>(kSends) * kChain;

struct Script {
  std::string path;
  std::vector<float> values;
};

const Script& script() {
  static const Script s = [] {
    Script sc;
    sc.path = kobench::temp_file("ko_print_bench");
    if (sc.path.empty()) return sc;
    std::ofstream out(sc.path);
    for (int k = 0; k < kChain; ++k) out << "new r" << k << " ko-rescale @map 0 1 0 1\n";
    for (int k = 0; k + 1 < kChain; ++k) out << "connect r" << k << " 0 r" << k + 1 << " 0\n";
    for (int i = 1; i <= kSends; ++i) {
      const std::string v = kobench::send_value(i);
      out << "send r0 " << v << '\n';
      sc.values.push_back(std::strtof(v.c_str(), nullptr));
    }
    return sc;
  }();
  return s;
}

// The lines kohost prints for the script, written the plain way.
void write_lines(std::FILE* f, const std::vector<float>& values) {
  char line[64];
  for (float v : values) {
    for (int k = 0; k < kChain; ++k) {
      char* p = line;
      *p++ = 'r';
      p = std::to_chars(p, line + sizeof line, k).ptr;
      for (char c : {'.', '0', ':', ' ', 'f', 'l', 'o', 'a', 't', ' '}) *p++ = c;
      char* num = p;
      p = std::to_chars(p, line + sizeof line, v).ptr;
      bool plain = true;
      for (char* q = num; q < p; ++q)
        if (*q == '.' || *q == 'e') plain = false;
      if (plain) {
        *p++ = '.';
        *p++ = '0';
      }
      *p++ = '\n';
      std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
    }
  }
}

// Runs kohost on the script with standard output to `out`; the CPU seconds it used, or -1.
double run_kohost(const std::string& out) {
  kobench::Process p;
  p.argv = {KO_KOHOST_BIN, "-p", KO_PLUGIN_DIR, script().path};
  p.out = out;
  return kobench::cpu_seconds(p);
}

// kohost must print exactly the lines the plain loop writes (and its load banner).
bool same_lines() {
  const std::string a = kobench::temp_file("ko_print_a"), b = kobench::temp_file("ko_print_b");
  if (a.empty() || b.empty()) return false;
  bool same = false;
  if (run_kohost(a) >= 0) {
    if (std::FILE* f = std::fopen(b.c_str(), "w")) {
      write_lines(f, script().values);
      std::fclose(f);
      std::string ours = kobench::read_file(a);
      if (ours.rfind("console: ", 0) == 0) ours.erase(0, ours.find('\n') + 1);
      same = ours == kobench::read_file(b);
    }
  }
  std::remove(a.c_str());
  std::remove(b.c_str());
  return same;
}

void bench_kohost_print(benchmark::State& state) {
  if (script().path.empty()) return state.SkipWithError("cannot write the script");
  if (!same_lines()) return state.SkipWithError("kohost did not print the lines of the plain loop");
  for (auto _ : state) {
    const double seconds = run_kohost("/dev/null");
    if (seconds < 0) return state.SkipWithError("kohost failed");
    state.SetIterationTime(seconds);
  }
  state.counters["line"] =
      benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bench_stdio_print(benchmark::State& state) {
  const auto& values = script().values;
  std::FILE* f = std::fopen("/dev/null", "w");
  if (!f) return state.SkipWithError("cannot open /dev/null");
  for (auto _ : state) write_lines(f, values);
  std::fclose(f);
  state.counters["line"] =
      benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(bench_kohost_print)->Name("kohost_print")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(kobench::best_of);
BENCHMARK(bench_stdio_print)->Name("stdio_print")->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(kobench::best_of);

KO_RATIO("print_vs_stdio", {"kohost_print", kLines}, {"stdio_print", kLines}, 1.5);

}  // namespace
