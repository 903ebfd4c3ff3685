// The offscreen OpenGL context: Mesa through EGL, no display, a compatibility-profile
// context drawing into a framebuffer object. Made on first use and kept current.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "host/render_context.h"

namespace kohost {

namespace {

// What the context needs beyond the drawing layer's functions: its framebuffer and the
// reading back of its pixels.
#define KO_EGL_GL_FUNCS(X)                                                                               \
  X(glGetString) X(glReadPixels) X(glPixelStorei) X(glGenFramebuffers) X(glBindFramebuffer)              \
  X(glDeleteFramebuffers) X(glGenRenderbuffers) X(glBindRenderbuffer) X(glDeleteRenderbuffers)           \
  X(glRenderbufferStorage) X(glFramebufferRenderbuffer) X(glCheckFramebufferStatus)

// One pointer per function named in KO_EGL_GL_FUNCS, each typed as the system's own declaration of
// it; load_functions fills them through eglGetProcAddress.
struct TargetFns {
#define KO_GL_MEMBER(name) decltype(&::name) name;
  KO_EGL_GL_FUNCS(KO_GL_MEMBER)
#undef KO_GL_MEMBER
};

// All the state of the one context. `tried` stops creation from being attempted again until
// close() clears it. `ok` is true only after create() succeeded. `why` keeps the reason of the
// last failure. `w` and `h` give the size of the framebuffer built now, 0 when there is none.
struct Context {
  bool tried = false;
  bool ok = false;
  std::string why;
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLContext ctx = EGL_NO_CONTEXT;
  EGLSurface surf = EGL_NO_SURFACE;
  kosdk::GlFunctions f{};
  TargetFns t{};
  GLuint fbo = 0, color = 0, depth = 0;
  int w = 0, h = 0;
};

// Matches `word` only as a whole space-separated token. In "EGL_AB EGL_A", the search for "EGL_A"
// first hits "EGL_AB", where p[n] is 'B', so it moves past it and matches the second token. A null
// list gives false.
bool has_word(const char* list, const char* word) {
  if (!list) return false;
  const std::size_t n = std::strlen(word);
  for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The EGL error code is read at once, so it belongs to the call that just failed.
std::string egl_error(const char* what) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}

// Ends the context. The display stays initialised (and the driver loaded) for the next
// context: the driver keeps a little memory across its own teardown.
void teardown(Context& c) {
  // The context and surface are released as current before they are destroyed.
  if (c.dpy != EGL_NO_DISPLAY) {
    eglMakeCurrent(c.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c.surf != EGL_NO_SURFACE) eglDestroySurface(c.dpy, c.surf);
    if (c.ctx != EGL_NO_CONTEXT) eglDestroyContext(c.dpy, c.ctx);
  }
  c.ctx = EGL_NO_CONTEXT;
  c.surf = EGL_NO_SURFACE;
  // The framebuffer names belonged to the destroyed context, so they are only cleared here, not
  // deleted.
  c.fbo = c.color = c.depth = 0;
  c.w = c.h = 0;
  c.ok = false;
}

// Prefers Mesa's surfaceless platform, which needs no display server, when the client extensions
// list it. Otherwise it falls back to the default display. A null extension string counts as no
// match.
EGLDisplay open_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_word(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The drawing layer's table has the system's own types and calling convention.
#define KO_GL_SAME_TYPE(ret, name, params) \
  static_assert(std::is_same_v<decltype(kosdk::GlFunctions::name), decltype(&::name)>, #name);
// Fails the build if any entry of the drawing layer's table differs in type from the system
// prototype.
KO_GL_FUNCTIONS(KO_GL_SAME_TYPE)
#undef KO_GL_SAME_TYPE

bool load_functions(Context& c) {
  // Goes on past a missing function so that every entry is tried. `why` ends up naming the last
  // one missing.
  bool all = true;
#define KO_GL_LOAD(table, name)                                                  \
  c.table.name = reinterpret_cast<decltype(c.table.name)>(eglGetProcAddress(#name)); \
  if (!c.table.name) {                                                           \
    c.why = "the OpenGL function " #name " is missing";                         \
    all = false;                                                                 \
  }
#define KO_GL_LOAD_F(ret, name, params) KO_GL_LOAD(f, name)
#define KO_GL_LOAD_T(name) KO_GL_LOAD(t, name)
  KO_GL_FUNCTIONS(KO_GL_LOAD_F)
  KO_EGL_GL_FUNCS(KO_GL_LOAD_T)
#undef KO_GL_LOAD_T
#undef KO_GL_LOAD_F
#undef KO_GL_LOAD
  return all;
}

bool create(Context& c) {
  // When set to any value, this turns off OpenGL before EGL is touched.
  if (std::getenv("KOHOST_NO_GL")) {
    c.why = "KOHOST_NO_GL is set";
    return false;
  }
  // The display is opened and initialised only once and survives teardown, so a context made again
  // after close() skips this step.
  if (c.dpy == EGL_NO_DISPLAY) {
    EGLDisplay dpy = open_display();
    if (dpy == EGL_NO_DISPLAY) {
      c.why = egl_error("eglGetDisplay");
      return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
      c.why = egl_error("eglInitialize");
      return false;
    }
    c.dpy = dpy;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    c.why = egl_error("eglBindAPI(OpenGL)");
    return false;
  }
  const EGLint pbuffer_config[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
                                   EGL_NONE};
  const EGLint any_config[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The first choice is a pbuffer-capable 8-bit RGB configuration with a 24-bit depth buffer.
  // Failing that, any configuration that renders OpenGL is taken, and the context then has no
  // surface.
  bool pbuffer = eglChooseConfig(c.dpy, pbuffer_config, &config, 1, &count) && count > 0;
  if (!pbuffer && !(eglChooseConfig(c.dpy, any_config, &config, 1, &count) && count > 0)) {
    c.why = "no EGL configuration renders OpenGL";
    return false;
  }
  const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  c.ctx = eglCreateContext(c.dpy, config, EGL_NO_CONTEXT, compat);
  // A driver that refuses the compatibility-profile attributes gets a second try with default
  // attributes.
  if (c.ctx == EGL_NO_CONTEXT) c.ctx = eglCreateContext(c.dpy, config, EGL_NO_CONTEXT, nullptr);
  if (c.ctx == EGL_NO_CONTEXT) {
    c.why = egl_error("eglCreateContext");
    return false;
  }
  // Drawing goes to a framebuffer object; the small pbuffer only gives the context a home.
  if (pbuffer) {
    const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    c.surf = eglCreatePbufferSurface(c.dpy, config, size);
  }
  // Without a pbuffer, c.surf is still EGL_NO_SURFACE here, so the context is made current with no
  // surface at all.
  if (!eglMakeCurrent(c.dpy, c.surf, c.surf, c.ctx)) {
    c.why = egl_error("eglMakeCurrent");
    return false;
  }
  if (!load_functions(c)) return false;
  // Reading GL_VERSION checks that the current context really answers OpenGL calls.
  const auto* version = reinterpret_cast<const char*>(c.t.glGetString(GL_VERSION));
  if (!version) {
    c.why = "the context gives no OpenGL version";
    return false;
  }
  return true;
}

class EglContext final : public RenderContext {
 public:
  bool make_current(std::string* why) override;
  bool exists() const override { return c_.ok; }
  const kosdk::GlFunctions& gl() const override { return c_.f; }
  bool bind_target(int w, int h, std::string* why) override;
  int target_width() const override { return c_.w; }
  int target_height() const override { return c_.h; }
  bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) override;
  void close() override;

 private:
  Context c_;
};

// Only the first call creates the context. A failed attempt is torn down with its reason kept, and
// later calls return that same reason without retrying. Since close() returns early when ok is
// false, the failure stands for the life of this object.
bool EglContext::make_current(std::string* why) {
  Context& c = c_;
  if (!c.tried) {
    c.tried = true;
    c.ok = create(c);
    if (!c.ok) {
      const std::string reason = c.why;
      teardown(c);
      c.why = reason;
    } else {
      kodrawing::context_made();
    }
  } else if (c.ok && eglGetCurrentContext() != c.ctx) {
    eglMakeCurrent(c.dpy, c.surf, c.surf, c.ctx);
  }
  if (!c.ok && why) *why = c.why;
  return c.ok;
}

// Reuses the framebuffer when the size is unchanged and rebuilds it otherwise. For example, 640 x
// 480 followed by 640 x 480 only rebinds, while a later 800 x 600 deletes the old one and makes
// new buffers.
bool EglContext::bind_target(int w, int h, std::string* why) {
  Context& c = c_;
  if (!make_current(why)) return false;
  const TargetFns& f = c.t;
  if (c.fbo && c.w == w && c.h == h) {
    f.glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
    return true;
  }
  if (c.fbo) {
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f.glDeleteFramebuffers(1, &c.fbo);
    f.glDeleteRenderbuffers(1, &c.color);
    f.glDeleteRenderbuffers(1, &c.depth);
    c.fbo = c.color = c.depth = 0;
    c.w = c.h = 0;
  }
  // The size is checked against GL_MAX_RENDERBUFFER_SIZE. With a limit of 16384, a width of 20000
  // is refused before anything is allocated.
  GLint limit = 0;
  c.f.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  if (w > limit || h > limit) {
    if (why) *why = "the image is larger than the context's limit of " + std::to_string(limit);
    return false;
  }
  f.glGenFramebuffers(1, &c.fbo);
  f.glGenRenderbuffers(1, &c.color);
  f.glGenRenderbuffers(1, &c.depth);
  f.glBindRenderbuffer(GL_RENDERBUFFER, c.color);
  f.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  f.glBindRenderbuffer(GL_RENDERBUFFER, c.depth);
  f.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  f.glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
  f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c.color);
  f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c.depth);
  // An incomplete framebuffer is deleted at once. c.w and c.h were already zeroed above, so
  // read_rgb will refuse until a later bind succeeds.
  if (f.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (why) *why = "the framebuffer for " + std::to_string(w) + " x " + std::to_string(h) + " is incomplete";
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f.glDeleteFramebuffers(1, &c.fbo);
    f.glDeleteRenderbuffers(1, &c.color);
    f.glDeleteRenderbuffers(1, &c.depth);
    c.fbo = c.color = c.depth = 0;
    return false;
  }
  c.w = w;
  c.h = h;
  return true;
}

// Reads only at the size that is bound now. glFinish lets the drawing complete first. Pack
// alignment 1 keeps each row at exactly w * 3 bytes, so a width of 5 gives rows of 15 bytes rather
// than 16. Rows come bottom first, as glReadPixels returns them.
bool EglContext::read_rgb(int w, int h, std::vector<std::uint8_t>& out) {
  Context& c = c_;
  if (!c.ok || !c.fbo || w != c.w || h != c.h) return false;
  out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  c.f.glFinish();
  c.t.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  c.t.glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return true;
}

void EglContext::close() {
  Context& c = c_;
  if (!c.ok) return;
  // The context is made current so the drawing layer can release its objects in it before
  // teardown. Clearing `tried` lets the next make_current create a fresh context on the kept
  // display.
  eglMakeCurrent(c.dpy, c.surf, c.surf, c.ctx);
  kodrawing::context_closing();
  teardown(c);
  c.tried = false;
  c.why.clear();
}

}  // namespace

// The caller owns the returned context. Nothing is created until its first make_current.
RenderContext* new_render_context() { return new EglContext; }

}  // namespace kohost
