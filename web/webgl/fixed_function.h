// OpenGL's fixed-function pipeline, as far as the drawing layer, render and the drawing
// objects use it, over WebGL2: immediate mode (quads, quad strips and polygons made into
// triangles), display lists, the matrix stacks, lighting with colour material and
// two-sided lighting, depth, blending, polygon modes (outlines and points made on the
// CPU), and push/pop of attributes. Each function has the name, the arguments and the
// errors (glGetError) of its OpenGL namesake; the types are spelled out so that this
// header goes beside any GL header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kowebgl {

// The canvas context (web/webgl/gpu.h): made on first use, false with the reason when
// there is none.
bool open(std::string* why);
bool is_open();
// Frees the GPU objects and forgets every list and state: the next open starts afresh.
void close();
// Draws into the canvas at w x h from now on; false, with the reason, when it cannot be
// that size.
bool bind_target(int w, int h, std::string* why);
int target_width();
int target_height();
// The target's pixels, RGB, rows from the bottom up, after everything drawn so far.
bool read_rgb(int w, int h, std::vector<std::uint8_t>& out);

unsigned int glGetError();
void glGetIntegerv(unsigned int pname, int* params);
void glGetFloatv(unsigned int pname, float* params);
void glViewport(int x, int y, int width, int height);
void glClearColor(float r, float g, float b, float a);
void glClearDepth(double depth);
void glClear(unsigned int mask);
void glEnable(unsigned int cap);
void glDisable(unsigned int cap);
unsigned char glIsEnabled(unsigned int cap);
void glMatrixMode(unsigned int mode);
void glLoadMatrixf(const float* m);
void glLoadIdentity();
void glMultMatrixf(const float* m);
void glPushMatrix();
void glPopMatrix();
void glLightfv(unsigned int light, unsigned int pname, const float* params);
void glLightModelfv(unsigned int pname, const float* params);
void glLightModeli(unsigned int pname, int param);
void glColorMaterial(unsigned int face, unsigned int mode);
void glColor4f(float r, float g, float b, float a);
void glNormal3f(float x, float y, float z);
void glTexCoord2f(float s, float t);
void glVertex3f(float x, float y, float z);
void glBegin(unsigned int mode);
void glEnd();
void glLineWidth(float width);
void glPointSize(float size);
void glPolygonMode(unsigned int face, unsigned int mode);
void glBlendFunc(unsigned int sfactor, unsigned int dfactor);
void glDepthFunc(unsigned int func);
void glShadeModel(unsigned int mode);
void glFinish();
void glPushAttrib(unsigned int mask);
void glPopAttrib();
unsigned int glGenLists(int range);
void glNewList(unsigned int list, unsigned int mode);
void glEndList();
void glCallList(unsigned int list);
void glDeleteLists(unsigned int list, int range);

}  // namespace kowebgl
