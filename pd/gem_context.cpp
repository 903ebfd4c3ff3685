// GEM's OpenGL context as the drawing layer's: its functions come from
// glXGetProcAddressARB, found in GEM's libGL at the first frame, and the layer learns of a
// context at the first frame drawn with it and of its end when GEM announces it
// (`__gem_context 0` to `__gemBase`, sent while the context is still current).
#include <dlfcn.h>

#include <string>

#include "pd/gem.h"

namespace kopd::gem {

namespace {

using GetProc = void (*(*)(const unsigned char*))();
using GetCurrentContext = void* (*)();

// A GLX function of GEM's libGL: in the global scope when Pd loaded GEM so, else in the
// library GEM brought in.
void* glx_symbol(const char* name) {
  if (void* p = dlsym(RTLD_DEFAULT, name)) return p;
  void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!gl) return nullptr;
  void* p = dlsym(gl, name);
  dlclose(gl);  // only the reference this call took
  return p;
}

class GemContext final : public kodrawing::GlContext {
 public:
  // GEM keeps its context current; the layer never switches contexts behind its back.
  bool make_current(std::string* why) override {
    if (known_ && current() == known_) return true;
    if (why) *why = known_ ? "GEM's context is not current" : "no GEM window";
    return false;
  }
  bool exists() const override { return known_ != nullptr; }
  const kosdk::GlFunctions& gl() const override { return f_; }

  const kosdk::GlFunctions* at_render() {
    std::string why;
    if (!resolved_ && !resolve(&why)) return complain(why);
    void* now = current();
    if (!now) return complain("no OpenGL context is current");
    if (now != known_) {
      // Another context than the one the objects know, whose end went unannounced: what
      // they kept in it is gone with it.
      if (known_) kodrawing::context_lost();
      known_ = now;
      kodrawing::context_made();
    }
    said_ = false;
    return &f_;
  }

  void closing() {
    if (!known_) return;
    if (current() == known_)
      kodrawing::context_closing();
    else
      kodrawing::context_lost();
    known_ = nullptr;
  }

 private:
  void* current() const { return current_context_ ? current_context_() : nullptr; }

  bool resolve(std::string* why) {
    const auto get_proc = reinterpret_cast<GetProc>(glx_symbol("glXGetProcAddressARB"));
    current_context_ = reinterpret_cast<GetCurrentContext>(glx_symbol("glXGetCurrentContext"));
    if (!get_proc || !current_context_) {
      *why = "GEM's libGL.so.1 with GLX is not loaded";
      return false;
    }
#define KO_GL_RESOLVE(ret, name, params)                                                               \
  f_.name = reinterpret_cast<decltype(f_.name)>(get_proc(reinterpret_cast<const unsigned char*>(#name))); \
  if (!f_.name) {                                                                                      \
    *why = "the OpenGL function " #name " is missing";                                               \
    return false;                                                                                      \
  }
    KO_GL_FUNCTIONS(KO_GL_RESOLVE)
#undef KO_GL_RESOLVE
    resolved_ = true;
    return true;
  }

  // One line for a run of frames that cannot draw.
  const kosdk::GlFunctions* complain(const std::string& why) {
    if (!said_) pd_error(nullptr, "ko: drawing objects cannot draw in GEM's chain: %s", why.c_str());
    said_ = true;
    return nullptr;
  }

  kosdk::GlFunctions f_{};
  GetCurrentContext current_context_ = nullptr;
  bool resolved_ = false;
  bool said_ = false;
  void* known_ = nullptr;  // the GLX context the objects draw with
};

GemContext& context() {
  static GemContext c;
  return c;
}

// What listens on __gemBase, beside GEM's own objects.
struct Listener {
  t_pd pd;
};

void on_gem_context(Listener*, t_symbol*, int argc, t_atom* argv) {
  if (argc >= 1 && argv[0].a_type == A_FLOAT && argv[0].a_w.w_float == 0) context().closing();
}

// Whatever else GEM tells its objects there is not ours.
void on_other(Listener*, t_symbol*, int, t_atom*) {}

}  // namespace

const kosdk::GlFunctions* context_at_render() { return context().at_render(); }

bool loaded() { return zgetfn(&pd_objectmaker, gensym("gemhead")) != nullptr; }

void setup() {
  kodrawing::set_gl_context(&context());
  t_class* listener = class_new(gensym("ko-gem-context"), nullptr, nullptr, sizeof(Listener), CLASS_PD, A_NULL);
  class_addmethod(listener, reinterpret_cast<t_method>(on_gem_context), gensym("__gem_context"), A_GIMME, 0);
  class_addanything(listener, reinterpret_cast<t_method>(on_other));
  pd_bind(pd_new(listener), gensym("__gemBase"));
  setup_matrix_class();
}

}  // namespace kopd::gem
