// The heaviest messages of the value history objects, through the host: a push into
// ko-trail that sends a full window of 255 values, and a ko-pointbank bang over a full
// bank (1,000 point lists and the window).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/patch.h"

namespace {

// Each emission, whatever it carries, adds one to the std::int64_t that ctx points at.
void count_emission(void* ctx, const kohost::Emission&) { ++*static_cast<std::int64_t*>(ctx); }

void bench_trail_push(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  // The check after the loop expects exactly one emission per push; the counter is attached only
  // after creation, so only the pushes count.
  kosdk::Object* x = patch.create("t", "ko-trail", {kosdk::long_atom(255), kosdk::long_atom(0)}, &why);
  if (!x) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::int64_t emitted = 0;
  patch.on_emit(&count_emission, &emitted);
  kosdk::Symbol* float_symbol = kosdk::gensym("float");
  const std::vector<kosdk::Atom> value = {kosdk::float_atom(1.5f)};
  for (auto _ : state) patch.send(x, 0, float_symbol, value);
  // The timing has already run; marking it as an error makes main's reporter drop it, so no ratio
  // uses a push that sent no window.
  if (emitted != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a push sent no window");
}

void bench_pointbank_bang(benchmark::State& state) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  std::string why;
  kosdk::Object* x = patch.create("p", "ko-pointbank", {kosdk::long_atom(255), kosdk::long_atom(2)}, &why);
  if (!x) {
    state.SkipWithError(why.c_str());
    return;
  }
  kosdk::Symbol* list = kosdk::gensym("list");
  // The bank is filled before the counter is attached, so none of these sends count as emissions.
  patch.send(x, 0, kosdk::gensym("num_ecran"), {kosdk::long_atom(100)});
  const std::vector<kosdk::Atom> points(20, kosdk::float_atom(2.5f));
  for (int i = 0; i < 100; ++i) patch.send(x, 0, list, points);
  std::int64_t emitted = 0;
  patch.on_emit(&count_emission, &emitted);
  kosdk::Symbol* bang = kosdk::gensym("bang");
  const std::vector<kosdk::Atom> none;
  for (auto _ : state) patch.send(x, 0, bang, none);
  // Each timed bang must emit exactly 1001 times; any other total marks the run as an error.
  if (emitted != 1001 * static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a bang missed a list");
}

BENCHMARK(bench_trail_push)->Name("trail_push_255");
BENCHMARK(bench_pointbank_bang)->Name("pointbank_bang_full");

}  // namespace
