// The matrix and drawing layer on its own: attributes, methods and their deferral, the
// wrapper, matrices and the kohost matrix commands, drawing records, chunks and matrix
// output, seen through a probe drawing class linked into the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/bind.h"
#include "sdk/gl.h"
#include "sdk/jitlib.h"
#include "sdk/layer_bind.h"
#include "drawing/drawing.h"
#include "host/patch.h"
#include "support/patch_fixture.h"

namespace {

// Instance of the jit_probe class, allocated by jit_object_alloc at sizeof(Probe). probe_main
// registers ob3d and each attribute field by its offsetof value, so renaming, moving or retyping a
// field means changing its registration too.
struct Probe {
  jit::Object ob;
  // Filled by jit_ob3d_new in probe_new; jit_ob3d_setup is given this field's offset so the layer
  // can find it.
  void* ob3d;
  // Holds twice the value sent, because probe_level is its setter; both its set and its get are
  // deferred.
  std::int32_t level;
  float gain;
  kosdk::Symbol* label;
  // A char attribute: "@mode 300" reads back as 44 (300 mod 256), and "mode -1" leaves -1 in the
  // field while getmode answers 255.
  std::int8_t mode;
  // Two longs clipped to 1..100, so "@size 0 500" reads back as "1 100".
  std::int32_t size[2];
  // Three float64 values; setting fewer leaves the rest, and getvals answers all three.
  double vals[3];
  // Registered as the count field of vals, so it follows how many values were last set, e.g. 2
  // after "vals 1.5 2".
  std::int32_t vals_count;
  // A grid chunk made in probe_new and deleted in probe_free; with matrixoutput on, its vertex
  // matrix name is what leaves the matrix outlet.
  jit::GlChunk* chunk;
};

// The box object that a patch sees; the probe lives inside it as the wrapper's inner object.
struct ProbeWrap {
  kosdk::Object ob;
  void* extension;  // the layer's extension of this wrapper
};

// Set once by probe_main and used by probe_new to allocate instances.
jit::Class* probe_class;
kosdk::Class* wrap_class;
kosdk::Symbol* probe_name;
// Shared call record that every probe callback appends to; the fixture clears it, and tests
// compare it as one string.
std::string log;

// The trailing ";" keeps entries apart, so a test can match a whole sequence such as
// "dest_closing;dest_changed;draw;".
void note(const std::string& s) { log += s + ";"; }

// Each atom gets a leading space, so the message name plus this text reads like the command, e.g.
// "jit_matrix b 1"; with no atoms it is empty.
std::string atoms_text(std::int32_t argc, const kosdk::Atom* argv) {
  std::string s;
  for (std::int32_t i = 0; i < argc; ++i) s += " " + kohost::format_atom(argv[i]);
  return s;
}

// Registered as "jit_matrix" with kDeferredUsurp, so only the newest waiting call runs: after
// "jit_matrix a" and "jit_matrix b 1" are held, the log shows only "jit_matrix b 1".
void probe_matrix(Probe*, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  note(std::string(s->s_name) + atoms_text(argc, argv));
}

// Runs at once, not deferred, and logs the current level, which shows whether a deferred level set
// has happened yet.
void probe_poke(Probe* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  note("poke" + atoms_text(argc, argv) + " level " + std::to_string(x->level));
}

// Reached only as the private "ob3d_draw" method, from the script's "draw" command.
jit::jit_err probe_draw(Probe* x) {
  note("draw");
  // When the layer's matrixoutput attribute is nonzero, the chunk is drawn as a matrix instead and
  // none of the GL calls below run, so the trace then shows only the matrix outlet line.
  if (jit::jit_attr_getlong(x, kosdk::gensym("matrixoutput"))) return jit::jit_ob3d_draw_chunk(x->ob3d, x->chunk);
  // With matrixoutput off, this fixed sequence is what the gltrace test expects word for word, so
  // any change here must be mirrored there.
  glBegin(GL_TRIANGLES);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.5f, 0.25f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glEnd();
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEndList();
  glCallList(list);
  glDeleteLists(list, 1);
  return 0;
}

// Logged when the GL context is closed, for each attached object.
jit::jit_err probe_closing(Probe*) {
  note("dest_closing");
  return 0;
}
// Logged when the first draw creates a context, before that draw runs.
jit::jit_err probe_changed(Probe*) {
  note("dest_changed");
  return 0;
}
// Private: a "secret" message from the patch is refused, but jit_object_method still reaches it
// directly.
jit::jit_err probe_secret(Probe*) {
  note("secret");
  return 0;
}

// "level" has a custom setter that doubles what it gets.
jit::jit_err probe_level(Probe* x, void*, std::int32_t argc, const kosdk::Atom* argv) {
  // With no atoms the level stays as it was; otherwise it is doubled, so 7 gives 14 and a direct
  // set of 4 gives 8.
  if (argc > 0) x->level = 2 * jit::jit_atom_getlong(argv);
  return 0;
}

// dest is the drawing destination name, taken by the wrapper from the first creation argument.
Probe* probe_new(kosdk::Symbol* dest) {
  auto* x = static_cast<Probe*>(jit::jit_object_alloc(probe_class));
  if (!x) return nullptr;
  // Attaches the drawing layer before the fields below get their defaults.
  jit::jit_ob3d_new(x, dest);
  // These defaults show through when creation attributes carry no value: "@gain" alone leaves gain
  // at 0.5 and "@size 4" gives "4 1".
  x->gain = 0.5f;
  x->label = kosdk::gensym("none");
  x->size[0] = x->size[1] = 1;
  x->chunk = jit::jit_glchunk_grid_new(jit::_jit_sym_gl_quad_grid, 12, 3, 2);
  note("new " + std::string(dest->s_name));
  return x;
}

// The chunk is deleted before the layer part is freed; the "free" note is what tests check after
// "free p".
void probe_free(Probe* x) {
  jit::jit_glchunk_delete(x->chunk);
  jit::jit_ob3d_free(x);
  note("free");
}

// Creation arguments before the first "@" word are plain arguments; only the first of them is
// used, as the destination.
ProbeWrap* wrap_new(kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::Symbol* dest = jit::_jit_sym_nothing;
  auto* x = static_cast<ProbeWrap*>(jit::wrapper_new(wrap_class, probe_name));
  if (!x) return nullptr;
  // Counts the arguments before the first "@" word: 2 for "ctx 1 @size 2 @gain", 0 when the first
  // word is an attribute.
  const std::int32_t n = jit::wrapper_attr_args_offset(argc, argv);
  // If argument 0 is not a symbol the call fails and dest keeps its earlier value.
  if (n != 0) jit::jit_atom_arg_getsym(&dest, 0, n, argv);
  // The inner probe is made before attribute arguments are applied, so those arguments set it.
  void* inner = jit::jit_object_new(probe_name, dest);
  jit::wrapper_set_inner(x, inner);
  // Get messages answer on this outlet, which tests see as "p.1"; matrices leave the outlet made
  // in the attach call, seen as "p.0".
  jit::wrapper_set_dump_outlet(x, kosdk::outlet_new(&x->ob, nullptr));
  // Applied after the inner object and dump outlet exist and before the attach.
  jit::wrapper_apply_attr_args(x, argc, argv);
  jit::wrapper_attach(x, inner, kosdk::outlet_new(&x->ob, "jit_matrix"));
  return x;
}

// Undoes wrap_new in reverse: detach first, then free the inner probe, then the wrapper.
void wrap_free(ProbeWrap* x) {
  jit::wrapper_detach(x);
  jit::jit_object_free(jit::wrapper_inner(x));
  jit::wrapper_free(x);
}

// Class setup passed to kohost::register_class; it registers the inner jit class first, then the
// box class that wraps it.
int probe_main() {
  using namespace jit;
  probe_class = jit_class_new("jit_probe", kosdk::jit_handler<probe_new>(), kosdk::jit_handler<probe_free>(), sizeof(Probe),
                              kPrivate, 0);
  // Tells the layer where ob3d sits within Probe.
  jit_ob3d_setup(probe_class, offsetof(Probe, ob3d), 0);
  // Both flags are given so that a get waits in the queue behind the sets sent before it.
  const std::int32_t deferred = kAttrSetDeferred | kAttrGetDeferred;
  // Only level has a setter; the attributes with a null setter store the converted value straight
  // into their field.
  jit_class_addattr(probe_class, jit_object_new(_jit_sym_jit_attr_offset, "level", _jit_sym_long, deferred, nullptr,
                                                kosdk::jit_handler<probe_level>(), offsetof(Probe, level)));
  // A symbol sent to gain, or a number sent to label, leaves the attribute as it was.
  jit_class_addattr(probe_class, jit_object_new(_jit_sym_jit_attr_offset, "gain", _jit_sym_float32, 0, nullptr,
                                                nullptr, offsetof(Probe, gain)));
  jit_class_addattr(probe_class, jit_object_new(_jit_sym_jit_attr_offset, "label", _jit_sym_symbol, 0, nullptr,
                                                nullptr, offsetof(Probe, label)));
  jit_class_addattr(probe_class, jit_object_new(_jit_sym_jit_attr_offset, "mode", _jit_sym_char, 0, nullptr, nullptr,
                                                offsetof(Probe, mode)));
  void* size = jit_object_new(_jit_sym_jit_attr_offset_array, "size", _jit_sym_long, 2, 0, nullptr, nullptr, 0,
                              offsetof(Probe, size));
  // Clips each value into 1..100: "size 3 250.5" gives 3 and 100, and "size 7.9" gives 7 with the
  // second value kept.
  jit_attr_addfilterset_clip(size, 1.0, 100.0, 1, 1);
  jit_class_addattr(probe_class, size);
  // Unlike size, vals is given the offset of vals_count as its count field.
  jit_class_addattr(probe_class, jit_object_new(_jit_sym_jit_attr_offset_array, "vals", _jit_sym_float64, 3, 0,
                                                nullptr, nullptr, offsetof(Probe, vals_count), offsetof(Probe, vals)));
  // kDeferredUsurp: a jit_matrix call waits for the queue, and a newer one replaces one still
  // waiting.
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_matrix>(), "jit_matrix", kDeferredUsurp, 0);
  // kGimme hands over the raw atoms, and the call runs at once.
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_poke>(), "poke", kGimme, 0);
  // The four kPrivate methods are answered with "doesn't understand" when sent as messages.
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_draw>(), "ob3d_draw", kPrivate, 0);
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_changed>(), "dest_changed", kPrivate, 0);
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_closing>(), "dest_closing", kPrivate, 0);
  jit_class_addmethod(probe_class, kosdk::jit_handler<probe_secret>(), "secret", kPrivate, 0);
  // Registration comes after every attribute and method has been added.
  jit_class_register(probe_class);
  probe_name = kosdk::gensym("jit_probe");
  kosdk::setup<wrap_new, wrap_free, kosdk::A_GIMME>(&wrap_class, sizeof(ProbeWrap));
  // Binds the box class to the inner class found by name; the offset tells the wrapper where its
  // extension pointer goes.
  jit::wrapper_bind_inner(jit::wrapper_class_setup(offsetof(ProbeWrap, extension)),
                                     jit_class_findbyname(probe_name), 0);
  // Gives the box the assist answer that tests see as "(messages) attribute values" for outlet 1.
  kosdk::addmess<wrapper_assist, kosdk::A_CANT>("assist");
  wrapper_drawing_setup();
  return 0;
}

// Each test starts with jit.probe registered, the ko-mirror4 patch loaded and an empty log.
class JitLayerTest : public PatchTest {
 protected:
  void SetUp() override {
    kohost::register_class("jit.probe", probe_main);
    load({"ko-mirror4"});
    log.clear();
  }
  // Finds the box by its patch id and returns the probe inside it.
  void* inner(const char* id) { return jit::wrapper_inner(patch.find(id)); }
};

TEST_F(JitLayerTest, AttributesSetByMessageAndAnsweredOnTheDumpOutlet) {
  // Values are filtered on the way in: size is clipped to "1 100" and mode wraps to 44.
  EXPECT_EQ(run("new p jit.probe ctx @gain 2 @label hi @size 0 500 @mode 300"), "");
  EXPECT_EQ(log, "new ctx;");
  EXPECT_EQ(run("send p getgain\nsend p getlabel\nsend p getsize\nsend p getmode\nsend p getdrawto"),
            "p.1: gain 2.0\np.1: label hi\np.1: size 1 100\np.1: mode 44\np.1: drawto ctx\n");
  // A float is truncated for a long; a char keeps the low 8 bits; a symbol where a number
  // belongs leaves the value; an array set with fewer values keeps the rest.
  EXPECT_EQ(run("send p size 7.9\nsend p getsize\nsend p mode -1\nsend p getmode\nsend p gain x\nsend p getgain"),
            "p.1: size 7 100\np.1: mode 255\np.1: gain 2.0\n");
  // The field keeps the signed char -1 even though getmode answered 255.
  EXPECT_EQ(reinterpret_cast<Probe*>(inner("p"))->mode, -1);
  EXPECT_EQ(run("send p gain 0.1\nsend p getgain\nsend p label 3\nsend p getlabel"), "p.1: gain 0.1\np.1: label hi\n");
  // The layer's own attributes, with their defaults.
  EXPECT_EQ(run("send p getcolor\nsend p getmatrixoutput\nsend p getenable\nsend p getscale\nsend p getpoly_mode"),
            "p.1: color 1.0 1.0 1.0 1.0\np.1: matrixoutput 0\np.1: enable 1\np.1: scale 1.0 1.0 1.0\n"
            "p.1: poly_mode 0 0\n");
  // The count field of an array follows the values set.
  EXPECT_EQ(run("send p vals 1.5 2\nsend p getvals"), "p.1: vals 1.5 2.0 0.0\n");
  // The count field is 2 after two values were set, although getvals reports all three.
  EXPECT_EQ(reinterpret_cast<Probe*>(inner("p"))->vals_count, 2);
  // Private methods and unknown getters are refused at the message level.
  EXPECT_EQ(run("send p secret\nsend p ob3d_draw\nsend p getnothing"),
            "error: jit.probe: doesn't understand \"secret\"\n"
            "error: jit.probe: doesn't understand \"ob3d_draw\"\n"
            "error: jit.probe: doesn't understand \"getnothing\"\n");
  EXPECT_EQ(mistakes(), "");
}

TEST_F(JitLayerTest, DeferredSetsAndMethodsWaitAndTheNewestWins) {
  run("new p jit.probe");
  log.clear();
  // "level" sets and gets run later; jit_matrix runs later; poke runs at once.
  EXPECT_EQ(run("defer hold\nsend p level 5\nsend p jit_matrix a\nsend p level 7\nsend p getlevel\n"
                "send p jit_matrix b 1\nsend p poke 3"),
            "");
  // Only the immediate poke has run so far, and it saw level still 0.
  EXPECT_EQ(log, "poke 3 level 0;");
  EXPECT_EQ(kohost::deferred_count_on_thread(), 1u);
  // One turn of the queue: level 7 (doubled), then the one jit_matrix left, then the get.
  EXPECT_EQ(run("defer run"), "p.1: level 14\n");
  EXPECT_EQ(log, "poke 3 level 0;jit_matrix b 1;");
  EXPECT_EQ(kohost::deferred_count_on_thread(), 0u);
  // Two gets both answer.
  EXPECT_EQ(run("send p getlevel\nsend p getlevel"), "p.1: level 14\np.1: level 14\n");
  // Freeing the object drops what waits for it.
  run("defer hold\nsend p jit_matrix c\nfree p\ndefer run");
  EXPECT_EQ(log, "poke 3 level 0;jit_matrix b 1;free;");
}

TEST_F(JitLayerTest, ObjectMethodReachesMethodsSettersAndGetters) {
  run("new p jit.probe");
  void* x = inner("p");
  ASSERT_NE(x, nullptr);
  kosdk::Atom v[2] = {kosdk::long_atom(3), kosdk::float_atom(250.5f)};
  // A direct set goes through the same clip filter: 250.5 is truncated and clipped to 100.
  EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(x, kosdk::gensym("size"), std::int32_t{2}, v)), jit::kOk);
  std::int32_t ac = 0;
  kosdk::Atom* av = nullptr;
  // The getter form allocates the atom array; the caller frees it with jit_freebytes, giving ac
  // times sizeof(Atom) bytes.
  EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(x, kosdk::gensym("getsize"), &ac, &av)), jit::kOk);
  ASSERT_EQ(ac, 2);
  EXPECT_EQ(av[0].a_w.w_long, 3);
  EXPECT_EQ(av[1].a_w.w_long, 100);
  jit::jit_freebytes(av, ac * static_cast<std::int64_t>(sizeof(kosdk::Atom)));
  EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(x, kosdk::gensym("getcolor"), &ac, &av)), jit::kOk);
  EXPECT_EQ(ac, 4);
  jit::jit_freebytes(av, ac * static_cast<std::int64_t>(sizeof(kosdk::Atom)));
  // The custom setter runs for a direct set too, and the deferral is the wrapper's only.
  kosdk::Atom four = kosdk::long_atom(4);
  // Called directly, the setter runs at once: the deferral applies only to messages that pass
  // through the wrapper.
  jit::jit_object_method(x, kosdk::gensym("level"), std::int32_t{1}, &four);
  EXPECT_EQ(jit::jit_attr_getlong(x, kosdk::gensym("level")), 8);
  jit::jit_object_method(x, kosdk::gensym("secret"));
  EXPECT_EQ(log, "new ;secret;");
  // An unknown method and a null object both give nullptr rather than an error code.
  EXPECT_EQ(jit::jit_object_method(x, kosdk::gensym("nothing")), nullptr);
  EXPECT_EQ(jit::jit_object_method(nullptr, kosdk::gensym("secret")), nullptr);
  // Typed accessors.
  EXPECT_EQ(jit::jit_attr_setfloat(x, kosdk::gensym("gain"), 1.25), jit::kOk);
  EXPECT_EQ(jit::jit_attr_getfloat(x, kosdk::gensym("gain")), 1.25);
  EXPECT_EQ(jit::jit_attr_setsym(x, kosdk::gensym("label"), kosdk::gensym("yo")), jit::kOk);
  EXPECT_EQ(jit::jit_attr_getsym(x, kosdk::gensym("label")), kosdk::gensym("yo"));
  EXPECT_EQ(jit::jit_attr_setlong(x, kosdk::gensym("matrixoutput"), 1), jit::kOk);
  EXPECT_EQ(jit::jit_attr_getlong(x, kosdk::gensym("matrixoutput")), 1);
  // An unknown attribute reads as 0 and refuses a set.
  EXPECT_EQ(jit::jit_attr_getlong(x, kosdk::gensym("nope")), 0);
  EXPECT_NE(jit::jit_attr_setlong(x, kosdk::gensym("nope"), 1), jit::kOk);
}

TEST_F(JitLayerTest, WrapperHelpers) {
  const kosdk::Atom args[] = {kosdk::sym_atom("ctx"), kosdk::long_atom(1), kosdk::sym_atom("@size"),
                            kosdk::long_atom(2), kosdk::sym_atom("@gain")};
  // With no "@" word in the first two atoms, all of them count: offset 2 for two atoms.
  EXPECT_EQ(jit::wrapper_attr_args_offset(5, args), 2);
  EXPECT_EQ(jit::wrapper_attr_args_offset(2, args), 2);
  EXPECT_EQ(jit::wrapper_attr_args_offset(3, args + 2), 0);
  EXPECT_EQ(jit::wrapper_attr_args_offset(0, nullptr), 0);
  kosdk::Symbol* s = kosdk::gensym("kept");
  // Index 1 holds a long, so the call fails and s keeps "kept"; index 7 is past the 5 atoms and
  // fails too.
  EXPECT_NE(jit::jit_atom_arg_getsym(&s, 1, 5, args), jit::kOk);
  EXPECT_EQ(s, kosdk::gensym("kept"));
  EXPECT_NE(jit::jit_atom_arg_getsym(&s, 7, 5, args), jit::kOk);
  EXPECT_EQ(jit::jit_atom_arg_getsym(&s, 0, 5, args), jit::kOk);
  EXPECT_EQ(s, kosdk::gensym("ctx"));
  EXPECT_EQ(jit::jit_atom_getlong(&args[1]), 1);
  const kosdk::Atom f = kosdk::float_atom(-2.7f);
  // Conversion truncates toward zero: -2.7 becomes -2, and a wrong type gives 0.0 or the nothing
  // symbol.
  EXPECT_EQ(jit::jit_atom_getlong(&f), -2);
  EXPECT_EQ(jit::jit_atom_getfloat(&args[0]), 0.0);
  EXPECT_EQ(jit::jit_atom_getsym(&args[1]), jit::_jit_sym_nothing);
  EXPECT_EQ(jit::jit_math_sqrt(2.25), 1.5);
  // A creation whose first argument is the destination, attributes with no values.
  EXPECT_EQ(run("new p jit.probe there 5 @gain @size 4"), "");
  EXPECT_EQ(run("send p getgain\nsend p getsize\nsend p getdrawto"), "p.1: gain 0.5\np.1: size 4 1\np.1: drawto there\n");
  EXPECT_EQ(run("assist p outlet 1"), "assist p outlet 1: (messages) attribute values\n");
}

// Packs each converted parameter into separate digits so one number shows them all: a in
// thousands, b in tens, a non-null p as 100, missing in units.
std::int32_t convert_probe(std::int32_t a, double b, const char* p, std::int32_t missing) {
  return a * 1000 + static_cast<std::int32_t>(b * 10) + (p ? 1 : 0) * 100 + missing;
}

TEST_F(JitLayerTest, HandlerWordsConvertLikeTheirParameters) {
  const jit::method m = kosdk::jit_handler<convert_probe>();
  const jit::Word w[] = {jit::jit_word(2.9), jit::jit_word(3), jit::jit_word("x")};
  // 2.9 becomes 2 for the int (2000), 3 becomes 3.0 for the double (30), "x" is non-null (100),
  // and the absent fourth word gives 0: 2130.
  EXPECT_EQ(kosdk::jit_result(m(3, w)), 2000 + 30 + 100);
}

TEST_F(JitLayerTest, MatricesOfEveryTypeWithInfoDataLockAndDim) {
  struct Case {
    kosdk::Symbol* type;
    std::int64_t cell;
  };
  for (const Case& c : {Case{jit::_jit_sym_char, 1}, Case{jit::_jit_sym_long, 4}, Case{jit::_jit_sym_float32, 4},
                        Case{jit::_jit_sym_float64, 8}}) {
    SCOPED_TRACE(c.type->s_name);
    jit::MatrixInfo info{};
    info.type = c.type;
    info.planecount = 3;
    info.dimcount = 3;
    info.dim[0] = 5;
    info.dim[1] = 4;
    info.dim[2] = 2;
    void* m = jit::jit_object_new(jit::_jit_sym_jit_matrix, &info);
    ASSERT_NE(m, nullptr);
    jit::MatrixInfo got{};
    EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(m, jit::_jit_sym_getinfo, &got)), jit::kOk);
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.planecount, 3);
    EXPECT_EQ(got.dimcount, 3);
    // Strides grow plane by plane: 3 planes times the cell, then times dim 5, then times dim 4;
    // for float64 that is 24, 120 and 480, and size is 960.
    EXPECT_EQ(got.dimstride[0], 3 * c.cell);
    EXPECT_EQ(got.dimstride[1], 15 * c.cell);
    EXPECT_EQ(got.dimstride[2], 60 * c.cell);
    EXPECT_EQ(got.size, 120 * c.cell);
    char* data = nullptr;
    // getdata both writes the data pointer and returns it.
    EXPECT_EQ(jit::jit_object_method(m, jit::_jit_sym_getdata, &data), data);
    ASSERT_NE(data, nullptr);
    // A new matrix starts zero-filled.
    EXPECT_EQ(std::vector<char>(data, data + got.size), std::vector<char>(static_cast<std::size_t>(got.size), 0));
    // lock returns the previous lock state: 0 before the first lock, 1 after it.
    EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(m, jit::_jit_sym_lock, 1)), 0);
    EXPECT_EQ(kosdk::jit_result(jit::jit_object_method(m, jit::_jit_sym_lock, 0)), 1);
    const kosdk::Atom dims[] = {kosdk::long_atom(7), kosdk::float_atom(-3.0f)};
    // Setting two dims changes dimcount to 2; -3.0 is raised to 1, so size becomes 7 by 1 by 3
    // planes, 21 cells.
    jit::jit_object_method(m, jit::_jit_sym_dim, std::int32_t{2}, dims);
    jit::jit_object_method(m, jit::_jit_sym_getinfo, &got);
    EXPECT_EQ(got.dimcount, 2);
    EXPECT_EQ(got.dim[0], 7);
    EXPECT_EQ(got.dim[1], 1);
    EXPECT_EQ(got.size, 21 * c.cell);
    jit::jit_object_free(m);
  }
}

TEST_F(JitLayerTest, UnusableMatricesAreRefused) {
  jit::MatrixInfo info{};
  info.type = jit::_jit_sym_float64;
  info.planecount = 32;
  info.dimcount = 3;
  info.dim[0] = info.dim[1] = info.dim[2] = 2147483647;  // far beyond the limit, no overflow
  EXPECT_EQ(jit::jit_object_new(jit::_jit_sym_jit_matrix, &info), nullptr);
  info.dim[0] = info.dim[1] = info.dim[2] = 0;
  // Zero dimensions, a symbol cell type, a non-info argument and an unknown class are each refused
  // with nullptr.
  EXPECT_EQ(jit::jit_object_new(jit::_jit_sym_jit_matrix, &info), nullptr);
  info.dim[0] = 1;
  info.type = jit::_jit_sym_symbol;
  EXPECT_EQ(jit::jit_object_new(jit::_jit_sym_jit_matrix, &info), nullptr);
  EXPECT_EQ(jit::jit_object_new(jit::_jit_sym_jit_matrix, jit::_jit_sym_nothing), nullptr);
  EXPECT_EQ(jit::jit_object_new(kosdk::gensym("no_such_class"), jit::_jit_sym_nothing), nullptr);
}

TEST_F(JitLayerTest, RegisteredNames) {
  jit::MatrixInfo info{};
  info.type = jit::_jit_sym_char;
  info.planecount = 1;
  info.dimcount = 1;
  info.dim[0] = 4;
  void* a = jit::jit_object_new(jit::_jit_sym_jit_matrix, &info);
  void* b = jit::jit_object_new(jit::_jit_sym_jit_matrix, &info);
  kosdk::Symbol* name = kosdk::gensym("layer-test-name");
  EXPECT_EQ(jit::jit_object_register(a, name), a);
  // A name taken by a live object cannot be registered again.
  EXPECT_EQ(jit::jit_object_register(b, name), nullptr);
  EXPECT_EQ(jit::jit_object_findregistered(name), a);
  // "register" with the nothing symbol gives b a generated name, under which b can then be found.
  EXPECT_EQ(jit::jit_object_method(b, kosdk::gensym("register"), jit::_jit_sym_nothing), b);
  EXPECT_NE(jit::jit_object_name(b), jit::_jit_sym_nothing);
  EXPECT_EQ(jit::jit_object_findregistered(jit::jit_object_name(b)), b);
  EXPECT_EQ(jit::jit_object_classname(a), kosdk::gensym("jit_matrix"));
  jit::jit_object_free(a);
  // Freeing the object frees its name as well.
  EXPECT_EQ(jit::jit_object_findregistered(name), nullptr);
  jit::jit_object_free(b);
}

TEST_F(JitLayerTest, ScriptMatrices) {
  // m is float32 with 2 planes over 3 by 2 cells, 12 floats in all; "set 2 1" is cell 2 + 1*3 = 5,
  // floats 10 and 11.
  EXPECT_EQ(run("matrix m float32 2 3 2\nmatrix m fill 1.5\nmatrix m set 2 1 = 4 -5\nmatrix c char 1 2\n"
                "matrix c fill 300\nmatrix c set 1 = -7"),
            "");
  auto* m = jit::jit_object_findregistered(kosdk::gensym("m"));
  ASSERT_NE(m, nullptr);
  char* data = nullptr;
  jit::jit_object_method(m, jit::_jit_sym_getdata, &data);
  std::vector<float> cells(12);
  std::memcpy(cells.data(), data, 48);
  EXPECT_EQ(cells, (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 4.0f, -5.0f}));
  auto* c = jit::jit_object_findregistered(kosdk::gensym("c"));
  jit::jit_object_method(c, jit::_jit_sym_getdata, &data);
  // The script's fill and set clamp to the char range, 300 to 255 and -7 to 0, unlike the mode
  // attribute, which wraps.
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 255);
  EXPECT_EQ(static_cast<unsigned char>(data[1]), 0);
  // Replacing a matrix the script made is fine.
  EXPECT_EQ(run("matrix c long 1 1"), "");
  // Each bad command reports an error on the output and the run goes on; none of these count as
  // script mistakes.
  EXPECT_EQ(run("matrix nope fill 1\nmatrix m set 3 0 = 1\nmatrix m set 0 = 1\nmatrix m fill 1 2 3\n"
                "matrix m int8 1 2\nmatrix m char 33 2\nmatrix m char 1 0\nmatrix big char 4 100000 100000"),
            "error: matrix nope: no matrix \"nope\"\n"
            "error: matrix m: index 3 is outside dimension 0 (size 3)\n"
            "error: matrix m: give 2 indices\n"
            "error: matrix m: give one value or 2 (one per plane)\n"
            "error: matrix m: unknown cell type \"int8\" (char, long, float32, float64)\n"
            "error: matrix m: planes must be 1 to 32\n"
            "error: matrix m: every dimension must be 1 to 2147483647\n"
            "error: matrix big: larger than 1073741824 bytes\n");
  EXPECT_EQ(mistakes(), "");
  // Malformed commands are usage mistakes of the script rather than output errors.
  run("matrix m fill x\nmatrix m set 1 1 1\nmatrix m float32 two 3\nmatrix m");
  EXPECT_EQ(mistakes().substr(0, 22), "kohost: 1: usage: matr");
  // A name that an object holds is not the script's to replace.
  run("new p jit.probe");
  // The chunk's vertex matrix is registered under a name owned by the probe.
  const std::string chunk_name = reinterpret_cast<Probe*>(inner("p"))->chunk->vertex_name->s_name;
  EXPECT_EQ(run("matrix " + chunk_name + " char 1 1"),
            "error: matrix " + chunk_name + ": the name \"" + chunk_name + "\" belongs to another object\n");
}

TEST_F(JitLayerTest, ScriptMatricesLoadImages) {
  // The process id keeps the directory apart from other runs.
  const auto dir = std::filesystem::temp_directory_path() / ("ko-layer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream pgm(dir / "a.pgm", std::ios::binary);
    // The comment line in the PGM header must be skipped while reading.
    pgm << "P5\n# three by two\n3 2\n255\n";
    const unsigned char px[] = {0, 10, 20, 30, 40, 255};
    pgm.write(reinterpret_cast<const char*>(px), sizeof px);
    std::ofstream plain(dir / "b.pgm");
    plain << "P2 2 1 15 0 15\n";
    std::ofstream junk(dir / "c.png");
    junk << "not an image";
  }
  // Rows are given bottom row first, so the top row of the picture holds 128 and 40.
  const std::vector<std::uint8_t> rgb = {0, 0, 0, 255, 255, 255, 128, 128, 128, 40, 40, 40};  // bottom row first
  std::string why;
  ASSERT_TRUE(kohost::write_png_rgb((dir / "d.png").string(), 2, 2, rgb.data(), &why)) << why;
  script.set_base_dir(dir.string());
  EXPECT_EQ(run("matrix a load a.pgm\nmatrix b load b.pgm\nmatrix d load d.png"), "");
  auto cells = [](const char* name, jit::MatrixInfo& info) {
    void* m = jit::jit_object_findregistered(kosdk::gensym(name));
    char* data = nullptr;
    jit::jit_object_method(m, jit::_jit_sym_getinfo, &info);
    jit::jit_object_method(m, jit::_jit_sym_getdata, &data);
    return std::vector<std::uint8_t>(data, data + info.size);
  };
  jit::MatrixInfo info{};
  EXPECT_EQ(cells("a", info), (std::vector<std::uint8_t>{0, 10, 20, 30, 40, 255}));
  EXPECT_EQ(info.type, jit::_jit_sym_char);
  EXPECT_EQ(info.planecount, 1);
  EXPECT_EQ(info.dim[0], 3);
  EXPECT_EQ(info.dim[1], 2);
  EXPECT_EQ(cells("b", info), (std::vector<std::uint8_t>{0, 255}));
  // Row 0 is the top of the picture.
  EXPECT_EQ(cells("d", info), (std::vector<std::uint8_t>{128, 40, 0, 255}));
  // Only the first 24 characters are compared, so the check does not depend on the rest of the
  // temporary path.
  EXPECT_EQ(run("matrix e load c.png\nmatrix e load missing.png").substr(0, 24), "error: matrix e: \"" +
                                                                                    (dir / "c.png").string().substr(0, 6));
  std::filesystem::remove_all(dir);
}

TEST_F(JitLayerTest, DrawingTracesMatrixOutputAndDestinations) {
  run("new p jit.probe");
  // Closing the context first makes the next draw create one, which is why dest_changed appears in
  // the log.
  kohost::close_gl_context();
  log.clear();
  EXPECT_EQ(run("gltrace on\ndraw p\ngltrace off"),
            "gl: glBegin GL_TRIANGLES\ngl: glNormal3f 0.0 0.0 1.0\ngl: glTexCoord2f 0.5 0.25\n"
            "gl: glVertex3f 1.0 -1.0 0.0\ngl: glEnd\ngl: glGenLists 1\ngl: glNewList 1 GL_COMPILE\ngl: glEndList\n"
            "gl: glCallList 1\ngl: glDeleteLists 1 1\n");
  // With matrix output on, the chunk's vertex matrix leaves the matrix outlet by name.
  const std::string name = reinterpret_cast<Probe*>(inner("p"))->chunk->vertex_name->s_name;
  // With matrixoutput on, no GL calls are traced; only the vertex matrix name leaves outlet 0.
  EXPECT_EQ(run("send p matrixoutput 1\ngltrace on\ndraw p\ngltrace off"), "p.0: jit_matrix " + name + "\n");
  // The context is made at the first draw; attached objects hear of it.
  EXPECT_EQ(log, "dest_changed;draw;draw;");
  // Drawing a plain object is refused; so is one freed.
  EXPECT_EQ(run("new m ko-mirror4\ndraw m"), "error: draw: \"m\" does not draw\n");
  // Closing the context tells every attached object; the next draw makes a new one.
  log.clear();
  kohost::close_gl_context();
  // Closing the context tells the probe, and the next draw then creates a new context before
  // drawing.
  EXPECT_EQ(log, "dest_closing;");
  run("draw p");
  EXPECT_EQ(log, "dest_closing;dest_changed;draw;");
  EXPECT_EQ(run("free p"), "");
}

}  // namespace
