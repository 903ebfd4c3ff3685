// ko-rescale: maps a number from a source range onto a destination range, then leaves,
// clips, wraps or folds it into the destination. A result leaves only when it changed.
#include <cstdint>

#include "sdk/args.h"
#include "sdk/bind.h"
#include "sdk/console.h"
#include "objects/ko-rescale/rescale_map.h"

namespace {

struct Rescale {
  kosdk::Object ob;
  kosdk::Outlet* list_out;   // outlet 1: query answers
  kosdk::Outlet* float_out;  // outlet 0: mapped values
  double srcmin, srcmax;
  double dstmin, dstmax;
  double input;
  double result;
  std::uint8_t silence;
  std::int8_t mode;
  kosdk::Symbol* mode_word;
  kosdk::Atom list[5];
};

kosdk::Class* rescale_class;
kosdk::Symbol* sym_map;
kosdk::Symbol* sym_mode;
kosdk::Symbol* mode_words[4];  // the words "getmode" answers with
kosdk::Symbol* mode_keys[4];   // the words "@mode" takes
kosdk::Symbol* key_at;
kosdk::Symbol* key_map;
kosdk::Symbol* key_mode;
kosdk::Symbol* key_silence;

// Values from numbers and range messages are kept at the precision they travel in.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

void set_mode(Rescale* x, std::int8_t mode) {
  x->mode = mode;
  x->mode_word = mode_words[mode >= 0 && mode <= 3 ? mode : 0];
}

void rescale_bang(Rescale* x) {
  const double previous = x->result;
  x->result = ko::rescale_map(x->srcmin, x->srcmax, x->dstmin, x->dstmax, x->mode, x->input);
  // NaN never equals anything, so it always goes out.
  if (!(x->result == previous)) kosdk::outlet_float(x->float_out, x->result);
}

void rescale_srcmin(Rescale* x, double v) { x->srcmin = single(v); }
void rescale_srcmax(Rescale* x, double v) { x->srcmax = single(v); }
void rescale_dstmin(Rescale* x, double v) { x->dstmin = single(v); }
void rescale_dstmax(Rescale* x, double v) { x->dstmax = single(v); }

void rescale_float(Rescale* x, double v) {
  x->input = single(v);
  if (!x->silence) rescale_bang(x);
}

void rescale_int(Rescale* x, std::int32_t n) {
  x->input = static_cast<double>(static_cast<float>(n));
  if (!x->silence) rescale_bang(x);
}

void rescale_silence(Rescale* x, std::int32_t n) { x->silence = n > 0 ? 1 : 0; }

void rescale_mode(Rescale* x, std::int32_t n) { set_mode(x, static_cast<std::int8_t>(n <= 0 ? 0 : n >= 3 ? 3 : n)); }

double& range_field(Rescale* x, int i) {
  switch (i) {
    case 0:
      return x->srcmin;
    case 1:
      return x->srcmax;
    case 2:
      return x->dstmin;
    default:
      return x->dstmax;
  }
}

// Up to four atoms set srcmin, srcmax, dstmin, dstmax by position; a number sets its
// field by value, anything else leaves that field as it was.
void set_range(Rescale* x, std::int32_t count, const kosdk::Atom* atoms) {
  for (int i = 0; i < count && i < 4; ++i)
    if (kosdk::is_number(atoms[i])) range_field(x, i) = kosdk::number_of(atoms[i]);
}

void rescale_setmap(Rescale* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  if (argc <= 0 || !kosdk::is_number(argv[0])) return;
  set_range(x, argc, argv);
}

void rescale_reset(Rescale* x) {
  x->srcmin = 0;
  x->srcmax = 1;
  x->dstmin = 0;
  x->dstmax = 127;
  x->silence = 0;
  set_mode(x, 0);
  x->input = 0;
  x->result = 0;
}

void rescale_getmap(Rescale* x) {
  kosdk::atom_setsym(x->list[0], sym_map);
  kosdk::atom_setfloat(x->list[1], x->srcmin);
  kosdk::atom_setfloat(x->list[2], x->srcmax);
  kosdk::atom_setfloat(x->list[3], x->dstmin);
  kosdk::atom_setfloat(x->list[4], x->dstmax);
  kosdk::outlet_list(x->list_out, nullptr, 5, x->list);
}

void rescale_getmode(Rescale* x) {
  kosdk::atom_setsym(x->list[0], sym_mode);
  kosdk::atom_setlong(x->list[1], x->mode);
  kosdk::atom_setsym(x->list[2], x->mode_word);
  kosdk::outlet_list(x->list_out, nullptr, 3, x->list);
}

void rescale_assist(Rescale*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kosdk::kEchoInlet,
                   {"(float)     e         c            h              o",
                    "(list)       e             c                h                   o"});
}

// The low 8 bits of a number truncated toward zero, read as a signed value.
std::int8_t low_byte(double v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(kosdk::to_long(v)) & 0xFFu));
}

// "@" and "@map" take the next four atoms whatever they are.
void key_range(Rescale* x, kosdk::ArgCursor& cur) {
  for (int i = 0; i < 4 && !cur.at_end(); ++i) {
    const kosdk::Atom* a = cur.peek();
    if (kosdk::is_number(*a)) range_field(x, i) = kosdk::number_of(*a);
    cur.skip();
  }
}

// "@mode" takes a number, or one of its four words as the "mode" message would; any
// other atom is left for the next key.
void key_mode_arg(Rescale* x, kosdk::ArgCursor& cur) {
  const kosdk::Atom* a = cur.peek();
  if (!a) return;
  if (kosdk::is_number(*a)) {
    set_mode(x, low_byte(kosdk::number_of(*a)));
    cur.skip();
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (kosdk::is_symbol(*a, mode_keys[i])) {
      rescale_mode(x, i);
      cur.skip();
      return;
    }
  }
}

// "@silence" takes the next atom whatever it is; only a number changes the flag.
void key_silence_arg(Rescale* x, kosdk::ArgCursor& cur) {
  const kosdk::Atom* a = cur.peek();
  if (!a) return;
  if (kosdk::is_number(*a)) x->silence = low_byte(kosdk::number_of(*a)) != 0 ? 1 : 0;
  cur.skip();
}

Rescale* rescale_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  auto* x = reinterpret_cast<Rescale*>(kosdk::newobject(rescale_class));
  x->list_out = kosdk::listout(&x->ob);
  x->float_out = kosdk::floatout(&x->ob);
  rescale_reset(x);
  kosdk::keyword_passes(argc, argv, kosdk::Passes::Repeated, {key_at, key_map, key_mode, key_silence},
                     [&](int key, kosdk::ArgCursor& cur) {
                       if (key <= 1)
                         key_range(x, cur);
                       else if (key == 2)
                         key_mode_arg(x, cur);
                       else
                         key_silence_arg(x, cur);
                     });
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<rescale_new, nullptr, kosdk::A_GIMME>(&rescale_class, sizeof(Rescale));
  kosdk::addbang<rescale_bang>();
  kosdk::addmess<rescale_srcmin, kosdk::A_DEFFLOAT>("srcmin");
  kosdk::addmess<rescale_srcmax, kosdk::A_DEFFLOAT>("srcmax");
  kosdk::addmess<rescale_dstmin, kosdk::A_DEFFLOAT>("dstmin");
  kosdk::addmess<rescale_dstmax, kosdk::A_DEFFLOAT>("dstmax");
  kosdk::addmess<rescale_float, kosdk::A_DEFFLOAT>("echo");
  kosdk::addmess<rescale_silence, kosdk::A_DEFLONG>("silence");
  kosdk::addmess<rescale_mode, kosdk::A_DEFLONG>("mode");
  kosdk::addmess<rescale_setmap, kosdk::A_GIMME>("map");
  kosdk::addmess<rescale_reset>("reset");
  kosdk::addmess<rescale_getmap>("getmap");
  kosdk::addmess<rescale_getmode>("getmode");
  kosdk::addint<rescale_int>();
  kosdk::addfloat<rescale_float>();
  kosdk::addmess<rescale_assist, kosdk::A_CANT>("assist");
  sym_map = kosdk::gensym("map");
  sym_mode = kosdk::gensym("mode");
  mode_words[0] = kosdk::gensym("inter/extra(-)polate");
  mode_words[1] = kosdk::gensym("clip");
  mode_words[2] = kosdk::gensym("wrap");
  mode_words[3] = kosdk::gensym("fold");
  mode_keys[0] = kosdk::gensym("polate");
  mode_keys[1] = mode_words[1];
  mode_keys[2] = mode_words[2];
  mode_keys[3] = mode_words[3];
  key_at = kosdk::gensym("@");
  key_map = kosdk::gensym("@map");
  key_mode = kosdk::gensym("@mode");
  key_silence = kosdk::gensym("@silence");
  KO_POST_BANNER(kosdk::Banner::TabStamp, "ko-rescale", time);
  return 0;
}
