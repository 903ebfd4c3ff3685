// The OpenGL calls a drawing object makes. They keep their OpenGL names but go through the
// table of the host's current context (sdk/gl_functions.h): its functions, the same calls
// printed for the GL trace, or nothing when there is no context. Objects include this
// header and never <GL/gl.h>.
#pragma once

#include "sdk/gl_functions.h"

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;

#ifndef GL_POINTS
#define GL_POINTS 0x0000
#define GL_LINES 0x0001
#define GL_LINE_LOOP 0x0002
#define GL_LINE_STRIP 0x0003
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
#define GL_QUADS 0x0007
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009
#define GL_COMPILE 0x1300
#define GL_COMPILE_AND_EXECUTE 0x1301
#endif

inline void glBegin(GLenum mode) { kosdk::object_gl->glBegin(mode); }
inline void glEnd() { kosdk::object_gl->glEnd(); }
inline void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { kosdk::object_gl->glVertex3f(x, y, z); }
inline void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { kosdk::object_gl->glNormal3f(x, y, z); }
inline void glTexCoord2f(GLfloat s, GLfloat t) { kosdk::object_gl->glTexCoord2f(s, t); }
inline GLuint glGenLists(GLsizei range) { return kosdk::object_gl->glGenLists(range); }
inline void glNewList(GLuint list, GLenum mode) { kosdk::object_gl->glNewList(list, mode); }
inline void glEndList() { kosdk::object_gl->glEndList(); }
inline void glCallList(GLuint list) { kosdk::object_gl->glCallList(list); }
inline void glDeleteLists(GLuint list, GLsizei range) { kosdk::object_gl->glDeleteLists(list, range); }
