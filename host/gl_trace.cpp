// The GL trace: the drawing objects' OpenGL calls printed as "glNAME ARG ..." lines, each
// then passed on to the context.
#include <string>

#include "drawing/object_gl.h"
#include "host/patch.h"

namespace kohost {

namespace {

struct Trace {
  GlTraceSink sink = nullptr;
  void* ctx = nullptr;
};

Trace& trace() {
  static Trace t;
  return t;
}

void line(const std::string& text) {
  if (trace().sink) trace().sink(trace().ctx, text);
}

const jit::GlCalls& real() { return kodrawing::context_calls(); }

std::string mode_name(unsigned int m) {
  static const char* const prims[] = {"GL_POINTS",       "GL_LINES",  "GL_LINE_LOOP",  "GL_LINE_STRIP",
                                      "GL_TRIANGLES",    "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS",
                                      "GL_QUAD_STRIP",   "GL_POLYGON"};
  if (m < 10) return prims[m];
  return std::to_string(m);
}

std::string list_mode_name(unsigned int m) {
  if (m == 0x1300) return "GL_COMPILE";
  if (m == 0x1301) return "GL_COMPILE_AND_EXECUTE";
  return std::to_string(m);
}

std::string f(float v) { return format_float(v); }

void t_begin(unsigned int m) {
  line("glBegin " + mode_name(m));
  real().begin(m);
}
void t_end() {
  line("glEnd");
  real().end();
}
void t_vertex(float x, float y, float z) {
  line("glVertex3f " + f(x) + " " + f(y) + " " + f(z));
  real().vertex3f(x, y, z);
}
void t_normal(float x, float y, float z) {
  line("glNormal3f " + f(x) + " " + f(y) + " " + f(z));
  real().normal3f(x, y, z);
}
void t_texcoord(float s, float t) {
  line("glTexCoord2f " + f(s) + " " + f(t));
  real().texcoord2f(s, t);
}
unsigned int t_genlists(int n) {
  line("glGenLists " + std::to_string(n));
  return real().genlists(n);
}
void t_newlist(unsigned int id, unsigned int mode) {
  line("glNewList " + std::to_string(id) + " " + list_mode_name(mode));
  real().newlist(id, mode);
}
void t_endlist() {
  line("glEndList");
  real().endlist();
}
void t_calllist(unsigned int id) {
  line("glCallList " + std::to_string(id));
  real().calllist(id);
}
void t_deletelists(unsigned int id, int n) {
  line("glDeleteLists " + std::to_string(id) + " " + std::to_string(n));
  real().deletelists(id, n);
}

const jit::GlCalls kTrace{t_begin,    t_end,     t_vertex,  t_normal,   t_texcoord,
                          t_genlists, t_newlist, t_endlist, t_calllist, t_deletelists};

}  // namespace

void gl_trace(bool on, GlTraceSink sink, void* ctx) {
  if (on) {
    trace().sink = sink;
    trace().ctx = ctx;
  }
  kodrawing::set_calls_filter(on ? &kTrace : nullptr);
}

void gl_trace_off_for(void* ctx) {
  if (trace().ctx != ctx) return;
  trace() = {};
  kodrawing::set_calls_filter(nullptr);
}

}  // namespace kohost
