// One patch per thread: each thread loads classes, builds a chain and sends through it at
// the same time as the other, and each sees exactly its own emissions and no error. Run
// under ThreadSanitizer by ./ko test (the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/patch.h"

namespace {

struct Tally {
  int emissions = 0;
  std::string errors;
};

// One object of `extra` first, then a chain of `length` ko-rescale objects with n floats sent
// in; what the patch saw.
Tally run_chain(const char* extra, int length, int n, std::atomic<int>* ready) {
  kohost::Patch patch{{KO_PLUGIN_DIR}};
  Tally t;
  patch.on_console([](void* ctx, bool is_error, std::string_view text) {
    if (is_error) static_cast<Tally*>(ctx)->errors += std::string(text) + "\n";
  }, &t);
  patch.on_emit([](void* ctx, const kohost::Emission&) { ++static_cast<Tally*>(ctx)->emissions; }, &t);
  // Both threads load their classes at the same moment.
  ready->fetch_add(1);
  while (ready->load() < 2) std::this_thread::yield();
  if (!patch.create("extra", extra, {})) t.errors += std::string("no ") + extra + "\n";
  std::vector<kosdk::Object*> chain;
  for (int i = 0; i < length; ++i) {
    kosdk::Object* x = patch.create("o" + std::to_string(i), "ko-rescale", {{kosdk::sym_atom("@map"),
        kosdk::float_atom(0), kosdk::float_atom(1000), kosdk::float_atom(0), kosdk::float_atom(999)}});
    if (!x) return t;
    if (i > 0) patch.connect(chain.back(), 0, x, 0);
    chain.push_back(x);
  }
  for (int i = 0; i < n; ++i) patch.send_box(chain[0], 0, {kosdk::float_atom(static_cast<float>(i % 1000))});
  return t;
}

TEST(Threads, OnePatchPerThreadKeepsItsOwnMessages) {
  constexpr int kLength = 20, kMessages = 3000;
  std::atomic<int> ready{0};
  Tally a, b;
  // Both load ko-rescale at once, and each another class of its own.
  std::thread ta([&] { a = run_chain("ko-trail", kLength, kMessages, &ready); });
  std::thread tb([&] { b = run_chain("ko-chance", kLength, kMessages, &ready); });
  ta.join();
  tb.join();
  // The same work on one thread alone.
  std::atomic<int> alone{1};
  const Tally reference = run_chain("ko-trail", kLength, kMessages, &alone);
  EXPECT_EQ(a.errors, "");
  EXPECT_EQ(b.errors, "");
  EXPECT_GT(reference.emissions, kMessages);
  EXPECT_EQ(a.emissions, reference.emissions);
  EXPECT_EQ(b.emissions, reference.emissions);
}

}  // namespace
