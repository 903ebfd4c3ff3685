// The drawing layer hosted by something other than kohost: the core, the layer and the
// unchanged lattice plug-in source, on the bare host of support/bare_host.cpp with a GL
// context that writes its calls down. Nothing of host/ is linked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/classes.h"
#include "core/deferred.h"
#include "core/adapter.h"
#include "core/rules.h"
#include "drawing/drawing.h"
#include "sdk/jitlib.h"
#include "support/bare_host.h"

int lattice_main();  // the plug-in's main, renamed where this test compiles it

namespace {

long count(const std::string& line) {
  return std::count(bare::log().begin(), bare::log().end(), line);
}

TEST(DrawingAlone, TheLatticeAnswersAndDrawsThroughAnyHostsContext) {
  kodrawing::GlContext& gl = bare::recording_context();
  ASSERT_NE(kocore::run_main("jit.gl.lattice", lattice_main), nullptr);
  kosdk::Symbol* name = kosdk::gensym("jit.gl.lattice");
  const kosdk::Atom args[] = {kocore::sym_atom("@grid"), kocore::long_atom(2), kocore::long_atom(2),
                            kocore::sym_atom("x")};
  std::string why;
  kosdk::Object* x = kocore::create_instance(kocore::find_class(name), name, 4, args, &why);
  ASSERT_NE(x, nullptr) << why;

  // An attribute query answers on the dump outlet: the symbol in a number's place was
  // raised to the minimum like any value below it.
  bare::log().clear();
  kocore::handle(x, 0, kosdk::gensym("getgrid"), 0, nullptr);
  const kosdk::Atom three[] = {kocore::long_atom(3), kocore::long_atom(3), kocore::long_atom(3)};
  kocore::handle(x, 0, kosdk::gensym("grid"), 3, three);
  kocore::handle(x, 0, kosdk::gensym("getgrid"), 0, nullptr);
  kocore::handle(x, 0, kosdk::gensym("grid"), 3, args + 1);
  EXPECT_EQ(bare::log(), (std::vector<std::string>{"out 1: grid 2 2 2", "out 1: grid 3 3 3"}));

  // Placed on top of the host's view, in its state, then its 54 unit segments.
  kodrawing::DrawingRecord* o = kodrawing::attached_for(x);
  ASSERT_NE(o, nullptr);
  bare::log().clear();
  kodrawing::draw_placed(gl.gl(), o, kodrawing::identity());
  EXPECT_EQ(bare::log().front(), "gl glPushAttrib");
  EXPECT_EQ(bare::log().back(), "gl glPopAttrib");
  EXPECT_EQ(count("gl glBegin 1"), 54);
  EXPECT_EQ(count("gl glEnd"), 54);
  kosdk::freeobject(x);
  EXPECT_EQ(kodrawing::attached_for(x), nullptr);
}

// A wrapper class whose main does not set it up as a drawing object's.
struct PlainWrapper {
  kosdk::Object ob;
  void* extension;
};
kosdk::Class* plain_class;
int plain_main() {
  kosdk::setup(&plain_class, nullptr, nullptr, sizeof(PlainWrapper), nullptr, kosdk::A_GIMME, 0);
  jit::wrapper_class_setup(offsetof(PlainWrapper, extension));
  return 0;
}

TEST(DrawingAlone, ADrawingClassIsOneWhoseMainSaysSo) {
  EXPECT_TRUE(kodrawing::is_drawing_class(kocore::register_linked("jit.gl.lattice", lattice_main)));
  EXPECT_FALSE(kodrawing::is_drawing_class(kocore::register_linked("plain.wrapper", plain_main)));
  EXPECT_FALSE(kodrawing::is_drawing_class(nullptr));
}

// A host's filter in front of the context: it counts the segments the lattice begins.
int begins_seen = 0;
void KO_GLAPI count_begin(unsigned int mode) {
  ++begins_seen;
  kodrawing::context_functions().glBegin(mode);
}
void KO_GLAPI pass_vertex(float x, float y, float z) { kodrawing::context_functions().glVertex3f(x, y, z); }
void KO_GLAPI pass_end() { kodrawing::context_functions().glEnd(); }

// Between a context's end and the next one the objects' calls go nowhere, glGenLists giving
// no list; a host's filter sees them first; the next context takes them again.
TEST(DrawingAlone, TheObjectsCallsFollowTheContextsLife) {
  bare::recording_context();
  kosdk::Symbol* name = kosdk::gensym("jit.gl.lattice");
  kocore::register_linked("jit.gl.lattice", lattice_main);
  const kosdk::Atom grid[] = {kocore::sym_atom("@grid"), kocore::long_atom(2), kocore::long_atom(2),
                              kocore::long_atom(2)};
  std::string why;
  kosdk::Object* x = kocore::create_instance(kocore::find_class(name), name, 4, grid, &why);
  ASSERT_NE(x, nullptr) << why;
  kodrawing::DrawingRecord* o = kodrawing::attached_for(x);
  ASSERT_NE(o, nullptr);

  kodrawing::context_closing();
  bare::log().clear();
  EXPECT_EQ(kosdk::object_gl->glGenLists(1), 0u);
  kodrawing::draw_unplaced(o);
  EXPECT_EQ(bare::log(), std::vector<std::string>{});

  kosdk::GlFunctions counting{};
  counting.glBegin = count_begin;
  counting.glVertex3f = pass_vertex;
  counting.glEnd = pass_end;
  begins_seen = 0;
  kodrawing::set_object_calls_filter(&counting);
  kodrawing::context_made();
  bare::log().clear();
  kodrawing::draw_unplaced(o);
  kodrawing::set_object_calls_filter(nullptr);
  EXPECT_EQ(begins_seen, 54);
  EXPECT_EQ(count("gl glBegin 1"), 54);
  kosdk::freeobject(x);
}

TEST(DrawingAlone, NamedMatricesNeedNoKohost) {
  std::string why;
  ASSERT_TRUE(kodrawing::matrix_create("alone", "char", 1, {4, 3}, &why)) << why;
  ASSERT_TRUE(kodrawing::matrix_set("alone", {1, 2}, {300}, &why)) << why;
  void* m = jit::jit_object_findregistered(kosdk::gensym("alone"));
  ASSERT_EQ(jit::jit_object_classname(m), jit::_jit_sym_jit_matrix);
  char* data = nullptr;
  jit::jit_object_method(m, jit::_jit_sym_getdata, &data);
  jit::MatrixInfo info{};
  jit::jit_object_method(m, jit::_jit_sym_getinfo, &info);
  EXPECT_EQ(static_cast<unsigned char>(data[2 * info.dimstride[1] + 1]), 255);  // clamped to a char
  EXPECT_FALSE(kodrawing::matrix_set("alone", {4, 0}, {1}, &why));
  EXPECT_EQ(why, "index 4 is outside dimension 0 (size 4)");
}

}  // namespace
