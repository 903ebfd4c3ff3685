// ko-cornerset: the four corners of a quad lying in a horizontal plane, as one list of
// twelve numbers (x, y, z of each corner). The quad is centred on a position or anchored
// at it, then turned about the origin. The numbers leave as longs or floats, following
// the first atom of the last number list.
#include <cmath>
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "sdk/trig.h"

namespace {

struct Corner {
  double x, y, z;
};

struct CornerSet {
  kosdk::Object ob;
  kosdk::Outlet* out;
  double w;  // extent along x (and along z when not centred)
  double h;  // extent along z when centred
  std::int16_t fix;        // non-zero: centred on the position; 0: the position is corner 0
  std::int16_t float_out;  // non-zero: emit floats; 0: longs
  std::int16_t om;         // non-zero: size and angle messages end with an emission
  double px, py, pz;
  Corner corners[4];
  double a, b, c;  // radians about z, y and x
  kosdk::Atom list[12];
};

kosdk::Class* cornerset_class;

Corner turn(const Corner& p, double a, double b, double c) {
  const double x1 = p.x * kosdk::cos(a) - p.y * kosdk::sin(a);
  const double y1 = p.x * kosdk::sin(a) + p.y * kosdk::cos(a);
  const double z1 = p.z;
  const double x2 = x1 * kosdk::cos(b) + z1 * kosdk::sin(b);
  const double z2 = z1 * kosdk::cos(b) - x1 * kosdk::sin(b);
  const double y2 = y1;
  return {x2, y2 * kosdk::cos(c) - z2 * kosdk::sin(c), y2 * kosdk::sin(c) + z2 * kosdk::cos(c)};
}

// Through single precision first, then halves away from zero.
std::int32_t rounded_long(double d) {
  const float v = static_cast<float>(d);
  return kosdk::to_long(v >= 0 ? v + 0.5 : v - 0.5);
}

// The corners turn about the origin, not about the quad's centre.
void cornerset_bang(CornerSet* x) {
  double xlo = x->px, xhi = x->px + x->w, zlo = x->pz, zhi = x->pz + x->w;
  if (x->fix) {
    xlo = x->px - x->w * 0.5;
    xhi = x->px + x->w * 0.5;
    zlo = x->pz - x->h * 0.5;
    zhi = x->pz + x->h * 0.5;
  }
  const Corner flat[4] = {{xlo, x->py, zlo}, {xhi, x->py, zlo}, {xhi, x->py, zhi}, {xlo, x->py, zhi}};
  for (int i = 0; i < 4; ++i) {
    const Corner& p = x->corners[i] = turn(flat[i], x->a, x->b, x->c);
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      if (x->float_out)
        kosdk::atom_setfloat(x->list[3 * i + k], v[k]);
      else
        kosdk::atom_setlong(x->list[3 * i + k], rounded_long(v[k]));
    }
  }
  kosdk::outlet_list(x->out, nullptr, 12, x->list);
}

void changed(CornerSet* x) {
  if (x->om) cornerset_bang(x);
}

// Reads a number list whose first atom sets the output kind. Returns how many atoms it
// has (0 when the first is no number, and nothing is read).
int read_kind_list(CornerSet* x, std::int32_t argc, const kosdk::Atom* argv, double* out, int n) {
  kosdk::NumberKind kind;
  if (!kosdk::first_kind(argc, argv, kind)) return 0;
  x->float_out = kind == kosdk::NumberKind::Float ? 1 : 0;
  kosdk::ArgCursor(argc, argv).read_as(kind, out, n);
  return argc;
}

// One number sets X; two set X and Z; three set X, Y and Z.
void cornerset_list(CornerSet* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  if (argc <= 0) return;
  double v[3] = {x->px, x->py, x->pz};
  const int n = read_kind_list(x, argc, argv, v, 3);
  if (n == 1) {
    x->px = v[0];
  } else if (n == 2) {
    x->px = v[0];
    x->pz = v[1];
  } else if (n >= 3) {
    x->px = v[0];
    x->py = v[1];
    x->pz = v[2];
  }
  cornerset_bang(x);
}

// From n atoms read into v: one number sets both extents.
void set_extents(CornerSet* x, int n, const double* v) {
  if (n == 1) {
    x->w = x->h = v[0];
  } else if (n >= 2) {
    x->w = v[0];
    x->h = v[1];
  }
}

void cornerset_wh(CornerSet* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  double v[2] = {x->w, x->h};
  set_extents(x, read_kind_list(x, argc, argv, v, 2), v);
  changed(x);
}

void cornerset_w(CornerSet* x, double w) {
  x->w = w;
  changed(x);
}

void cornerset_h(CornerSet* x, double h) {
  x->h = h;
  changed(x);
}

void cornerset_fix(CornerSet* x, std::int32_t n) { x->fix = static_cast<std::int16_t>(n); }
void cornerset_om(CornerSet* x, std::int32_t n) { x->om = static_cast<std::int16_t>(n); }

// Places a short list leaves unfilled keep their angle.
void cornerset_rot(CornerSet* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  double v[3] = {x->a, x->b, x->c};
  kosdk::read_numbers(argc, argv, v, 3);
  x->a = v[0];
  x->b = v[1];
  x->c = v[2];
  changed(x);
}

void cornerset_assist(CornerSet*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(list) cornerset     e         c            h              o"});
}

// w and h as "wh" takes them; a third number is `om`.
CornerSet* cornerset_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<CornerSet*>(kosdk::newobject(cornerset_class));
  x->out = kosdk::listout(&x->ob);
  x->w = 10;
  x->h = 10;
  x->fix = 1;
  double v[3] = {x->w, x->h, 0};
  const int n = read_kind_list(x, argc, argv, v, 3);
  set_extents(x, n, v);
  if (n >= 3) x->om = static_cast<std::int16_t>(kosdk::to_long(v[2]));
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<cornerset_new, nullptr, kosdk::A_GIMME>(&cornerset_class, sizeof(CornerSet));
  kosdk::addbang<cornerset_bang>();
  kosdk::addmess<cornerset_list, kosdk::A_GIMME>("list");
  kosdk::addmess<cornerset_w, kosdk::A_DEFFLOAT>("w");
  kosdk::addmess<cornerset_h, kosdk::A_DEFFLOAT>("h");
  kosdk::addmess<cornerset_wh, kosdk::A_GIMME>("wh");
  kosdk::addmess<cornerset_wh, kosdk::A_GIMME>("hv");
  kosdk::addmess<cornerset_fix, kosdk::A_DEFLONG>("fix");
  kosdk::addmess<cornerset_om, kosdk::A_DEFLONG>("om");
  kosdk::addmess<cornerset_om, kosdk::A_DEFLONG>("rot.om");
  kosdk::addmess<cornerset_rot, kosdk::A_GIMME>("rot");
  kosdk::addmess<cornerset_rot, kosdk::A_GIMME>("rotate");
  kosdk::addmess<cornerset_assist, kosdk::A_CANT>("assist");
  KO_POST_BANNER(kosdk::Banner::BellStamp33, "ko-cornerset", time);
  return 0;
}
