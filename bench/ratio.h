// The summary that ./ko bench ends with: one line per ratio, "ratio NAME VALUE TARGET",
// each the time of one benchmark over another's, measured in the same run. A bench file
// adds its own ratios with KO_RATIO; a ratio whose benchmarks did not all run (a filter, a
// skipped benchmark, no Pure Data) is left out, and one line names those left out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kobench {

// Runs a benchmark of a ratio three times and keeps the best run: on a busy machine the
// least disturbed run is the one that shows the code's own cost.
// BENCHMARK(f)->Apply(kobench::best_of);
inline void best_of(benchmark::internal::Benchmark* b) {
  b->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics(
      "best", [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); });
}

// One side of a ratio: a benchmark's time per iteration (CPU time, or the manual time of a
// benchmark that sets its own; the best run where it ran several times), divided by how
// many units (hops, lines, calls) one iteration is. With `minus`, the time of that other
// benchmark is taken off first: {"chain/200", 190, "chain/10"} is the cost of a hop by the
// slope between chains of 10 and 200, whatever a message costs to enter the chain.
struct Side {
  const char* benchmark;
  double units;
  const char* minus = nullptr;
};

struct Ratio {
  const char* name;
  Side numerator;
  Side denominator;
  double target;  // the value must not exceed it
};

bool add_ratio(const Ratio& r);

}  // namespace kobench

#define KO_RATIO_CAT2(a, b) a##b
#define KO_RATIO_CAT(a, b) KO_RATIO_CAT2(a, b)
// KO_RATIO("name", {"bench_a", units_a}, {"bench_b", units_b, "bench_c"}, target);
#define KO_RATIO(...) \
  [[maybe_unused]] static const bool KO_RATIO_CAT(ko_ratio_, __LINE__) = ::kobench::add_ratio({__VA_ARGS__})
