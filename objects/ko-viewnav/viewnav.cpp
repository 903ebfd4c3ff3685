// ko-viewnav: a first-person camera. Keeps a position and up, look and right vectors,
// steps, turns and orbits them, keeps the position in a box and, on bang, sends what a
// renderer needs: up, eye position and the point looked at.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "sdk/numeric.h"
#include "objects/ko-viewnav/viewnav_math.h"

namespace {

struct ViewNav {
  kosdk::Object ob;
  kosdk::Outlet* out[3];  // leftmost first: look-at point, position, up
  viewnav::Camera cam;
  kosdk::Atom list[3];
};

kosdk::Class* viewnav_class;
kosdk::Symbol* key_pos;
kosdk::Symbol* key_up;
kosdk::Symbol* key_look;
kosdk::Symbol* key_right;
kosdk::Symbol* key_min;
kosdk::Symbol* key_max;

// The one-number messages ("fwd", "strafe", "up" and the turns) take the first atom or
// nothing: a turn by a made-up 0 would still move the vectors, since the table cosine of
// 0 is not 1.
template <void (*Op)(viewnav::Camera&, double)>
void viewnav_one_number(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  double d = 0;
  if (kosdk::ArgCursor(argc, argv).read_one(d)) Op(x->cam, d);
}

void viewnav_bang(ViewNav* x, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  const viewnav::Camera& c = x->cam;
  kosdk::outlet_floats(x->out[2], x->list, {c.up.x, c.up.y, c.up.z});
  kosdk::outlet_floats(x->out[1], x->list, {c.pos.x, c.pos.y, c.pos.z});
  kosdk::outlet_floats(x->out[0], x->list, {c.pos.x + c.look.x, c.pos.y + c.look.y, c.pos.z + c.look.z});
}

void viewnav_move(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::vec3 v{0, 0, 0};
  kosdk::read_vec3(argc, argv, v);
  viewnav::move(x->cam, v);
}

// Aims at the point p: look := p - pos. A place left unfilled keeps look's component.
void viewnav_circle(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::vec3 p{0, 0, 0};
  const int filled = kosdk::read_vec3(argc, argv, p);
  for (int k = 0; k < filled; ++k) viewnav::axis(x->cam.look, k) = viewnav::axis(p, k) - viewnav::axis(x->cam.pos, k);
}

void viewnav_setpos(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::vec3 v = x->cam.pos;
  kosdk::read_vec3(argc, argv, v);
  viewnav::set_pos(x->cam, v);
}

void viewnav_setup(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::read_vec3(argc, argv, x->cam.up);
}

void viewnav_setlook(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::read_vec3(argc, argv, x->cam.look);
}

void viewnav_setright(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::read_vec3(argc, argv, x->cam.right);
}

void viewnav_reset(ViewNav* x, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) { viewnav::reset(x->cam); }

void viewnav_boundmode(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  if (argc == 1 && kosdk::is_number(argv[0])) {
    const std::int16_t m = viewnav::mode_of(kosdk::number_of(argv[0]));
    x->cam.mode[0] = x->cam.mode[1] = x->cam.mode[2] = m;
    return;
  }
  double n[3] = {0, 0, 0};
  const int filled = kosdk::read_numbers(argc, argv, n, 3);
  for (int k = 0; k < filled; ++k) x->cam.mode[k] = viewnav::mode_of(n[k]);
}

// The box takes effect at the next motion that runs the bounds step.
void viewnav_min(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::read_vec3(argc, argv, x->cam.min);
}

void viewnav_max(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::read_vec3(argc, argv, x->cam.max);
}

// Up to six numbers; only the first three, the position, are used.
void viewnav_pov(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  const kosdk::vec3& p = x->cam.pos;
  double n[6] = {p.x, p.y, p.z, 0, 0, 0};
  kosdk::read_numbers(argc, argv, n, 6);
  viewnav::set_pos(x->cam, kosdk::vec3{n[0], n[1], n[2]});
}

void viewnav_pointrotate(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  double n[7] = {0, 0, 0, 0, 0, 0, 0};
  if (kosdk::read_numbers(argc, argv, n, 7) < 7) return;
  viewnav::orbit(x->cam, kosdk::vec3{n[0], n[1], n[2]}, n[3], kosdk::vec3{n[4], n[5], n[6]});
}

void viewnav_lookrotate(ViewNav* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  double n[4] = {0, 0, 0, 0};
  if (kosdk::read_numbers(argc, argv, n, 4) < 4) return;
  viewnav::look_orbit(x->cam, n[0], kosdk::vec3{n[1], n[2], n[3]});
}

void viewnav_assist(ViewNav*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(list) lookat     e         c            h              o",
                    "(list) pos    e         c            h              o",
                    "(list) up    e         c            h              o"});
}

ViewNav* viewnav_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  // The table is the same for every instance: 65,535 sines once, not per camera.
  kosdk::sine_table_fill_once();
  auto* x = reinterpret_cast<ViewNav*>(kosdk::newobject(viewnav_class));
  for (int i = 2; i >= 0; --i) x->out[i] = kosdk::listout(&x->ob);
  viewnav::init(x->cam);
  // One scratch vector serves every key: a key whose numbers stop early hands its field
  // what the previous key left in the other places.
  kosdk::vec3 scratch{0, 0, 0};
  kosdk::vec3* const fields[6] = {&x->cam.pos, &x->cam.up, &x->cam.look, &x->cam.right, &x->cam.min, &x->cam.max};
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Repeated, {key_pos, key_up, key_look, key_right, key_min, key_max},
                     [&](int key, kosdk::ArgCursor& cur) {
                       double n[3] = {scratch.x, scratch.y, scratch.z};
                       cur.read(n, 3);
                       kosdk::vec3_set(scratch, n[0], n[1], n[2]);
                       *fields[key] = scratch;
                     });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<viewnav_new, nullptr, kosdk::A_GIMME>(&viewnav_class, sizeof(ViewNav));
  kosdk::addmess<viewnav_bang, kosdk::A_GIMME>("bang");
  kosdk::addmess<viewnav_move, kosdk::A_GIMME>("move");
  kosdk::addmess<viewnav_circle, kosdk::A_GIMME>("circle.up");
  kosdk::addmess<viewnav_circle, kosdk::A_GIMME>("circle.right");
  kosdk::addmess<viewnav_one_number<viewnav::rotate_x>, kosdk::A_GIMME>("rotate.x");
  kosdk::addmess<viewnav_one_number<viewnav::rotate_y>, kosdk::A_GIMME>("rotate.y");
  kosdk::addmess<viewnav_one_number<viewnav::rotate_z>, kosdk::A_GIMME>("rotate.z");
  kosdk::addmess<viewnav_one_number<viewnav::fwd>, kosdk::A_GIMME>("fwd");
  kosdk::addmess<viewnav_one_number<viewnav::strafe>, kosdk::A_GIMME>("strafe");
  kosdk::addmess<viewnav_one_number<viewnav::rise>, kosdk::A_GIMME>("up");
  kosdk::addmess<viewnav_setpos, kosdk::A_GIMME>("setpos");
  kosdk::addmess<viewnav_setup, kosdk::A_GIMME>("setup");
  kosdk::addmess<viewnav_setlook, kosdk::A_GIMME>("setlook");
  kosdk::addmess<viewnav_setright, kosdk::A_GIMME>("setright");
  kosdk::addmess<viewnav_reset, kosdk::A_GIMME>("reset");
  kosdk::addmess<viewnav_boundmode, kosdk::A_GIMME>("boundmode");
  kosdk::addmess<viewnav_min, kosdk::A_GIMME>("min");
  kosdk::addmess<viewnav_max, kosdk::A_GIMME>("max");
  kosdk::addmess<viewnav_pov, kosdk::A_GIMME>("pov");
  kosdk::addmess<viewnav_pointrotate, kosdk::A_GIMME>("pointrotate");
  kosdk::addmess<viewnav_lookrotate, kosdk::A_GIMME>("lookrotate");
  kosdk::addmess<viewnav_assist, kosdk::A_CANT>("assist");
  key_pos = kosdk::gensym("@pos");
  key_up = kosdk::gensym("@up");
  key_look = kosdk::gensym("@look");
  key_right = kosdk::gensym("@right");
  key_min = kosdk::gensym("@min");
  key_max = kosdk::gensym("@max");
  KO_POST_BANNER(kosdk::Banner::BellStamp53, "ko-viewnav", time);
  return 0;
}
