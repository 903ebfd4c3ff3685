// A float through chains of objects, sent into the first one from outside, no observer:
// a minimal pass-through class (chains of 10, 100, 200 and 10 000) and ko-rescale with an
// identity map (10 and 200). A hop's cost is the slope between two chain lengths, which
// leaves out what a message costs to enter the chain; bench/pd_chain.sh times the same
// chains of [+ 0] and of ko-rescale in Pure Data. Beside them, the mapping ko-rescale
// performs as a chain of plain calls, each step taking the last one's result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/opaque.h"
#include "bench/ratio.h"
#include "sdk/bind.h"
#include "host/patch.h"
#include "objects/ko-rescale/rescale_map.h"

namespace {

struct Pass {
  kosdk::Object ob;
  kosdk::Outlet* out;
};

kosdk::Class* pass_class;

void pass_float(Pass* x, double v) { kosdk::outlet_float(x->out, v); }

Pass* pass_new(kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  auto* x = reinterpret_cast<Pass*>(kosdk::newobject(pass_class));
  x->out = kosdk::floatout(&x->ob);
  return x;
}

int pass_main() {
  kosdk::setup<pass_new, nullptr, kosdk::A_GIMME>(&pass_class, sizeof(Pass));
  kosdk::addfloat<pass_float>();
  return 0;
}

void run_chain(benchmark::State& state, const char* cls, const std::vector<kosdk::Atom>& args) {
  kohost::register_class("bench-pass", pass_main);
  kohost::Patch patch({KO_PLUGIN_DIR});
  patch.on_console([](void*, bool, std::string_view) {}, nullptr);  // load banners
  const int n = static_cast<int>(state.range(0));
  std::vector<kosdk::Object*> chain;
  std::string why;
  for (int i = 0; i < n; ++i) {
    kosdk::Object* x = patch.create("c" + std::to_string(i), cls, args, &why);
    if (!x) {
      state.SkipWithError(why.c_str());
      return;
    }
    if (!chain.empty()) patch.connect(chain.back(), 0, x, 0);
    chain.push_back(x);
  }
  kosdk::Symbol* float_symbol = kosdk::gensym("float");
  // Two values in turn, so that an object that sends only changes sends every time.
  const std::vector<kosdk::Atom> inputs[2] = {{kosdk::float_atom(0.25f)}, {kosdk::float_atom(0.75f)}};
  std::size_t i = 0;
  for (auto _ : state) {
    patch.send(chain.front(), 0, float_symbol, inputs[i]);
    i ^= 1;
  }
  state.counters["hop"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bench_chain_pass(benchmark::State& state) { run_chain(state, "bench-pass", {}); }

void bench_chain_rescale(benchmark::State& state) {
  run_chain(state, "ko-rescale",
            {kosdk::sym_atom("@map"), kosdk::long_atom(0), kosdk::long_atom(1), kosdk::long_atom(0),
             kosdk::long_atom(1)});
}

// The chain's work without the objects: each step maps the last step's result, which
// travels on as a 32-bit float, as a float message between two objects does.
void bench_rescale_math(benchmark::State& state) {
  double srcmin = 0, srcmax = 1, dstmin = 0, dstmax = 1;
  int mode = ko::kRescalePolate;
  kobench::opaque(srcmin);
  kobench::opaque(srcmax);
  kobench::opaque(dstmin);
  kobench::opaque(dstmax);
  kobench::opaque(mode);
  const int n = static_cast<int>(state.range(0));
  const float inputs[2] = {0.25f, 0.75f};
  std::size_t i = 0;
  for (auto _ : state) {
    float v = inputs[i];
    kobench::opaque(v);
    for (int k = 0; k < n; ++k) v = static_cast<float>(ko::rescale_map(srcmin, srcmax, dstmin, dstmax, mode, v));
    benchmark::DoNotOptimize(v);
    i ^= 1;
  }
}

BENCHMARK(bench_chain_pass)->Name("chain_pass")->Arg(10)->Arg(100)->Arg(200)->Arg(10000)->Apply(kobench::best_of);
BENCHMARK(bench_chain_rescale)->Name("chain_rescale")->Arg(10)->Arg(200)->Apply(kobench::best_of);
BENCHMARK(bench_rescale_math)->Name("rescale_math")->Arg(10)->Arg(200)->Apply(kobench::best_of);

KO_RATIO("hop_vs_pd", {"chain_pass/200", 190, "chain_pass/10"}, {"pd_hop/200", 190, "pd_hop/10"}, 0.55);
KO_RATIO("hop_deep", {"chain_pass/10000", 10000}, {"chain_pass/100", 100}, 1.15);
KO_RATIO("rescale_hop_vs_math", {"chain_rescale/200", 190, "chain_rescale/10"}, {"rescale_math/200", 190, "rescale_math/10"},
         1.4);
KO_RATIO("pd_vs_kohost", {"pd_rescale/200", 190, "pd_rescale/10"}, {"chain_rescale/200", 190, "chain_rescale/10"}, 1.3);

}  // namespace
