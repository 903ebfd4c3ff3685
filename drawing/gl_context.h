// The seam between the drawing layer and its host's OpenGL: the fixed-function calls the
// layer (and a host's own scene setup) makes, and the host's current context. kohost
// provides an offscreen EGL context, the Pd library GEM's window, the web build WebGL2;
// the layer draws with whichever the host registered.
#pragma once

#include <GL/gl.h>

#include <string>

namespace kodrawing {

#define KO_GL_FUNCTIONS(X)                                                                                    \
  X(glGetError) X(glGetIntegerv) X(glGetFloatv) X(glViewport) X(glClearColor) X(glClearDepth) X(glClear)     \
  X(glEnable) X(glDisable) X(glIsEnabled) X(glMatrixMode) X(glLoadMatrixf) X(glLoadIdentity) X(glMultMatrixf) \
  X(glPushMatrix) X(glPopMatrix) X(glLightfv) X(glLightModelfv) X(glLightModeli) X(glColorMaterial)          \
  X(glColor4f) X(glNormal3f) X(glTexCoord2f) X(glVertex3f) X(glBegin) X(glEnd) X(glLineWidth) X(glPointSize) \
  X(glPolygonMode) X(glBlendFunc) X(glDepthFunc) X(glShadeModel) X(glFinish) X(glPushAttrib) X(glPopAttrib)  \
  X(glGenLists) X(glNewList) X(glEndList) X(glCallList) X(glDeleteLists)

struct GlFunctions {
#define KO_GL_MEMBER(name) decltype(&::name) name;
  KO_GL_FUNCTIONS(KO_GL_MEMBER)
#undef KO_GL_MEMBER
};

class GlContext {
 public:
  // Makes the context current, creating it where the host makes one on demand. False,
  // with the reason, when there is none to be had.
  virtual bool make_current(std::string* why) = 0;
  // True while a context exists; never creates one.
  virtual bool exists() const = 0;
  // Its functions; valid while it exists.
  virtual const GlFunctions& gl() const = 0;

 protected:
  ~GlContext() = default;
};

// The host's context, or null for none: the layer draws with it.
void set_gl_context(GlContext* c);
GlContext* gl_context();

// The host tells the layer that its context has just been made (the objects' OpenGL calls
// go to it from now on, and every attached object hears "dest_changed") or is about to
// end (every attached object hears "dest_closing" with it current, then the objects' calls
// go nowhere).
void context_made(const GlFunctions& gl);
void context_closing();
// The context has already ended without warning (a host that learns of it late): every
// attached object hears "dest_closing" with its calls going nowhere, since what they would
// release went with the context.
void context_lost();

}  // namespace kodrawing
