// The table sine against the C library's, over 1024 sorted angles (the table stays in
// cache, the branches predictable) and over 64k random ones, both in -4 pi .. 4 pi; and the
// correctly rounded sine (the objects' sine where the C library is not glibc) against the
// C library's over the same angles and over 64k large ones, 2^20 to 2^1000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "sdk/numeric.h"
#include "sdk/trig.h"

namespace kosdk {
namespace {

// Both angle sets cover four full turns on each side of zero.
constexpr double kSpan = 4 * std::numbers::pi;
constexpr std::size_t kSorted = 1024;
constexpr std::size_t kRandom = 65536;

const std::vector<double>& sorted_angles() {
  static const std::vector<double> a = [] {
    std::vector<double> v(kSorted);
    // These are the midpoints of 1024 equal cells, ascending, so no angle is exactly ±kSpan; i = 0
    // gives -kSpan + kSpan/1024.
    for (std::size_t i = 0; i < kSorted; ++i) v[i] = -kSpan + 2 * kSpan * (static_cast<double>(i) + 0.5) / kSorted;
    return v;
  }();
  return a;
}

const std::vector<double>& random_angles() {
  static const std::vector<double> a = [] {
    // The generators have fixed seeds, so every run times the same angles.
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> d(-kSpan, kSpan);
    std::vector<double> v(kRandom);
    for (double& x : v) x = d(rng);
    return v;
  }();
  return a;
}

const std::vector<double>& large_angles() {
  static const std::vector<double> a = [] {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> d(20, 1000);
    std::vector<double> v(kRandom);
    // rng() >> 12 keeps 52 random bits, and times 2^-52 that gives a mantissa in [1, 2). The
    // exponent is truncated from [20, 1000), so it runs from 20 to 999. For example, mantissa 1.5
    // with exponent 20 gives 1572864.
    for (double& x : v) x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, static_cast<int>(d(rng)));
    return v;
  }();
  return a;
}

template <double (*F)(double)>
void sines(benchmark::State& state, const std::vector<double>& angles) {
  // This is outside the timed loop, so filling the table never counts in a sine's time.
  sine_table_fill();
  std::vector<double> out(angles.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < angles.size(); ++i) out[i] = F(angles[i]);
    // Without these two calls the stores into out could be dropped, and with them the sine calls.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // One item per angle per pass, so the reported rate is sines per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * angles.size()));
}

// std::sin is overloaded, and the template parameter needs one function of type double(double).
double libc_sin(double x) { return std::sin(x); }

void bench_fast_sin_sorted(benchmark::State& s) { sines<fast_sin>(s, sorted_angles()); }
void bench_libc_sin_sorted(benchmark::State& s) { sines<libc_sin>(s, sorted_angles()); }
void bench_fast_sin_random(benchmark::State& s) { sines<fast_sin>(s, random_angles()); }
void bench_libc_sin_random(benchmark::State& s) { sines<libc_sin>(s, random_angles()); }

void bench_rounded_sin_sorted(benchmark::State& s) { sines<rounded_sin>(s, sorted_angles()); }
void bench_rounded_sin_random(benchmark::State& s) { sines<rounded_sin>(s, random_angles()); }
void bench_rounded_sin_large(benchmark::State& s) { sines<rounded_sin>(s, large_angles()); }
void bench_libc_sin_large(benchmark::State& s) { sines<libc_sin>(s, large_angles()); }

BENCHMARK(bench_fast_sin_sorted)->Name("fast_sin_sorted")->Apply(kobench::best_of);
BENCHMARK(bench_libc_sin_sorted)->Name("libc_sin_sorted")->Apply(kobench::best_of);
BENCHMARK(bench_fast_sin_random)->Name("fast_sin_random")->Apply(kobench::best_of);
BENCHMARK(bench_libc_sin_random)->Name("libc_sin_random")->Apply(kobench::best_of);
// These four run without best_of, so the summary takes their single run.
BENCHMARK(bench_rounded_sin_sorted)->Name("rounded_sin_sorted");
BENCHMARK(bench_rounded_sin_random)->Name("rounded_sin_random");
BENCHMARK(bench_rounded_sin_large)->Name("rounded_sin_large");
BENCHMARK(bench_libc_sin_large)->Name("libc_sin_large");

}  // namespace
}  // namespace kosdk
