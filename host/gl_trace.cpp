// The GL trace: the drawing objects' OpenGL calls printed as "glNAME ARG ..." lines, each
// then passed on to the context.
#include <string>

#include "drawing/drawing.h"
#include "host/patch.h"

namespace kohost {

namespace {

// The sink that receives the printed lines, with the pointer handed back to it on each call; with
// no sink, lines are dropped while the calls still reach the context.
struct Trace {
  GlTraceSink sink = nullptr;
  void* ctx = nullptr;
};

// A single process-wide record, made on first use, shared by every traced function below.
Trace& trace() {
  static Trace t;
  return t;
}

void line(const std::string& text) {
  if (trace().sink) trace().sink(trace().ctx, text);
}

// Each traced function prints its line first and then forwards to this table, so a line always
// comes before the call it names.
const kosdk::GlFunctions& real() { return kodrawing::context_functions(); }

// Modes 0 to 9 are named in this order; any other value prints as a number, so 12 gives "12".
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

void KO_GLAPI t_begin(unsigned int m) {
  line("glBegin " + mode_name(m));
  real().glBegin(m);
}
void KO_GLAPI t_end() {
  line("glEnd");
  real().glEnd();
}
void KO_GLAPI t_vertex(float x, float y, float z) {
  line("glVertex3f " + f(x) + " " + f(y) + " " + f(z));
  real().glVertex3f(x, y, z);
}
void KO_GLAPI t_normal(float x, float y, float z) {
  line("glNormal3f " + f(x) + " " + f(y) + " " + f(z));
  real().glNormal3f(x, y, z);
}
void KO_GLAPI t_texcoord(float s, float t) {
  line("glTexCoord2f " + f(s) + " " + f(t));
  real().glTexCoord2f(s, t);
}
// The line shows the count asked for, not the first list id the context returns.
unsigned int KO_GLAPI t_genlists(int n) {
  line("glGenLists " + std::to_string(n));
  return real().glGenLists(n);
}
void KO_GLAPI t_newlist(unsigned int id, unsigned int mode) {
  line("glNewList " + std::to_string(id) + " " + list_mode_name(mode));
  real().glNewList(id, mode);
}
void KO_GLAPI t_endlist() {
  line("glEndList");
  real().glEndList();
}
void KO_GLAPI t_calllist(unsigned int id) {
  line("glCallList " + std::to_string(id));
  real().glCallList(id);
}
void KO_GLAPI t_deletelists(unsigned int id, int n) {
  line("glDeleteLists " + std::to_string(id) + " " + std::to_string(n));
  real().glDeleteLists(id, n);
}

// The objects' calls, traced; the table's other functions are never theirs.
constexpr kosdk::GlFunctions traced() {
  kosdk::GlFunctions t{};
  t.glBegin = t_begin;
  t.glEnd = t_end;
  t.glVertex3f = t_vertex;
  t.glNormal3f = t_normal;
  t.glTexCoord2f = t_texcoord;
  t.glGenLists = t_genlists;
  t.glNewList = t_newlist;
  t.glEndList = t_endlist;
  t.glCallList = t_calllist;
  t.glDeleteLists = t_deletelists;
  return t;
}
// Built at compile time, so the address given to the filter stays valid for the whole run.
constexpr kosdk::GlFunctions kTrace = traced();

}  // namespace

// Turning on stores the new sink and context. Turning off only removes the filter and keeps the
// stored sink, so a later gl_trace_off_for with the same context still matches.
void gl_trace(bool on, GlTraceSink sink, void* ctx) {
  if (on) {
    trace().sink = sink;
    trace().ctx = ctx;
  }
  kodrawing::set_object_calls_filter(on ? &kTrace : nullptr);
}

// Only the caller whose context is stored can stop the trace. It clears the sink and context and
// removes the filter; other callers change nothing.
void gl_trace_off_for(void* ctx) {
  if (trace().ctx != ctx) return;
  trace() = {};
  kodrawing::set_object_calls_filter(nullptr);
}

}  // namespace kohost
