// Messages allocate nothing: through the host (message rules, typed arguments, outlets, cords)
// and in the handlers of the objects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/patch.h"

namespace {
// Counts every call of the replaced global operator new in the process. Relaxed order is enough,
// since the tests only compare two readings taken around their sends.
std::atomic<long> allocations{0};
}

// The counting operator new is backed by malloc, so its deletes free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  // The count goes up before malloc is called, so a request that then fails is still counted.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would turn a zero-byte request into bad_alloc. Asking for one
  // byte keeps new's rule of returning a non-null pointer.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form is replaced too, so a sized deallocation also ends in free rather than in a
// delete that does not match malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }


namespace {

// Two ko-mirror4 objects are joined from a's outlet 0 to b's inlet 0. The emit callback is a
// captureless lambda with a context pointer, so counting emissions adds no allocation of its own.
TEST(Delivery, AllocatesNothingPerMessage) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  long emitted = 0;
  patch.on_emit([](void* ctx, const kohost::Emission&) { ++*static_cast<long*>(ctx); }, &emitted);
  kosdk::Object* a = patch.create("a", "ko-mirror4", {});
  kosdk::Object* b = patch.create("b", "ko-mirror4", {});
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(patch.connect(a, 0, b, 0));
  // Symbols and argument vectors are made before the first reading, because gensym and vector
  // construction may allocate.
  kosdk::Symbol* input = kosdk::gensym("input");
  kosdk::Symbol* bang = kosdk::gensym("bang");
  kosdk::Symbol* list = kosdk::gensym("list");
  const std::vector<kosdk::Atom> point = {kosdk::float_atom(3.5f), kosdk::long_atom(4)};
  const std::vector<kosdk::Atom> none;

  // Only the three sends lie between the two readings of the counter.
  const long before = allocations.load();
  patch.send(a, 0, input, point);
  patch.send(a, 0, bang, none);
  patch.send(b, 0, list, point);  // no list handler: an error line, still no allocation
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(emitted, 8);  // b takes no lists, so only a emits
}

}  // namespace


namespace {

using kosdk::float_atom;
using kosdk::long_atom;
using kosdk::sym_atom;

TEST(PlanarGenerators, AllocateNothingPerMessage) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  long emitted = 0;
  patch.on_emit([](void* ctx, const kohost::Emission&) { ++*static_cast<long*>(ctx); }, &emitted);
  // Console lines go to a handler that ignores them, so printing adds nothing the counter would
  // see.
  patch.on_console([](void*, bool, std::string_view) {}, nullptr);
  kosdk::Object* oval = patch.create("o", "ko-ovalpath", {sym_atom("@om"), long_atom(1)});
  kosdk::Object* quad = patch.create("c", "ko-cornerset", {long_atom(20), long_atom(10), long_atom(1)});
  kosdk::Object* rect = patch.create("r", "ko-rectnorm", {});
  kosdk::Object* sight = patch.create("s", "ko-sightline", {});
  ASSERT_TRUE(oval && quad && rect && sight);
  // Symbols made up front: gensym may allocate the first time it sees a text.
  kosdk::Symbol* bang = kosdk::gensym("bang");
  kosdk::Symbol* list = kosdk::gensym("list");
  kosdk::Symbol* f = kosdk::gensym("float");
  kosdk::Symbol* raio = kosdk::gensym("raio");
  kosdk::Symbol* rot = kosdk::gensym("rot");
  kosdk::Symbol* wh = kosdk::gensym("wh");
  kosdk::Symbol* ponto = kosdk::gensym("ponto");
  kosdk::Symbol* modo = kosdk::gensym("modo");
  const std::vector<kosdk::Atom> none;
  const std::vector<kosdk::Atom> three = {float_atom(1.5f), long_atom(2), float_atom(3.f)};
  const std::vector<kosdk::Atom> four = {long_atom(10), long_atom(5), float_atom(2.5f), long_atom(8)};
  const std::vector<kosdk::Atom> with_symbol = {long_atom(1), sym_atom("x"), long_atom(3), long_atom(4)};
  const std::vector<kosdk::Atom> one = {long_atom(3)};
  const std::vector<kosdk::Atom> quarter = {float_atom(0.25f)};
  const std::vector<kosdk::Atom> radii = {long_atom(3), long_atom(4)};

  const long before = allocations.load();
  patch.send(oval, 0, bang, none);
  patch.send(oval, 0, f, quarter);
  patch.send(oval, 0, raio, radii);
  patch.send(quad, 0, list, three);
  patch.send(quad, 0, rot, three);
  patch.send(quad, 0, wh, one);
  patch.send(rect, 0, list, four);
  patch.send(rect, 0, bang, none);
  patch.send(sight, 0, modo, one);
  patch.send(sight, 0, ponto, with_symbol);
  patch.send(sight, 0, bang, none);
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(emitted, 11);
}

}  // namespace


namespace {

// One entry of the table below: the inlet, the selector and the arguments to send.
struct Message {
  int inlet;
  kosdk::Symbol* selector;
  std::vector<kosdk::Atom> args;
};

TEST(UtilitiesAlloc, HandlersAllocateNothing) {
  kohost::Patch patch({KO_PLUGIN_DIR});
  long emitted = 0;
  patch.on_emit([](void* ctx, const kohost::Emission&) { ++*static_cast<long*>(ctx); }, &emitted);
  patch.on_console([](void*, bool, std::string_view) {}, nullptr);
  auto sym = [](const char* s) { return kosdk::gensym(s); };
  const kosdk::Atom one = kosdk::long_atom(1), half = kosdk::float_atom(0.5f), word = kosdk::sym_atom("x");
  // Three hundred copies of 2.5 give each list handler a long input. The shorter lists that mix a
  // symbol in give it mixed input.
  std::vector<kosdk::Atom> long_list(300, kosdk::float_atom(2.5f));
  const std::vector<std::pair<const char*, std::vector<Message>>> objects = {
      {"ko-stepdiff",
       {{0, sym("int"), {one}}, {0, sym("float"), {half}}, {0, sym("list"), long_list}, {0, sym("list"), {one, word}},
        {0, sym("reset"), {half, one}}, {0, sym("om"), {one}}, {0, sym("bang"), {}}}},
      {"ko-listfill",
       {{0, sym("list"), long_list}, {0, sym("num"), {kosdk::long_atom(100)}}, {0, sym("list"), {one, word, half}},
        {0, sym("float"), {half}}, {0, sym("bang"), {}}}},
      {"ko-chance", {{0, sym("bang"), {}}, {0, sym("range"), {one, half}}, {0, sym("bang"), {}}}},
      {"ko-bearing",
       {{0, sym("int"), {kosdk::long_atom(370)}}, {0, sym("float"), {half}}, {0, sym("om"), {one}},
        {0, sym("bang"), {}}}},
      {"ko-trail",
       {{0, sym("int"), {one}}, {0, sym("float"), {half}}, {0, sym("set"), long_list}, {1, sym("int"), {one}},
        {0, sym("size"), {kosdk::long_atom(254)}}, {0, sym("bang"), {}}}},
      {"ko-pointbank",
       {{0, sym("list"), long_list}, {0, sym("list"), {one, word}}, {0, sym("int"), {one}},
        {0, sym("num_ecran"), {kosdk::long_atom(100)}}, {0, sym("bang"), {}}}},
  };
  // Each class gets its own instance in the one patch, named "x-" plus the class name. The name
  // string is built before the counter is read.
  for (const auto& [cls, messages] : objects) {
    SCOPED_TRACE(cls);
    kosdk::Object* x = patch.create(std::string("x-") + cls, cls, {});
    ASSERT_NE(x, nullptr);
    const long before = allocations.load();
    const long sent_before = emitted;
    // Three rounds of the same messages check that state left behind by a round, for example after
    // reset or size, still lets the next round allocate nothing.
    for (int round = 0; round < 3; ++round)
      for (const Message& m : messages) patch.send(x, m.inlet, m.selector, m.args);
    EXPECT_EQ(allocations.load() - before, 0);
    // Without this check, an object whose handlers emit nothing would pass the allocation test
    // without its output path ever running.
    EXPECT_GT(emitted, sent_before);
  }
}

}  // namespace
