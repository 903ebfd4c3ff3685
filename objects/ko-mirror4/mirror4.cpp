// ko-mirror4: a point and its three mirror images about a vertical and a horizontal
// axis through a centre, plus an offset added to all four.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"

namespace {

// The record of one instance; `mode` is set at creation and by "mode", and `om` is only shown by
// "post".
struct Mirror {
  kosdk::Object ob;
  kosdk::Outlet* out[4];  // leftmost first
  double coords[4];     // x, y, x', y' as last emitted
  double cx, cy;
  double input[2];
  double move[2];
  kosdk::Atom list[255];
  std::uint8_t mode;
  std::int8_t om;
};

kosdk::Class* mirror_class;
kosdk::Symbol* key_size;
kosdk::Symbol* key_center;
kosdk::Symbol* key_c;
kosdk::Symbol* key_move;
kosdk::Symbol* key_om;

// Outputs are recomputed from the input each time, so the offset never accumulates.
void mirror_bang(Mirror* x) {
  double px = x->input[0];
  double py = x->input[1];
  double qx = 2 * x->cx - x->input[0];
  double qy = 2 * x->cy - x->input[1];
  // Skipping the addition when both offsets are zero gives the same numbers as adding them.
  if (x->move[0] != 0 || x->move[1] != 0) {
    px += x->move[0];
    qx += x->move[0];
    py += x->move[1];
    qy += x->move[1];
  }
  x->coords[0] = px;
  x->coords[1] = py;
  x->coords[2] = qx;
  x->coords[3] = qy;
  const double points[4][2] = {{px, py}, {qx, py}, {px, qy}, {qx, qy}};
  for (int i = 0; i < 4; ++i) kosdk::outlet_floats(x->out[i], x->list, {points[i][0], points[i][1]});
}

void mirror_input(Mirror* x, double px, double py) {
  x->input[0] = px;
  x->input[1] = py;
  mirror_bang(x);
}

// Changing the centre sends all four points again, as "input" and "move" do.
void mirror_center(Mirror* x, double cx, double cy) {
  x->cx = cx;
  x->cy = cy;
  mirror_bang(x);
}

// The centre becomes half the given size (size 320 240 gives the default centre 160 120), and
// nothing is sent until the next bang or emitting message.
void mirror_size(Mirror* x, double w, double h) {
  x->cx = w * 0.5;
  x->cy = h * 0.5;
}

void mirror_move(Mirror* x, double mx, double my) {
  x->move[0] = mx;
  x->move[1] = my;
  mirror_bang(x);
}

void mirror_mode(Mirror* x, std::int32_t n) { x->mode = static_cast<std::uint8_t>(n); }
// Only the low 8 bits are kept, read as signed: 255 is stored as -1.
void mirror_om(Mirror* x, std::int32_t n) { x->om = static_cast<std::int8_t>(static_cast<std::uint8_t>(n)); }

// Every value is cut to a whole number by to_long before it is posted.
void mirror_post(Mirror* x) {
  kosdk::post_dump(" \t\tko-reflect v1.5 20031102",
                {{" x-center  = %ld", kosdk::to_long(x->cx)},
                 {" y-center  = %ld", kosdk::to_long(x->cy)},
                 {" coords[0] = %ld", kosdk::to_long(x->coords[0])},
                 {" coords[1] = %ld", kosdk::to_long(x->coords[1])},
                 {" coords[2] = %ld", kosdk::to_long(x->coords[2])},
                 {" coords[3] = %ld", kosdk::to_long(x->coords[3])},
                 {" om        = %ld", static_cast<std::int32_t>(x->om)},
                 {" input[0]  = %ld", kosdk::to_long(x->input[0])},
                 {" input[1]  = %ld", kosdk::to_long(x->input[1])},
                 {" move[0]   = %ld", kosdk::to_long(x->move[0])},
                 {" move[1]   = %ld", kosdk::to_long(x->move[1])}});
}

void mirror_assist(Mirror*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(list) xy     e         c            h              o",
                    "(list) x'y     e         c            h              o",
                    "(list) xy'     e         c            h              o",
                    "(list) x'y'     e         c            h              o"});
}

Mirror* mirror_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<Mirror*>(kosdk::newobject(mirror_class));
  // The outlets are made from index 3 down, so out[0] is the last one made.
  for (int i = 3; i >= 0; --i) x->out[i] = kosdk::listout(&x->ob);
  x->cx = 160;
  x->cy = 120;
  x->mode = 1;
  // One scratch pair serves every key of the pass: a key with fewer numbers keeps what
  // an earlier key read there (0 before any).
  double scratch[2] = {0, 0};
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Single, {key_size, key_center, key_c, key_move, key_om},
                     [&](int key, kosdk::ArgCursor& cur) {
                       // "@om" takes one number; every other key takes two.
                       if (key == 4) {
                         cur.read(scratch, 1);
                         mirror_om(x, kosdk::to_long(scratch[0]));
                         return;
                       }
                       // Key 0 is "@size", key 3 is "@move", and keys 1 and 2 ("@center" and "@c")
                       // both set the centre. "@center", "@c" and "@move" each send the four
                       // points while the object is still being made.
                       cur.read(scratch, 2);
                       if (key == 0)
                         mirror_size(x, scratch[0], scratch[1]);
                       else if (key == 3)
                         mirror_move(x, scratch[0], scratch[1]);
                       else
                         mirror_center(x, scratch[0], scratch[1]);
                     });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<mirror_new, nullptr, kosdk::A_GIMME>(&mirror_class, sizeof(Mirror));
  kosdk::addbang<mirror_bang>();
  kosdk::addmess<mirror_input, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("input");
  kosdk::addmess<mirror_center, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("center");
  kosdk::addmess<mirror_size, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("size");
  kosdk::addmess<mirror_move, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("move");
  kosdk::addmess<mirror_mode, kosdk::A_DEFLONG>("mode");
  kosdk::addmess<mirror_om, kosdk::A_DEFLONG>("om");
  kosdk::addmess<mirror_post>("post");
  kosdk::addmess<mirror_assist, kosdk::A_CANT>("assist");
  // The keyword symbols only need to exist before mirror_new runs. Setting them here, after the
  // class is set up, is early enough because no instance exists yet.
  key_size = kosdk::gensym("@size");
  key_center = kosdk::gensym("@center");
  key_c = kosdk::gensym("@c");
  key_move = kosdk::gensym("@move");
  key_om = kosdk::gensym("@om");
  KO_POST_BANNER(kosdk::Banner::TabStamp, "ko-mirror4", time);
  return 0;
}
