// ko-bearing (also ko-tobearing): converts between a 360-degree angle and an azimuth.
// `om` non-zero takes angles in 0..360 and gives azimuths; 0 goes the other way.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "objects/ko-bearing/bearing_math.h"

namespace {

struct Bearing {
  kosdk::Object ob;
  kosdk::Outlet* out;
  std::uint8_t om;
  double input;   // the last input, wrapped
  double output;  // the last converted angle
};

kosdk::Class* bearing_class;

std::uint8_t low_8(std::int32_t n) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) & 0xFFu); }

// Converts the stored input as it is: a value kept under the other `om` is not wrapped
// again, so one outside this direction's range comes out unchanged.
void bearing_bang(Bearing* x) {
  x->output = ko::bearing::convert(x->input, x->om != 0);
  kosdk::outlet_float(x->out, x->output);
}

void bearing_float(Bearing* x, double v) {
  x->input = ko::bearing::wrap_input(v, x->om != 0);
  bearing_bang(x);
}

void bearing_int(Bearing* x, std::int32_t n) { bearing_float(x, static_cast<double>(n)); }

void bearing_om(Bearing* x, std::int32_t n) { x->om = low_8(n); }

void bearing_assist(Bearing* x, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {x->om != 0 ? "(double) azi ang    e         c            h              o"
                               : "(double) 360 ang    e         c            h              o"});
}

// `om`, then an input kept as given: neither wrapped nor converted until the next bang.
Bearing* bearing_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<Bearing*>(kosdk::newobject(bearing_class));
  x->out = kosdk::floatout(&x->ob);
  x->om = 1;
  kosdk::ArgCursor cur(argc, argv);
  double v = 0;
  if (cur.read_one(v)) x->om = low_8(kosdk::to_long(v));
  cur.read_one(x->input);
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<bearing_new, nullptr, kosdk::A_GIMME>(&bearing_class, sizeof(Bearing));
  kosdk::addbang<bearing_bang>();
  kosdk::addint<bearing_int>();
  kosdk::addfloat<bearing_float>();
  kosdk::addmess<bearing_om, kosdk::A_DEFLONG>("om");
  kosdk::addmess<bearing_assist, kosdk::A_CANT>("assist");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-bearing", time);
  kosdk::alias("ko-tobearing");
  return 0;
}
