/*
 * Turns the host-side effects of the plug-in core into text lines in one shared log that tests
 * compare against. Outlet sends become "out N: selector args", console posts become "post" or
 * "error" lines, and drawing calls through the Recording context become "gl" lines. The
 * kocore::adapter functions give each object a calloc'd record with a kosdk::Instance behind
 * o_host holding its outlets and inlet count, and freeobject tears these down after the core's
 * end_instance. gensym interns symbols for the life of the process.
 */
#include "support/bare_host.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <unordered_map>

#include "core/adapter.h"
#include "core/classes.h"

namespace kosdk {

// index is 0 from new_outlet until outlet_numbered sets it; it prints as the N in "out N:".
struct Outlet {
  int index;
};

// An Instance is reached through Object::o_host, created in new_record and deleted in freeobject.
struct Instance {
  std::vector<Outlet*> outlets;  // leftmost first
  int inlets = 1;
};

}  // namespace kosdk

namespace bare {

// The function-local static is created on first use from any caller. Nothing in this file clears
// it.
std::vector<std::string>& log() {
  static std::vector<std::string> lines;
  return lines;
}

namespace {

// to_string prints floats with six decimals, so 2.5 becomes "2.500000". Any type other than long
// or float is read as a symbol, and a null symbol gives an empty string.
std::string atom_text(const kosdk::Atom& a) {
  if (a.a_type == kosdk::A_LONG) return std::to_string(a.a_w.w_long);
  if (a.a_type == kosdk::A_FLOAT) return std::to_string(a.a_w.w_float);
  return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
}

// A null outlet prints index -1 instead of being dereferenced.
void out_line(const kosdk::Outlet* o, const char* sel, int argc, const kosdk::Atom* argv) {
  std::string line = "out " + std::to_string(o ? o->index : -1) + ": " + sel;
  for (int i = 0; i < argc; ++i) line += " " + atom_text(argv[i]);
  log().push_back(line);
}

std::string f(float v) { return std::to_string(v); }
void gl(std::string line) { log().push_back("gl " + std::move(line)); }

// The calls the layer and the drawing objects make, written down.
void KO_GLAPI r_begin(unsigned int m) { gl("glBegin " + std::to_string(m)); }
void KO_GLAPI r_end() { gl("glEnd"); }
void KO_GLAPI r_vertex(float x, float y, float z) { gl("glVertex3f " + f(x) + " " + f(y) + " " + f(z)); }
void KO_GLAPI r_normal(float x, float y, float z) { gl("glNormal3f " + f(x) + " " + f(y) + " " + f(z)); }
void KO_GLAPI r_texcoord(float s, float t) { gl("glTexCoord2f " + f(s) + " " + f(t)); }
void KO_GLAPI r_color(float r, float g, float b, float a) {
  gl("glColor4f " + f(r) + " " + f(g) + " " + f(b) + " " + f(a));
}
void KO_GLAPI r_load_matrix(const float*) { gl("glLoadMatrixf"); }
void KO_GLAPI r_push_matrix() { gl("glPushMatrix"); }
void KO_GLAPI r_pop_matrix() { gl("glPopMatrix"); }
void KO_GLAPI r_push_attrib(unsigned int) { gl("glPushAttrib"); }
void KO_GLAPI r_pop_attrib() { gl("glPopAttrib"); }
void KO_GLAPI r_enable(unsigned int c) { gl("glEnable " + std::to_string(c)); }
void KO_GLAPI r_disable(unsigned int c) { gl("glDisable " + std::to_string(c)); }
void KO_GLAPI r_line_width(float w) { gl("glLineWidth " + f(w)); }
void KO_GLAPI r_point_size(float s) { gl("glPointSize " + f(s)); }
void KO_GLAPI r_blend(unsigned int, unsigned int) { gl("glBlendFunc"); }
void KO_GLAPI r_poly_mode(unsigned int face, unsigned int mode) {
  gl("glPolygonMode " + std::to_string(face) + " " + std::to_string(mode));
}
// The first glGenLists returns 1. Ids only grow, and deleted ids are never handed out again.
unsigned int next_list = 0;
unsigned int KO_GLAPI r_gen_lists(int) {
  gl("glGenLists");
  return ++next_list;
}
void KO_GLAPI r_new_list(unsigned int id, unsigned int) { gl("glNewList " + std::to_string(id)); }
void KO_GLAPI r_end_list() { gl("glEndList"); }
void KO_GLAPI r_call_list(unsigned int id) { gl("glCallList " + std::to_string(id)); }
void KO_GLAPI r_delete_lists(unsigned int id, int) { gl("glDeleteLists " + std::to_string(id)); }

// make_current always succeeds and exists always reports true, so drawing code proceeds straight
// to the recorded calls.
class Recording final : public kodrawing::GlContext {
 public:
  Recording() {
    f_.glBegin = r_begin;
    f_.glEnd = r_end;
    f_.glVertex3f = r_vertex;
    f_.glNormal3f = r_normal;
    f_.glTexCoord2f = r_texcoord;
    f_.glColor4f = r_color;
    f_.glLoadMatrixf = r_load_matrix;
    f_.glPushMatrix = r_push_matrix;
    f_.glPopMatrix = r_pop_matrix;
    f_.glPushAttrib = r_push_attrib;
    f_.glPopAttrib = r_pop_attrib;
    f_.glEnable = r_enable;
    f_.glDisable = r_disable;
    f_.glLineWidth = r_line_width;
    f_.glPointSize = r_point_size;
    f_.glBlendFunc = r_blend;
    f_.glPolygonMode = r_poly_mode;
    f_.glGenLists = r_gen_lists;
    f_.glNewList = r_new_list;
    f_.glEndList = r_end_list;
    f_.glCallList = r_call_list;
    f_.glDeleteLists = r_delete_lists;
  }
  bool make_current(std::string*) override { return true; }
  bool exists() const override { return true; }
  const kosdk::GlFunctions& gl() const override { return f_; }

 private:
  // Zero-initialized, so any entry the constructor does not set stays null.
  kosdk::GlFunctions f_{};
};

}  // namespace

// The lambda runs once. It registers the context and then marks it made, and the object is never
// deleted, so the reference stays valid for the whole run.
kodrawing::GlContext& recording_context() {
  static Recording* c = [] {
    auto* r = new Recording;
    kodrawing::set_gl_context(r);
    kodrawing::context_made();
    return r;
  }();
  return *c;
}

}  // namespace bare

namespace kocore::adapter {

// Every console line lands in the same log as outlet and gl lines, keeping their relative order
// visible to tests.
void console_line(bool is_error, std::string_view text) {
  bare::log().push_back((is_error ? "error " : "post ") + std::string(text));
}
// The object pointer is ignored, so object errors look the same as any other error line.
void object_error(const kosdk::Object*, std::string_view text) { console_line(true, text); }
void class_set_up(kosdk::Class*) {}
void name_added(kosdk::Class*, kosdk::Symbol*) {}
DeferredQueue& deferred_queue() {
  static DeferredQueue q;
  return q;
}
void deferred_queued() {}

// A class size of 0 or less falls back to sizeof(Object). calloc zeroes the whole record, and an
// allocation failure returns null before any Instance is made.
kosdk::Object* new_record(kosdk::Class* cls) {
  const std::size_t size = cls->size > 0 ? static_cast<std::size_t>(cls->size) : sizeof(kosdk::Object);
  auto* x = static_cast<kosdk::Object*>(std::calloc(1, size));
  if (!x) return nullptr;
  x->o_class = cls;
  x->o_host = new kosdk::Instance;
  return x;
}
std::vector<kosdk::Outlet*>& outlets_of(kosdk::Object* x) { return x->o_host->outlets; }
int& inlets_of(kosdk::Object* x) { return x->o_host->inlets; }
kosdk::Outlet* new_outlet(kosdk::Object*) { return new kosdk::Outlet{0}; }
void outlet_numbered(kosdk::Outlet* o, int index) { o->index = index; }

}  // namespace kocore::adapter

namespace kosdk {

// Equal texts always return the same Symbol, and null text is treated as "". s_name points into
// the deque, whose elements keep their addresses as it grows. The table and deque are never freed,
// so names stay valid through program exit.
Symbol* gensym(const char* text) {
  static auto* table = new std::unordered_map<std::string, Symbol*>;
  static auto* texts = new std::deque<std::string>;
  auto [it, fresh] = table->try_emplace(text ? text : "", nullptr);
  if (fresh) it->second = new Symbol{texts->emplace_back(it->first).c_str()};
  return it->second;
}

// end_instance runs while the outlets and Instance still exist. Only after it returns are they
// deleted and the record freed.
void freeobject(Object* x) {
  if (!x) return;
  kocore::end_instance(x);
  for (Outlet* o : x->o_host->outlets) delete o;
  delete x->o_host;
  std::free(x);
}

// The selector argument is ignored; list sends always print "list".
void outlet_list(Outlet* o, Symbol*, short argc, const Atom* argv) { bare::out_line(o, "list", argc, argv); }
void outlet_anything(Outlet* o, Symbol* s, short argc, const Atom* argv) {
  bare::out_line(o, s ? s->s_name : "list", argc, argv);
}
// The double is narrowed to float before printing, matching how a float atom carries it.
void outlet_float(Outlet* o, double v) {
  const Atom a{A_FLOAT, {.w_float = static_cast<float>(v)}};
  bare::out_line(o, "float", 1, &a);
}
void outlet_int(Outlet* o, std::int32_t n) {
  const Atom a{A_LONG, {.w_long = n}};
  bare::out_line(o, "int", 1, &a);
}
void outlet_bang(Outlet* o) { bare::out_line(o, "bang", 0, nullptr); }

}  // namespace kosdk
