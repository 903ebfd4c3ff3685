// kohost --list and --describe: what they read from the classes themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/bind.h"
#include "host/patch.h"
#include "script/script.h"

namespace {

// The pointer from newobject is cast to a Probe, so ob must stay the first member. setup is given
// sizeof(Probe) so the object it makes is large enough for the whole struct.
struct Probe {
  kosdk::Object ob;
};

kosdk::Class* probe_class;
kosdk::Class* needy_class;

void probe_bang(Probe*) {}
void probe_typed(Probe*, std::int32_t, double, std::int32_t, double) {}
void probe_any(Probe*, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {}
void probe_right(Probe*, std::int32_t) {}
void probe_hidden(Probe*) {}
// Every inlet gets the text "(int) in N". Of the outlets, only outlet 0 gets text, and that text
// holds a raw escape sequence. The expected description shows outlet 1 with no text and the escape
// sequence printed as "\x1B[2J".
void probe_assist(Probe*, void*, std::int32_t kind, std::int32_t index, char* text) {
  if (kind == kosdk::ASSIST_INLET)
    kosdk::sprintf(text, "(int) in %d", static_cast<int>(index));
  else if (index == 0)
    kosdk::sprintf(text, "(list) \x1B[2J out");
}
// Two outlets and two int inlets, plus the left inlet, give the three inlets and two outlets that
// the expected description lists.
Probe* probe_new(kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {
  auto* x = reinterpret_cast<Probe*>(kosdk::newobject(probe_class));
  kosdk::outlet_new(&x->ob, nullptr);
  kosdk::outlet_new(&x->ob, nullptr);
  kosdk::intin(&x->ob, 2);
  kosdk::intin(&x->ob, 1);
  return x;
}
int probe_main() {
  // Because creation is A_GIMME, describe shows the creation arguments as "atom ...".
  kosdk::setup(&probe_class, kosdk::handler<probe_new>(), nullptr, sizeof(Probe), nullptr, kosdk::A_GIMME, 0);
  kosdk::addbang(kosdk::handler<probe_bang>());
  // The four argument codes appear as "int float [int] [float]", with the optional (default) ones
  // in brackets. The trailing 0 ends the list.
  kosdk::addmess(kosdk::handler<probe_typed>(), "typed", kosdk::A_LONGARG, kosdk::A_FLOATARG, kosdk::A_DEFLONG, kosdk::A_DEFFLOAT,
               0);
  kosdk::addmess(kosdk::handler<probe_any>(), "a-longer-name", kosdk::A_GIMME, 0);
  // Messages bound with A_CANT, here secret and assist, are left out of the expected message list.
  kosdk::addmess(kosdk::handler<probe_hidden>(), "secret", kosdk::A_CANT, 0);
  kosdk::addmess(kosdk::handler<probe_assist>(), "assist", kosdk::A_CANT, 0);
  // Each addinx binding appears in the description as "messages to inlet N: int".
  kosdk::addinx(kosdk::handler<probe_right>(), 1);
  kosdk::addinx(kosdk::handler<probe_right>(), 2);
  // Because of this second name, describing either name prints the same text, and the header line
  // names both.
  kosdk::alias("describe-probe-too");
  return 0;
}

// A class that cannot be made without its two numbers.
Probe* needy_new(std::int32_t, double) { return reinterpret_cast<Probe*>(kosdk::newobject(needy_class)); }
// Creation needs an int and a float, so describe cannot make an instance to count inlets and
// outlets. It prints the creation error instead.
int needy_main() {
  kosdk::setup(&needy_class, kosdk::handler<needy_new>(), nullptr, sizeof(Probe), nullptr, kosdk::A_LONGARG, kosdk::A_FLOATARG,
             0);
  return 0;
}

class DescribeTest : public ::testing::Test {
 protected:
  // Registering both classes by name before each test lets describe find them without any plug-in
  // file.
  void SetUp() override {
    kohost::register_class("describe-probe", probe_main);
    kohost::register_class("describe-needy", needy_main);
  }
  // Both streams are cleared first, so each check sees the text of this call only.
  bool describe(const std::string& name) {
    out.str("");
    err.str("");
    return koscript::describe_class(patch, name, out, err);
  }
  // The plug-in directory makes real plug-ins such as ko-tobearing available to describe.
  kohost::Patch patch{{KO_PLUGIN_DIR}};
  std::ostringstream out, err;
};

TEST_F(DescribeTest, ReadsTheBindingsAndAssistTextsOfTheClass) {
  for (const char* name : {"describe-probe", "describe-probe-too"}) {
    ASSERT_TRUE(describe(name)) << err.str();
    EXPECT_EQ(out.str(),
              "class describe-probe, also describe-probe-too\n"
              "creation: atom ...\n"
              "inlet 0: (int) in 0\n"
              "inlet 1: (int) in 1\n"
              "inlet 2: (int) in 2\n"
              "outlet 0: (list) \\x1B[2J out\n"
              "outlet 1:\n"
              "messages to inlet 0:\n"
              "  bang\n"
              "  typed          int float [int] [float]\n"
              "  a-longer-name  atom ...\n"
              "messages to inlet 1: int\n"
              "messages to inlet 2: int\n")
        << name;
  }
  // The instance made to count inlets and outlets is gone again.
  EXPECT_EQ(patch.find("describe"), nullptr);
}

TEST_F(DescribeTest, AClassThatNeedsArgumentsStillShowsItsMessages) {
  ASSERT_TRUE(describe("describe-needy"));
  EXPECT_EQ(out.str(),
            "class describe-needy\n"
            "creation: int float\n"
            "inlets and outlets: not known, an instance needs creation arguments (describe-needy: bad creation "
            "arguments)\n"
            "messages to inlet 0:\n");
}

// describe clears err on each call, so the err checked here comes from "../etc/x" alone. Only a
// name with a path in it gets a message; an unknown plain name fails silently.
TEST_F(DescribeTest, NoSuchClass) {
  EXPECT_FALSE(describe("no-such-class"));
  EXPECT_FALSE(describe("../etc/x"));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "kohost: bad class name \"../etc/x\"\n");
}

// ko-tobearing is a second name of ko-bearing. The test checks the header and one message with an
// optional int.
TEST_F(DescribeTest, APlugInFromItsFile) {
  ASSERT_TRUE(describe("ko-tobearing"));
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "class ko-bearing, also ko-tobearing");
  EXPECT_NE(out.str().find("\n  om     [int]\n"), std::string::npos) << out.str();
}

// An empty code list gives an empty string, and a code with no word of its own (here 3) is printed
// as "code 3".
TEST(ArgumentTypes, OneWordPerCode) {
  EXPECT_EQ(koscript::argument_types({}), "");
  EXPECT_EQ(koscript::argument_types({kosdk::A_LONGARG, kosdk::A_FLOATARG, kosdk::A_DEFLONG, kosdk::A_DEFFLOAT}),
            "int float [int] [float]");
  EXPECT_EQ(koscript::argument_types({kosdk::A_GIMME}), "atom ...");
  EXPECT_EQ(koscript::argument_types({3}), "code 3");
}

TEST(ListClasses, EveryPlugInWithSecondNamesMarked) {
  // The pid in the folder name keeps concurrent test runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("ko-list-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The folder gets a file that is not a library, a file whose name is not a class name, and a
  // link that gives ko-rescale a second name. This folder is searched before KO_PLUGIN_DIR.
  std::ofstream(dir / "broken.so") << "not a library";
  std::ofstream(dir / "bad name.so") << "not a class name, not looked at";
  std::filesystem::create_symlink(std::filesystem::path(KO_PLUGIN_DIR) / "ko-rescale.so", dir / "my-rescale.so");
  kohost::Patch patch({dir.string(), KO_PLUGIN_DIR});
  std::ostringstream out, err;
  // The result is false because "broken" fails to load, but every other class is still listed.
  EXPECT_FALSE(koscript::list_classes(patch, out, err));
  const std::string said = err.str(), listed = out.str();
  EXPECT_EQ(said.substr(0, 28), "kohost: cannot load \"broken\"") << said;
  // There is exactly one error line, so "bad name.so" is skipped without a message.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // Every plug-in except "broken" must start some line of the listing, either the first line or a
  // line after a newline.
  for (const std::string& name : patch.plugin_names()) {
    if (name == "broken") continue;
    const auto at = listed.find("\n" + name);
    EXPECT_TRUE(listed.rfind(name, 0) == 0 || at != std::string::npos) << name;
  }
  EXPECT_NE(listed.find("\nko-tobearing (alias of ko-bearing)\n"), std::string::npos) << listed;
  // A link under another file name is listed as an alias of the class it loads.
  EXPECT_NE(listed.find("\nmy-rescale (alias of ko-rescale)\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nko-rescale\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("broken"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
