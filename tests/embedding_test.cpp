// The embedding API used the way a careless or hostile program would: patches made and
// destroyed in any order, names that are no names, plug-in files that are not libraries,
// a class that takes another's name, a deferred call that frees its neighbour.
#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sdk/bind.h"
#include "host/patch.h"

namespace fs = std::filesystem;

namespace {

// A patch that keeps what it printed.
struct Watched {
  Watched() {
    patch.on_console([](void* ctx, bool is_error, std::string_view text) {
      static_cast<Watched*>(ctx)->lines += (is_error ? "error: " : "") + std::string(text) + "\n";
    }, this);
  }
  kohost::Patch patch{{KO_PLUGIN_DIR}};
  std::string lines;
};

TEST(Embedding, PatchesGoInAnyOrderAndNoneRemembersAnother) {
  auto first = std::make_unique<Watched>();
  auto second = std::make_unique<Watched>();
  ASSERT_NE(first->patch.create("a", "ko-rescale", {}), nullptr);
  ASSERT_NE(second->patch.create("b", "ko-rescale", {}), nullptr);
  first.reset();  // the older one goes first
  // Its object's console lines, and the next patch's, go where they belong.
  second->patch.send(second->patch.find("b"), 0, kosdk::gensym("nonsense"), {});
  EXPECT_EQ(second->lines, "error: ko-rescale: doesn't understand \"nonsense\"\n");
  second.reset();
  Watched third;
  third.patch.send(third.patch.find("b"), 0, kosdk::gensym("bang"), {});  // no such object: nothing
  ASSERT_NE(third.patch.create("c", "ko-rescale", {}), nullptr);
  third.patch.send(third.patch.find("c"), 0, kosdk::gensym("nonsense"), {});
  EXPECT_EQ(third.lines, "error: ko-rescale: doesn't understand \"nonsense\"\n");
}

TEST(Embedding, AnObjectNeedsAName) {
  Watched w;
  std::string why;
  EXPECT_EQ(w.patch.create("", "ko-rescale", {}, &why), nullptr);
  EXPECT_EQ(why, "an object needs a name");
  EXPECT_EQ(w.patch.find(""), nullptr);
}

// Plug-in files that are no plug-ins, in a folder of their own.
class BadPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ko-bad-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string why_not(const std::string& name) {
    kohost::Patch patch{{dir.string()}};
    std::string why;
    EXPECT_EQ(patch.find_class(name, &why), nullptr) << name;
    return why;
  }
  fs::path dir;
};

TEST_F(BadPlugins, AFifoOrAFolderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir / "ko-fifo.so").c_str(), 0600), 0);
  fs::create_directory(dir / "ko-folder.so");
  const auto start = std::chrono::steady_clock::now();
  for (const std::string name : {"ko-fifo", "ko-folder"})
    EXPECT_EQ(why_not(name), "cannot load \"" + name + "\": " + (dir / (name + ".so")).string() +
                                 " is not a regular file");
  // Without the check, opening the FIFO blocks for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(BadPlugins, AFileWithoutMainSaysSoEveryTime) {
  fs::copy_file(KO_TEST_PLUGIN_DIR "/ko-nomain.so", dir / "ko-nomain.so");
  const std::string path = (dir / "ko-nomain.so").string();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(why_not("ko-nomain"), path + " has no main") << i;
  // And the file is not kept open.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A plug-in cut short (an interrupted copy) or whose headers promise more than it holds is
// refused before the loader maps it: mapped past its end, it would kill the process at the
// first touch.
TEST_F(BadPlugins, AFileCutShortIsRefusedBeforeItIsLoaded) {
  const fs::path whole = fs::path(KO_PLUGIN_DIR) / "ko-rescale.so";
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8000u);
  auto write = [this](const std::string& name, const std::string& content) {
    std::ofstream(dir / (name + ".so"), std::ios::binary) << content;
  };
  // Cut within the ELF header, within the program headers, within the segments, and only
  // the last byte (the end of the section headers).
  for (const std::size_t size : {std::size_t{20}, std::size_t{100}, std::size_t{3000}, bytes.size() / 2,
                                 bytes.size() - 1}) {
    const std::string name = "ko-cut-" + std::to_string(size);
    write(name, bytes.substr(0, size));
    EXPECT_EQ(why_not(name), "cannot load \"" + name + "\": " + (dir / (name + ".so")).string() + " is truncated");
  }
  // Whole, but a header points far past the end: at an offset that overflows, or a
  // segment longer than the file.
  std::string far = bytes;
  const std::uint64_t huge = ~std::uint64_t{0} - 8;
  std::memcpy(&far[offsetof(Elf64_Ehdr, e_shoff)], &huge, sizeof huge);
  write("ko-far-sections", far);
  std::string long_segment = bytes;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  const std::size_t filesz = eh.e_phoff + offsetof(Elf64_Phdr, p_filesz);
  const std::uint64_t more = bytes.size() + 1;
  std::memcpy(&long_segment[filesz], &more, sizeof more);
  write("ko-long-segment", long_segment);
  for (const std::string name : {"ko-far-sections", "ko-long-segment"})
    EXPECT_EQ(why_not(name), "cannot load \"" + name + "\": " + (dir / (name + ".so")).string() + " is truncated");
  // An empty file is the loader's to judge, as before.
  write("ko-empty", "");
  EXPECT_NE(why_not("ko-empty").find("file too short"), std::string::npos) << why_not("ko-empty");
}

// Two linked-in classes: the second tries to take the first one's name.
kosdk::Class* owner_class;
kosdk::Class* grabber_class;
struct Rec {
  kosdk::Object ob;
  kosdk::Outlet* out;
};
Rec* owner_new() {
  auto* x = reinterpret_cast<Rec*>(kosdk::newobject(owner_class));
  x->out = kosdk::outlet_new(&x->ob, nullptr);
  return x;
}
void owner_bang(Rec* x) { kosdk::outlet_int(x->out, 1); }
Rec* grabber_new() {
  auto* x = reinterpret_cast<Rec*>(kosdk::newobject(grabber_class));
  x->out = kosdk::outlet_new(&x->ob, nullptr);
  return x;
}
void grabber_bang(Rec* x) { kosdk::outlet_int(x->out, 2); }
int owner_main() {
  kosdk::setup<owner_new, nullptr>(&owner_class, sizeof(Rec));
  kosdk::addbang<owner_bang>();
  return 0;
}
int grabber_main() {
  kosdk::setup<grabber_new, nullptr>(&grabber_class, sizeof(Rec));
  kosdk::addbang<grabber_bang>();
  kosdk::alias("owner");
  kosdk::alias("grabber-too");
  return 0;
}

TEST(Embedding, AnAliasCannotTakeAnotherClassesName) {
  Watched w;
  kohost::register_class("owner", owner_main);
  w.patch.within([] { kohost::register_class("grabber", grabber_main); });
  EXPECT_EQ(w.lines, "error: grabber: alias \"owner\" refused: class owner has that name\n");
  std::vector<std::string> got;
  w.patch.on_emit([](void* ctx, const kohost::Emission& e) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::to_string(e.argv[0].a_w.w_long));
  }, &got);
  for (const char* cls : {"owner", "grabber", "grabber-too"}) {
    kosdk::Object* x = w.patch.create(cls, cls, {});
    ASSERT_NE(x, nullptr) << cls;
    w.patch.send(x, 0, kosdk::gensym("bang"), {});
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "2"}));
}

// A deferred call that frees its neighbour and defers itself again: it runs once a turn,
// and the neighbour's waiting call never runs.
kosdk::Class* pal_class;
struct Pal {
  kosdk::Object ob;
  kosdk::Outlet* out;
  kohost::Patch* patch;
  const char* victim;
};
std::string pal_log;
void pal_later(Pal* x, kosdk::Symbol*, std::int32_t, const kosdk::Atom*);
void pal_defer(Pal* x) { kosdk::defer_low(&x->ob, kosdk::handler<pal_later>(), nullptr, 0, nullptr); }
void pal_later(Pal* x, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  pal_log += x->patch->id_of(&x->ob) + ";";
  if (x->victim) x->patch->free(x->patch->find(x->victim));
  pal_defer(x);
}
Pal* pal_new() {
  auto* x = reinterpret_cast<Pal*>(kosdk::newobject(pal_class));
  x->out = kosdk::outlet_new(&x->ob, nullptr);
  return x;
}
int pal_main() {
  kosdk::setup<pal_new, nullptr>(&pal_class, sizeof(Pal));
  kosdk::addbang<pal_defer>();
  return 0;
}

TEST(Embedding, ADeferredCallRunsOnceATurnAndNotForAFreedObject) {
  kohost::register_class("pal", pal_main);
  kohost::Patch patch;
  auto* a = reinterpret_cast<Pal*>(patch.create("a", "pal", {}));
  auto* b = reinterpret_cast<Pal*>(patch.create("b", "pal", {}));
  ASSERT_TRUE(a && b);
  a->patch = b->patch = &patch;
  a->victim = "b";
  patch.send(&a->ob, 0, kosdk::gensym("bang"), {});
  patch.send(&b->ob, 0, kosdk::gensym("bang"), {});
  pal_log.clear();
  EXPECT_EQ(patch.run_deferred(), 1);
  EXPECT_EQ(pal_log, "a;");
  EXPECT_EQ(patch.run_deferred(), 1);
  EXPECT_EQ(pal_log, "a;a;");
  patch.free(&a->ob);
  EXPECT_EQ(patch.run_deferred(), 0);
}

TEST(Embedding, APatchRunsItsOwnDeferredCallsAndLeavesAnotherPatchsWaiting) {
  kohost::register_class("pal", pal_main);
  kohost::Patch one, two;
  auto* a = reinterpret_cast<Pal*>(one.create("a", "pal", {}));
  auto* b = reinterpret_cast<Pal*>(two.create("b", "pal", {}));
  ASSERT_TRUE(a && b);
  a->patch = &one;
  b->patch = &two;
  a->victim = b->victim = nullptr;
  two.send(&b->ob, 0, kosdk::gensym("bang"), {});
  one.send(&a->ob, 0, kosdk::gensym("bang"), {});
  pal_log.clear();
  EXPECT_EQ(one.deferred_count(), 1u);
  EXPECT_EQ(two.deferred_count(), 1u);
  EXPECT_EQ(kohost::deferred_count_on_thread(), 2u);
  // Each call queues itself again, for the next turn of its own patch.
  EXPECT_EQ(one.run_deferred(), 1);
  EXPECT_EQ(pal_log, "a;");
  EXPECT_EQ(two.deferred_count(), 1u);
  EXPECT_EQ(two.run_deferred(), 1);
  EXPECT_EQ(pal_log, "a;b;");
  // The thread's turn takes both, in the order they were queued.
  EXPECT_EQ(kohost::run_deferred_on_thread(), 2);
  EXPECT_EQ(pal_log, "a;b;a;b;");
  two.free(&b->ob);
  EXPECT_EQ(two.deferred_count(), 0u);
  EXPECT_EQ(one.run_deferred(), 1);
  EXPECT_EQ(pal_log, "a;b;a;b;a;");
}

}  // namespace
