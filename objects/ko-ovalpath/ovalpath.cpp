// ko-ovalpath: points on an axis-aligned ellipse. A bang emits the point of a step
// counter and moves the counter on by a stride, so repeated bangs walk round the ellipse;
// a number emits the point at that fraction of a turn and leaves the counter alone.
#include <cmath>
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "sdk/trig.h"

namespace {

// The state is kept in single precision.
struct OvalPath {
  kosdk::Object ob;
  kosdk::Outlet* out;
  float coords[2];  // the last point computed
  float cx, cy;
  float rx, ry;
  float mx, my;  // shown by "post" only
  float steps;   // steps per turn
  float step;    // the counter
  float stride;  // added to the counter after each bang
  kosdk::Atom list[2];
  std::uint8_t dir;  // kept, never read
  std::int8_t om;    // non-zero: parameter messages end with a bang
};

constexpr double kTwoPi = 6.283185307179586;

kosdk::Class* ovalpath_class;
kosdk::Symbol* key_center;
kosdk::Symbol* key_c;
kosdk::Symbol* key_move;
kosdk::Symbol* key_raio;
kosdk::Symbol* key_r;
kosdk::Symbol* key_steps;
kosdk::Symbol* key_stride;
kosdk::Symbol* key_step;
kosdk::Symbol* key_dir;
kosdk::Symbol* key_om;

void point_at(OvalPath* x, double angle) {
  x->coords[0] = static_cast<float>(x->cx + x->rx * kosdk::sin(angle));
  x->coords[1] = static_cast<float>(x->cy + x->ry * kosdk::cos(angle));
}

void emit_point(OvalPath* x) { kosdk::outlet_floats(x->out, x->list, {x->coords[0], x->coords[1]}); }

// Fewer than 0.1 steps per turn (or no number at all) means the default 100, so the
// angle step is never a division by zero.
float steps_of(double v) { return v >= 0.1 ? static_cast<float>(v) : 100.0f; }

// The counter is used up to `steps` itself before it wraps, so the point at the wrap
// (angle 0 and angle 2 pi) goes out twice in a row.
void ovalpath_bang(OvalPath* x) {
  point_at(x, kTwoPi - (kTwoPi / x->steps) * x->step);
  x->step = x->step + x->stride;
  if (x->step > x->steps)
    x->step = 0;
  else if (x->step < 0)
    x->step = x->steps;
  else if (std::isnan(x->step))
    x->step = 0;  // a stride of nan must not lose the counter for good
  emit_point(x);
}

void emit_fraction(OvalPath* x, float f) {
  point_at(x, kTwoPi - kTwoPi * f);
  emit_point(x);
}

void ovalpath_int(OvalPath* x, std::int32_t n) { emit_fraction(x, static_cast<float>(n * 0.01)); }
void ovalpath_float(OvalPath* x, double f) { emit_fraction(x, static_cast<float>(f)); }

void changed(OvalPath* x) {
  if (x->om) ovalpath_bang(x);
}

void ovalpath_raio(OvalPath* x, double rx, double ry) {
  x->rx = static_cast<float>(rx);
  x->ry = static_cast<float>(ry);
  changed(x);
}

void ovalpath_center(OvalPath* x, double cx, double cy) {
  x->cx = static_cast<float>(cx);
  x->cy = static_cast<float>(cy);
  changed(x);
}

void ovalpath_move(OvalPath* x, double mx, double my) {
  x->mx = static_cast<float>(mx);
  x->my = static_cast<float>(my);
  changed(x);
}

void ovalpath_stride(OvalPath* x, double s) {
  x->stride = static_cast<float>(s);
  changed(x);
}

void ovalpath_steps(OvalPath* x, double s) {
  x->steps = steps_of(s);
  changed(x);
}

void ovalpath_post(OvalPath* x) {
  kosdk::post_dump("  ko-ovalpath 0.3 20031114", {{" x-center    = %f", double{x->cx}},
                                                {" y-center    = %f", double{x->cy}},
                                                {" raio-x    = %f", double{x->rx}},
                                                {" raio-y    = %f", double{x->ry}},
                                                {" coords[0]   = %f", double{x->coords[0]}},
                                                {" coords[1]   = %f", double{x->coords[1]}},
                                                {" move[0]     = %f", double{x->mx}},
                                                {" move[1]     = %f", double{x->my}},
                                                {" steps       = %f", double{x->steps}},
                                                {" step        = %f", double{x->step}},
                                                {" stride      = %f", double{x->stride}},
                                                {" om          = %ld", std::int32_t{x->om}}});
}

void ovalpath_assist(OvalPath*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(list) ovalpath xy    e         c            h              o"});
}

// Each key takes exactly its count of atoms after it, whatever they are: numbers are read
// as the key's kind, anything else leaves that value as it was. No key emits.
void apply_key(OvalPath* x, int key, kosdk::ArgCursor& cur) {
  using kosdk::NumberKind;
  switch (key) {
    case 0:  // "@center"
    case 1: {  // "@c"
      double v[2] = {x->cx, x->cy};
      cur.read_as(NumberKind::Float, v, 2);
      x->cx = static_cast<float>(v[0]);
      x->cy = static_cast<float>(v[1]);
      break;
    }
    case 2: {  // "@move"
      double v[2] = {x->mx, x->my};
      cur.read_as(NumberKind::Float, v, 2);
      x->mx = static_cast<float>(v[0]);
      x->my = static_cast<float>(v[1]);
      break;
    }
    case 3:    // "@raio"
    case 4: {  // "@r": y radius first, the reverse of the "raio" message
      double v[2] = {x->ry, x->rx};
      cur.read_as(NumberKind::Float, v, 2);
      x->ry = static_cast<float>(v[0]);
      x->rx = static_cast<float>(v[1]);
      break;
    }
    case 5: {  // "@steps"
      double v = x->steps;
      cur.read_as(NumberKind::Long, &v, 1);
      x->steps = steps_of(v);
      break;
    }
    case 6: {  // "@stride"
      double v = x->stride;
      cur.read_as(NumberKind::Float, &v, 1);
      x->stride = static_cast<float>(v);
      break;
    }
    case 7: {  // "@step"
      double v = x->step;
      cur.read_as(NumberKind::Float, &v, 1);
      x->step = static_cast<float>(v);
      break;
    }
    case 8: {  // "@dir"
      double v = x->dir;
      cur.read_as(NumberKind::Long, &v, 1);
      x->dir = static_cast<std::uint8_t>(kosdk::to_long(v));
      break;
    }
    default: {  // "@om"
      double v = x->om;
      cur.read_as(NumberKind::Long, &v, 1);
      x->om = static_cast<std::int8_t>(static_cast<std::uint8_t>(kosdk::to_long(v)));
      break;
    }
  }
}

OvalPath* ovalpath_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<OvalPath*>(kosdk::newobject(ovalpath_class));
  x->out = kosdk::listout(&x->ob);
  x->cx = 64;
  x->cy = 64;
  x->rx = 32;
  x->ry = 22;
  x->steps = 100;
  x->stride = 1;
  x->dir = 1;
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Single,
                     {key_center, key_c, key_move, key_raio, key_r, key_steps, key_stride, key_step, key_dir, key_om},
                     [x](int key, kosdk::ArgCursor& cur) { apply_key(x, key, cur); });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<ovalpath_new, nullptr, kosdk::A_GIMME>(&ovalpath_class, sizeof(OvalPath));
  kosdk::addbang<ovalpath_bang>();
  kosdk::addint<ovalpath_int>();
  kosdk::addfloat<ovalpath_float>();
  kosdk::addmess<ovalpath_raio, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("raio");
  kosdk::addmess<ovalpath_center, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("center");
  kosdk::addmess<ovalpath_move, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("move");
  kosdk::addmess<ovalpath_stride, kosdk::A_DEFFLOAT>("stride");
  kosdk::addmess<ovalpath_steps, kosdk::A_DEFFLOAT>("steps");
  kosdk::addmess<ovalpath_post>("post");
  kosdk::addmess<ovalpath_assist, kosdk::A_CANT>("assist");
  key_center = kosdk::gensym("@center");
  key_c = kosdk::gensym("@c");
  key_move = kosdk::gensym("@move");
  key_raio = kosdk::gensym("@raio");
  key_r = kosdk::gensym("@r");
  key_steps = kosdk::gensym("@steps");
  key_stride = kosdk::gensym("@stride");
  key_step = kosdk::gensym("@step");
  key_dir = kosdk::gensym("@dir");
  key_om = kosdk::gensym("@om");
  KO_POST_BANNER(kosdk::Banner::Stamp12, "ko-ovalpath", time);
  return 0;
}
