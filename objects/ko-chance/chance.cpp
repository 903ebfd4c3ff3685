// ko-chance: a random number between a low and a high bound on every bang, as an int when
// the bounds came as longs and as a float when they came as floats.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"

namespace {

struct Chance {
  kosdk::Object ob;
  kosdk::Outlet* out;
  double low;
  double high;
  std::uint8_t float_output;
  std::int32_t last_draw;
};

kosdk::Class* chance_class;

// One generator for every instance, kept per calling thread and never seeded, so every
// run of a patch draws the same sequence.
thread_local std::uint32_t generator = 1;

std::int32_t draw() {
  generator = generator * 214013u + 2531011u;
  return static_cast<std::int32_t>((generator >> 16) & 0x7FFFu);
}

void chance_bang(Chance* x) {
  x->last_draw = draw();
  const double v = (x->high - x->low) * x->last_draw * 3.051850947599719e-05 + x->low;
  if (x->float_output)
    kosdk::outlet_float(x->out, v);
  else
    kosdk::outlet_int(x->out, kosdk::to_long(v));
}

// No values: the defaults. One: the high bound above 0. Two: low and high, the first
// deciding ints or floats; a high bound that is no number stays as it was. A leading
// symbol, or three values or more, change nothing.
void chance_range(Chance* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  if (argc == 0) {
    x->low = 0;
    x->high = 127;
    x->float_output = 1;
    return;
  }
  kosdk::NumberKind kind = kosdk::NumberKind::Float;
  if (argc > 2 || !kosdk::first_kind(argc, argv, kind)) return;
  if (argc == 1) {
    x->low = 0;
    x->high = kosdk::number_of(argv[0]);
  } else {
    x->low = kosdk::number_of(argv[0]);
    if (kosdk::is_number(argv[1])) x->high = kosdk::number_of(argv[1]);
  }
  x->float_output = kind == kosdk::NumberKind::Float ? 1 : 0;
}

void chance_assist(Chance*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet, {"(rand)     e         c            h              o"});
}

Chance* chance_new(kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<Chance*>(kosdk::newobject(chance_class));
  x->out = kosdk::listout(&x->ob);
  x->low = 0;
  x->high = 127;
  x->float_output = 1;
  chance_range(x, s, argc, argv);
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<chance_new, nullptr, kosdk::A_GIMME>(&chance_class, sizeof(Chance));
  kosdk::addbang<chance_bang>();
  kosdk::addmess<chance_range, kosdk::A_GIMME>("range");
  kosdk::addmess<chance_range, kosdk::A_GIMME>("list");
  kosdk::addmess<chance_assist, kosdk::A_CANT>("assist");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-chance", time);
  return 0;
}
