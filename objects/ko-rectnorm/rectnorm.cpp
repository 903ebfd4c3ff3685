// ko-rectnorm: a rectangle given by two corners in any order, (x1, y1, x2, y2), sent on
// as (min x, min y, max x, max y). Longs in give longs out, floats in give floats out.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"

namespace {

struct RectNorm {
  kosdk::Object ob;
  kosdk::Outlet* out;
  double input[4];   // x1, y1, x2, y2 as last accepted
  double result[4];  // min x, min y, max x, max y
  kosdk::Atom list[4];
  std::int16_t float_out;
};

kosdk::Class* rectnorm_class;

void rectnorm_bang(RectNorm* x) {
  const double* in = x->input;
  x->result[0] = in[0] < in[2] ? in[0] : in[2];
  x->result[1] = in[1] < in[3] ? in[1] : in[3];
  x->result[2] = in[0] > in[2] ? in[0] : in[2];
  x->result[3] = in[1] > in[3] ? in[1] : in[3];
  for (int i = 0; i < 4; ++i) {
    if (x->float_out)
      kosdk::atom_setfloat(x->list[i], x->result[i]);
    else
      kosdk::atom_setlong(x->list[i], kosdk::to_long(x->result[i]));
  }
  kosdk::outlet_list(x->out, nullptr, 4, x->list);
}

// Only a list of exactly four atoms starting with a number is taken; any other list
// sends the last result again.
void rectnorm_list(RectNorm* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::NumberKind kind;
  if (argc == 4 && kosdk::first_kind(argc, argv, kind)) {
    kosdk::ArgCursor(argc, argv).read_as(kind, x->input, 4);
    x->float_out = kind == kosdk::NumberKind::Float ? 1 : 0;
  }
  rectnorm_bang(x);
}

void rectnorm_assist(RectNorm*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet, {"(list) rectnorm     e         c            h              o"});
}

// Creation arguments are not read.
RectNorm* rectnorm_new(kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  auto* x = reinterpret_cast<RectNorm*>(kosdk::newobject(rectnorm_class));
  x->out = kosdk::listout(&x->ob);
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<rectnorm_new, nullptr, kosdk::A_GIMME>(&rectnorm_class, sizeof(RectNorm));
  kosdk::addbang<rectnorm_bang>();
  kosdk::addmess<rectnorm_list, kosdk::A_GIMME>("list");
  kosdk::addmess<rectnorm_assist, kosdk::A_CANT>("assist");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-rectnorm", time);
  return 0;
}
