// ko-threepoint: three points in space and the plane through them. A point message
// emits the plane's coefficients; bang or a list (x, y) emits the point of that plane
// above (x, y).
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "sdk/numeric.h"
#include "threepoint_math.h"

namespace {

// Holds the three points, the last (x, y) asked for and the plane last computed from the points;
// each point message reads one point in place and then rebuilds the plane from all three.
struct ThreePoint {
  kosdk::Object ob;
  kosdk::Outlet* out_point;  // outlet 0: x y z
  kosdk::Outlet* out_plane;  // outlet 1: A B C D
  // Start as the unit points on the three axes, unless creation keys replace them.
  kosdk::vec3 p1, p2, p3;
  double x, y;
  ko::threepoint::Plane plane;  // all zero until the first point message
  // Scratch atoms shared by both outlets: a plane uses all four, a point only the first three.
  kosdk::Atom list[4];
};

kosdk::Class* threepoint_class;
kosdk::Symbol* key_p1;
kosdk::Symbol* key_p2;
kosdk::Symbol* key_p3;
kosdk::Symbol* key_xy;

// Before any point message the plane is all zero, so C is 0 and z comes out nan.
void threepoint_bang(ThreePoint* x) {
  const double z = ko::threepoint::height_on(x->plane, x->x, x->y);
  kosdk::outlet_floats(x->out_point, x->list, {x->x, x->y, z});
}

void threepoint_list(ThreePoint* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  // The pair starts as the stored values, so any place the list leaves unfilled keeps its value.
  double xy[2] = {x->x, x->y};
  kosdk::read_numbers(argc, argv, xy, 2);
  x->x = xy[0];
  x->y = xy[1];
  threepoint_bang(x);
}

// The point is read first and the plane rebuilt afterwards, so even a message without numbers
// recomputes and emits the plane.
void set_point(ThreePoint* x, kosdk::vec3& p, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::ArgCursor cur(argc, argv);
  cur.read(p);
  x->plane = ko::threepoint::plane_through(x->p1, x->p2, x->p3);
  kosdk::outlet_floats(x->out_plane, x->list, {x->plane.a, x->plane.b, x->plane.c, x->plane.d});
}

void threepoint_p1(ThreePoint* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  set_point(x, x->p1, argc, argv);
}
void threepoint_p2(ThreePoint* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  set_point(x, x->p2, argc, argv);
}
void threepoint_p3(ThreePoint* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  set_point(x, x->p3, argc, argv);
}

void threepoint_assist(ThreePoint*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(list) xyz     e         c            h              o",
                    "(list) plane eq    e         c            h              o"});
}

ThreePoint* threepoint_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<ThreePoint*>(kosdk::newobject(threepoint_class));
  // Outlets are created right to left: out_plane, made first, ends up as outlet 1 and out_point as
  // outlet 0.
  x->out_plane = kosdk::listout(&x->ob);
  x->out_point = kosdk::listout(&x->ob);
  kosdk::vec3_set(x->p1, 1, 0, 0);
  kosdk::vec3_set(x->p2, 0, 1, 0);
  kosdk::vec3_set(x->p3, 0, 0, 1);
  x->x = 0;
  x->y = 0;
  x->plane = {0, 0, 0, 0};
  // Keys only store: the plane waits for the first point message.
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Repeated, {key_p1, key_p2, key_p3, key_xy},
                     [&](int key, kosdk::ArgCursor& cur) {
                       // The key index follows the order of the symbol list above, so 3 is @xy and
                       // 0 to 2 pick p1 to p3.
                       if (key == 3) {
                         double xy[2] = {x->x, x->y};
                         cur.read(xy, 2);
                         x->x = xy[0];
                         x->y = xy[1];
                         return;
                       }
                       cur.read(key == 0 ? x->p1 : key == 1 ? x->p2 : x->p3);
                     });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<threepoint_new, nullptr, kosdk::A_GIMME>(&threepoint_class, sizeof(ThreePoint));
  kosdk::addbang<threepoint_bang>();
  kosdk::addmess<threepoint_list, kosdk::A_GIMME>("list");
  kosdk::addmess<threepoint_p1, kosdk::A_GIMME>("p1");
  kosdk::addmess<threepoint_p2, kosdk::A_GIMME>("p2");
  kosdk::addmess<threepoint_p3, kosdk::A_GIMME>("p3");
  kosdk::addmess<threepoint_assist, kosdk::A_CANT>("assist");
  // The key symbols are looked up once here and compared by pointer when an instance is created.
  key_p1 = kosdk::gensym("@p1");
  key_p2 = kosdk::gensym("@p2");
  key_p3 = kosdk::gensym("@p3");
  key_xy = kosdk::gensym("@xy");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-threepoint", time);
  return 0;
}
