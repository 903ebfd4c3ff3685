// [ko.matrix NAME]: a named matrix, as kohost's matrix commands make one (the very
// operations of drawing/drawing.h): TYPE PLANES DIM0 [DIM1 ...], fill V ...,
// set I J ... = V ..., load FILE (relative to the patch); bang sends "jit_matrix NAME". In a
// GEM chain it takes the chain's image as grey cells every frame, sends "jit_matrix NAME"
// when they changed, and passes the gemlist on out of its right outlet.
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/drawing.h"
#include "pd/gem.h"

namespace kopd::gem {

namespace {

t_class* matrix_class;

struct KoMatrix {
  t_object ob;
  t_symbol* name;
  std::string* key;  // the name as the matrix operations take it
  t_symbol* dir;     // the patch's folder
  t_outlet* out;
  t_outlet* gemlist;
  const std::uint8_t* cells;  // the cells the chain's image went into last

};

// How many [ko.matrix] hold each name: the matrix goes when the last of them does.
std::unordered_map<t_symbol*, int>& holders() {
  static std::unordered_map<t_symbol*, int> h;
  return h;
}

constexpr const char* kUsage =
    "usage: TYPE PLANES DIM0 [DIM1 ...] (TYPE char, long, float32, float64) | fill V ... | set I ... = V ... | "
    "load FILE | bang";

void complain(KoMatrix* x, const std::string& why) { pd_error(x, "matrix %s: %s", x->name->s_name, why.c_str()); }
void usage(KoMatrix* x) { pd_error(x, "ko.matrix %s: %s", x->name->s_name, kUsage); }

void send_name(KoMatrix* x) {
  t_atom a;
  SETSYMBOL(&a, x->name);
  outlet_anything(x->out, gensym("jit_matrix"), 1, &a);
}

bool whole(const t_atom& a, std::int64_t& out) {
  std::int32_t n;
  if (a.a_type != A_FLOAT || !whole_long(a.a_w.w_float, n)) return false;
  out = n;
  return true;
}

bool numbers(int argc, const t_atom* argv, std::vector<double>& out) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i].a_type != A_FLOAT) return false;
    out.push_back(argv[i].a_w.w_float);
  }
  return !out.empty();
}

void on_bang(KoMatrix* x) { send_name(x); }

void on_type(KoMatrix* x, t_symbol* type, int argc, t_atom* argv) {
  std::int64_t planes;
  std::vector<std::int64_t> dims;
  if (argc < 2 || !whole(argv[0], planes)) return usage(x);
  for (int i = 1; i < argc; ++i) {
    std::int64_t d;
    if (!whole(argv[i], d)) return usage(x);
    dims.push_back(d);
  }
  std::string why;
  if (!kodrawing::matrix_create(*x->key, type->s_name, planes, dims, &why)) complain(x, why);
}

void on_fill(KoMatrix* x, t_symbol*, int argc, t_atom* argv) {
  std::vector<double> values;
  if (!numbers(argc, argv, values)) return usage(x);
  std::string why;
  if (!kodrawing::matrix_fill(*x->key, values, &why)) complain(x, why);
}

void on_set(KoMatrix* x, t_symbol*, int argc, t_atom* argv) {
  std::vector<std::int64_t> index;
  int i = 0;
  for (; i < argc && !(argv[i].a_type == A_SYMBOL && argv[i].a_w.w_symbol == gensym("=")); ++i) {
    std::int64_t v;
    if (!whole(argv[i], v)) return usage(x);
    index.push_back(v);
  }
  std::vector<double> values;
  if (i == argc || !numbers(argc - i - 1, argv + i + 1, values)) return usage(x);
  std::string why;
  if (!kodrawing::matrix_set(*x->key, index, values, &why)) complain(x, why);
}

void on_load(KoMatrix* x, t_symbol*, int argc, t_atom* argv) {
  if (argc != 1 || argv[0].a_type != A_SYMBOL) return usage(x);
  std::string path = argv[0].a_w.w_symbol->s_name;
  if (!path.empty() && path[0] != '/') path = std::string(x->dir->s_name) + "/" + path;
  std::string why;
  if (!kodrawing::matrix_load(*x->key, path, &why)) complain(x, why);
}

// One pixel's grey: Rec. 709 luma on the stored values, whole numbers summing to 2^15, so
// that a grey pixel (r = g = b) keeps its value.
std::uint8_t grey_of(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((6966 * r + 23436 * g + 2366 * b + 16384) >> 15);
}

// The image's grey into the cells; true when a cell changed.
bool take_image(const ChainImage& im, std::uint8_t* cells) {
  const int bytes = im.format == ChainImage::Grey ? 1 : im.format == ChainImage::Uyvy ? 2 : 4;
  bool changed = false;
  for (int r = 0; r < im.height; ++r) {
    const std::uint8_t* p =
        im.data + static_cast<std::size_t>(im.top_first ? r : im.height - 1 - r) * im.width * bytes;
    std::uint8_t* q = cells + static_cast<std::size_t>(r) * im.width;
    for (int c = 0; c < im.width; ++c) {
      std::uint8_t v = 0;
      switch (im.format) {
        case ChainImage::Grey:
          v = p[c];
          break;
        case ChainImage::Rgba:
          v = grey_of(p[4 * c], p[4 * c + 1], p[4 * c + 2]);
          break;
        case ChainImage::Bgra:
          v = grey_of(p[4 * c + 2], p[4 * c + 1], p[4 * c]);
          break;
        case ChainImage::Uyvy:
          v = p[2 * c + 1];  // U Y V Y: the luma of each pixel
          break;
      }
      changed |= q[c] != v;
      q[c] = v;
    }
  }
  return changed;
}

// Every frame the image is read again; the name goes out when the cells changed (a film,
// a camera) or the matrix is new, so a still image does not make the relief read it again.
void on_gem_state(KoMatrix* x, t_symbol* s, int argc, t_atom* argv) {
  ChainImage im;
  if (is_render(argc, argv) && chain_image(state_of(argv), im)) {
    std::string why;
    std::uint8_t* cells = kodrawing::grey_matrix(*x->key, im.width, im.height, &why);
    if (!cells) {
      complain(x, why);
    } else {
      const bool fresh = cells != x->cells;
      x->cells = cells;
      if (take_image(im, cells) || fresh) send_name(x);
    }
  }
  outlet_anything(x->gemlist, s, argc, argv);
}

void* on_new(t_symbol*, int argc, t_atom* argv) {
  if (argc < 1 || argv[0].a_type != A_SYMBOL || argv[0].a_w.w_symbol == &s_) {
    pd_error(nullptr, "ko.matrix: give the matrix a name: [ko.matrix NAME]");
    return nullptr;
  }
  auto* x = reinterpret_cast<KoMatrix*>(pd_new(matrix_class));
  x->name = argv[0].a_w.w_symbol;
  x->key = new std::string(x->name->s_name);
  x->dir = canvas_getdir(canvas_getcurrent());
  x->out = outlet_new(&x->ob, &s_anything);
  x->gemlist = outlet_new(&x->ob, nullptr);
  ++holders()[x->name];
  return x;
}

void on_free(KoMatrix* x) {
  if (--holders()[x->name] == 0) {
    holders().erase(x->name);
    kodrawing::matrix_release(*x->key);
  }
  delete x->key;
}

}  // namespace

void setup_matrix_class() {
  class_set_extern_dir(gensym(library_dir().c_str()));
  matrix_class = class_new(gensym("ko.matrix"), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(on_new)),
                           reinterpret_cast<t_method>(on_free), sizeof(KoMatrix), CLASS_DEFAULT, A_GIMME, 0);
  class_set_extern_dir(&s_);
  class_addbang(matrix_class, reinterpret_cast<t_method>(on_bang));
  class_addmethod(matrix_class, reinterpret_cast<t_method>(on_fill), gensym("fill"), A_GIMME, 0);
  class_addmethod(matrix_class, reinterpret_cast<t_method>(on_set), gensym("set"), A_GIMME, 0);
  class_addmethod(matrix_class, reinterpret_cast<t_method>(on_load), gensym("load"), A_GIMME, 0);
  class_addmethod(matrix_class, reinterpret_cast<t_method>(on_gem_state), gensym("gem_state"), A_GIMME, 0);
  // Any other selector names a cell type: char, long, float32, float64.
  class_addanything(matrix_class, reinterpret_cast<t_method>(on_type));
}

}  // namespace kopd::gem
