// The OpenGL functions of a context, as one table: a host's context fills it (kohost's EGL
// context, GEM's in Pd, the web page's WebGL2 layer), the drawing layer places objects and
// hosts set up their scenes through it, and the drawing objects' calls (sdk/gl.h) go
// through it. Plain C types, so neither objects nor the layer need the system's GL headers.
#pragma once

#include "sdk/host_api.h"

// The calling convention of the system's OpenGL functions: __stdcall on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define KO_GLAPI __stdcall
#else
#define KO_GLAPI
#endif

// X(return type, name, (parameters)) for every function of the table, by their OpenGL
// names and types (GLenum, GLbitfield and GLuint are unsigned int, GLint and GLsizei int,
// GLfloat and GLclampf float, GLclampd double, GLboolean unsigned char).
#define KO_GL_FUNCTIONS(X)                                                             \
  X(unsigned int, glGetError, ())                                                      \
  X(void, glGetIntegerv, (unsigned int pname, int* params))                            \
  X(void, glGetFloatv, (unsigned int pname, float* params))                            \
  X(void, glViewport, (int x, int y, int width, int height))                           \
  X(void, glClearColor, (float red, float green, float blue, float alpha))             \
  X(void, glClearDepth, (double depth))                                                \
  X(void, glClear, (unsigned int mask))                                                \
  X(void, glEnable, (unsigned int cap))                                                \
  X(void, glDisable, (unsigned int cap))                                               \
  X(unsigned char, glIsEnabled, (unsigned int cap))                                    \
  X(void, glMatrixMode, (unsigned int mode))                                           \
  X(void, glLoadMatrixf, (const float* m))                                             \
  X(void, glLoadIdentity, ())                                                          \
  X(void, glMultMatrixf, (const float* m))                                             \
  X(void, glPushMatrix, ())                                                            \
  X(void, glPopMatrix, ())                                                             \
  X(void, glLightfv, (unsigned int light, unsigned int pname, const float* params))    \
  X(void, glLightModelfv, (unsigned int pname, const float* params))                   \
  X(void, glLightModeli, (unsigned int pname, int param))                              \
  X(void, glColorMaterial, (unsigned int face, unsigned int mode))                     \
  X(void, glColor4f, (float red, float green, float blue, float alpha))                \
  X(void, glNormal3f, (float nx, float ny, float nz))                                  \
  X(void, glTexCoord2f, (float s, float t))                                            \
  X(void, glVertex3f, (float x, float y, float z))                                     \
  X(void, glBegin, (unsigned int mode))                                                \
  X(void, glEnd, ())                                                                   \
  X(void, glLineWidth, (float width))                                                  \
  X(void, glPointSize, (float size))                                                   \
  X(void, glPolygonMode, (unsigned int face, unsigned int mode))                       \
  X(void, glBlendFunc, (unsigned int sfactor, unsigned int dfactor))                   \
  X(void, glDepthFunc, (unsigned int func))                                            \
  X(void, glShadeModel, (unsigned int mode))                                           \
  X(void, glFinish, ())                                                                \
  X(void, glPushAttrib, (unsigned int mask))                                           \
  X(void, glPopAttrib, ())                                                             \
  X(unsigned int, glGenLists, (int range))                                             \
  X(void, glNewList, (unsigned int list, unsigned int mode))                           \
  X(void, glEndList, ())                                                               \
  X(void, glCallList, (unsigned int list))                                             \
  X(void, glDeleteLists, (unsigned int list, int range))

namespace kosdk {

struct GlFunctions {
#define KO_GL_MEMBER(ret, name, params) ret(KO_GLAPI* name) params;
  KO_GL_FUNCTIONS(KO_GL_MEMBER)
#undef KO_GL_MEMBER
};

// The table the drawing objects' calls go through: the current context's, a host's filter
// in front of it (kohost's GL trace), or, with no context, one whose every call does
// nothing (glGenLists gives 0). Set by the drawing layer only.
KO_HOST_API extern const GlFunctions* object_gl;

}  // namespace kosdk
