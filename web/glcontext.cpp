// The host's OpenGL context in the web build: the page's canvas through the WebGL2
// fixed-function layer (web/webgl). Made on first use; under node there is none.
#include "host/jit/glcontext.h"

#include "host/jit/dispatch.h"
#include "host/jit/layer.h"
#include "web/webgl/fixed_function.h"

namespace kohost::gl {

namespace {

// The one context for the process. tried records that opening was attempted, so a failed open is
// not retried until close clears it. ok says the canvas opened, and why keeps the failure text
// that later callers get back.
struct Context {
  bool tried = false;
  bool ok = false;
  std::string why;
  Fns f{};
  jit::GlCalls calls{};
};

// Made on the first call and never freed here, so every later call and every function below share
// the same Context.
Context& cx() {
  static auto* c = new Context;
  return *c;
}

// The macro points each named Fns entry at the kowebgl function of the same name. The jit's
// GlCalls table then gets the immediate-mode and display-list subset of those same functions.
void fill(Context& c) {
#define KO_WEB_GL(name) c.f.name = &kowebgl::name;
  KO_WEB_GL(glGetError) KO_WEB_GL(glGetIntegerv) KO_WEB_GL(glViewport) KO_WEB_GL(glClearColor)
  KO_WEB_GL(glClearDepth) KO_WEB_GL(glClear) KO_WEB_GL(glEnable) KO_WEB_GL(glDisable) KO_WEB_GL(glMatrixMode)
  KO_WEB_GL(glLoadMatrixf) KO_WEB_GL(glLoadIdentity) KO_WEB_GL(glPushMatrix) KO_WEB_GL(glPopMatrix)
  KO_WEB_GL(glMultMatrixf) KO_WEB_GL(glLightfv) KO_WEB_GL(glLightModelfv) KO_WEB_GL(glLightModeli)
  KO_WEB_GL(glColorMaterial) KO_WEB_GL(glColor4f) KO_WEB_GL(glNormal3f) KO_WEB_GL(glTexCoord2f)
  KO_WEB_GL(glVertex3f) KO_WEB_GL(glBegin) KO_WEB_GL(glEnd) KO_WEB_GL(glLineWidth) KO_WEB_GL(glPointSize)
  KO_WEB_GL(glPolygonMode) KO_WEB_GL(glBlendFunc) KO_WEB_GL(glDepthFunc) KO_WEB_GL(glShadeModel)
  KO_WEB_GL(glFinish) KO_WEB_GL(glPushAttrib) KO_WEB_GL(glPopAttrib) KO_WEB_GL(glGenLists) KO_WEB_GL(glNewList)
  KO_WEB_GL(glEndList) KO_WEB_GL(glCallList) KO_WEB_GL(glDeleteLists)
#undef KO_WEB_GL
  c.calls.begin = kowebgl::glBegin;
  c.calls.end = kowebgl::glEnd;
  c.calls.vertex3f = kowebgl::glVertex3f;
  c.calls.normal3f = kowebgl::glNormal3f;
  c.calls.texcoord2f = kowebgl::glTexCoord2f;
  c.calls.genlists = kowebgl::glGenLists;
  c.calls.newlist = kowebgl::glNewList;
  c.calls.endlist = kowebgl::glEndList;
  c.calls.calllist = kowebgl::glCallList;
  c.calls.deletelists = kowebgl::glDeleteLists;
}

}  // namespace

// Only the first call since start or since close opens the canvas. On success it fills both tables
// and installs the calls with set_real before telling attached objects, so their dest_changed
// handlers already see a working context. Later calls just return the cached result.
bool make_current(std::string* why) {
  Context& c = cx();
  if (!c.tried) {
    c.tried = true;
    c.ok = kowebgl::open(&c.why);
    if (c.ok) {
      fill(c);
      set_real(&c.calls);
      // Loops over a copy of the attached list, so a handler that attaches or detaches does not
      // disturb the loop; still_attached skips any object removed meanwhile.
      for (jit::Ob3d* o : std::vector<jit::Ob3d*>(jit::attached()))
        if (jit::still_attached(o)) jit::call_simple(o->owner, jit::lsyms().dest_changed);
    }
  }
  // why is written only on failure and left untouched on success.
  if (!c.ok && why) *why = c.why;
  return c.ok;
}

bool exists() { return cx().ok; }
const Fns& fns() { return cx().f; }
// A failed open short-circuits, so kowebgl::bind_target is not reached and why holds the open
// failure.
bool bind_target(int w, int h, std::string* why) { return make_current(why) && kowebgl::bind_target(w, h, why); }
int target_width() { return kowebgl::target_width(); }
int target_height() { return kowebgl::target_height(); }
bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) { return kowebgl::read_rgb(w, h, out); }

// Does nothing unless a context is open. Owners get dest_closing while it still exists. Clearing
// tried lets the next make_current open it anew.
void close() {
  Context& c = cx();
  if (!c.ok) return;
  for (jit::Ob3d* o : std::vector<jit::Ob3d*>(jit::attached()))
    if (jit::still_attached(o)) jit::call_simple(o->owner, jit::lsyms().dest_closing);
  kowebgl::close();
  set_real(nullptr);
  c.ok = c.tried = false;
  c.why.clear();
}

}  // namespace kohost::gl
