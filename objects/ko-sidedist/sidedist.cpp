// ko-sidedist: a point measured against the plane through the first three corners of a
// patch. Bang emits the point's signed distance from that plane.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "sdk/numeric.h"
#include "sidedist_math.h"

namespace {

struct SideDist {
  kosdk::Object ob;
  kosdk::Outlet* out_value;  // outlet 0: the distance, as a float
  kosdk::Outlet* out_end;    // outlet 1: a bang outlet nothing sends on
  kosdk::vec3 a, b, c, d;     // d is kept but takes no part in the plane
  kosdk::vec3 q;
  double value;
};

kosdk::Class* sidedist_class;
kosdk::Symbol* key_plane;
kosdk::Symbol* key_4;
kosdk::Symbol* key_a;
kosdk::Symbol* key_b;
kosdk::Symbol* key_c;
kosdk::Symbol* key_d;

// Numbers fill the coordinates from x on; the ones a short list leaves out keep their values.
// The four heights, a to d; the ones a short list leaves out keep their values.
void read_heights(SideDist* x, kosdk::ArgCursor& cur, double h[4]) {
  h[0] = x->a.z;
  h[1] = x->b.z;
  h[2] = x->c.z;
  h[3] = x->d.z;
  cur.read(h, 4);
}

void sidedist_bang(SideDist* x) {
  x->value = ko::sidedist::signed_distance(x->a, x->b, x->c, x->q);
  kosdk::outlet_float(x->out_value, x->value);
}

// The corners over the unit square, at the given heights.
void sidedist_plane(SideDist* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::ArgCursor cur(argc, argv);
  double h[4];
  read_heights(x, cur, h);
  kosdk::vec3_set(x->a, 0, 0, h[0]);
  kosdk::vec3_set(x->b, 0, 1, h[1]);
  kosdk::vec3_set(x->c, 1, 1, h[2]);
  kosdk::vec3_set(x->d, 1, 0, h[3]);
}

void sidedist_list(SideDist* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::ArgCursor cur(argc, argv);
  cur.read(x->q);
}

void sidedist_assist(SideDist*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(double) sidedist     e         c            h              o",
                    "(ping) sidedist end ramp    e         c            h              o"});
}

SideDist* sidedist_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<SideDist*>(kosdk::newobject(sidedist_class));
  x->out_end = kosdk::bangout(&x->ob);
  x->out_value = kosdk::listout(&x->ob);
  kosdk::vec3_set(x->a, 0, 0, 1);
  kosdk::vec3_set(x->b, 0, 1, 0);
  kosdk::vec3_set(x->c, 1, 1, 1);
  kosdk::vec3_set(x->d, 1, 0, 0);
  kosdk::vec3_set(x->q, 0, 0, 0);
  x->value = 0;
  // Keys only store; "@plane" and "@4" are one key under two names and change heights only.
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Repeated, {key_plane, key_4, key_a, key_b, key_c, key_d},
                     [&](int key, kosdk::ArgCursor& cur) {
                       if (key <= 1) {
                         double h[4];
                         read_heights(x, cur, h);
                         x->a.z = h[0];
                         x->b.z = h[1];
                         x->c.z = h[2];
                         x->d.z = h[3];
                         return;
                       }
                       kosdk::vec3* corners[4] = {&x->a, &x->b, &x->c, &x->d};
                       cur.read(*corners[key - 2]);
                     });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<sidedist_new, nullptr, kosdk::A_GIMME>(&sidedist_class, sizeof(SideDist));
  kosdk::addbang<sidedist_bang>();
  kosdk::addmess<sidedist_plane, kosdk::A_GIMME>("plane");
  kosdk::addmess<sidedist_list, kosdk::A_GIMME>("list");
  kosdk::addmess<sidedist_assist, kosdk::A_CANT>("assist");
  key_plane = kosdk::gensym("@plane");
  key_4 = kosdk::gensym("@4");
  key_a = kosdk::gensym("@a");
  key_b = kosdk::gensym("@b");
  key_c = kosdk::gensym("@c");
  key_d = kosdk::gensym("@d");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-sidedist", time);
  return 0;
}
