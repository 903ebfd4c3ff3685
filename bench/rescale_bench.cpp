// The cost of one ko-rescale mapping through the host (message rules, handler, outlet, an
// observer that sees the emission) beside the bare mapping it performs, independent calls
// in a row. (rescale_hop_vs_math in chain_bench.cpp compares a chain of them.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/opaque.h"
#include "bench/ratio.h"
#include "host/patch.h"
#include "objects/ko-rescale/rescale_map.h"

namespace {

void count_emission(void* ctx, const kohost::Emission&) { ++*static_cast<std::int64_t*>(ctx); }

void host_rescale(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  kosdk::Object* x = patch.create("r", "ko-rescale", {}, &why);
  if (!x) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::int64_t emitted = 0;
  patch.on_emit(&count_emission, &emitted);
  kosdk::Symbol* float_symbol = kosdk::gensym("float");
  // Two inputs taken in turn, so that every one changes the result and is sent.
  const std::vector<kosdk::Atom> inputs[2] = {{kosdk::float_atom(0.25f)}, {kosdk::float_atom(0.75f)}};
  std::size_t i = 0;
  for (auto _ : state) {
    patch.send(x, 0, float_symbol, inputs[i]);
    i ^= 1;
  }
  if (emitted != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("an input was not emitted");
  state.counters["emitted"] = static_cast<double>(emitted);
}

void direct_rescale(benchmark::State& state) {
  double srcmin = 0, srcmax = 1, dstmin = 0, dstmax = 127;
  int mode = ko::kRescalePolate;
  kobench::opaque(srcmin);
  kobench::opaque(srcmax);
  kobench::opaque(dstmin);
  kobench::opaque(dstmax);
  kobench::opaque(mode);
  const double inputs[2] = {0.25, 0.75};
  std::size_t i = 0;
  for (auto _ : state) {
    double input = inputs[i];
    kobench::opaque(input);  // keeps the mapping from being folded at compile time
    benchmark::DoNotOptimize(ko::rescale_map(srcmin, srcmax, dstmin, dstmax, mode, input));
    i ^= 1;
  }
}

BENCHMARK(host_rescale)->Name("host_rescale")->Apply(kobench::best_of);
BENCHMARK(direct_rescale)->Name("direct_rescale")->Apply(kobench::best_of);

}  // namespace
