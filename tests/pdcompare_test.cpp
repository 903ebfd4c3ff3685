// The comparison of kohost and Pd: how kohost's lines read as Pd prints them, what is
// left out (emissions during creation, anything of a drawing object Pd refused), and the
// translation of a script's numbers as Pd delivers them. Pd's output here is written by
// hand; the examples run in real Pd in the pd.compare test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "host/patch.h"
#include "tools/pdcompare/compare.h"
#include "tools/pdcompare/pictures.h"
#include "tools/pdcompare/translate.h"

namespace {

using kopdcompare::Kind;
using kopdcompare::Step;
using kopdcompare::Translation;

TEST(PdCompareTest, KohostEmissionsReadAsPdPrintsThem) {
  const struct {
    const char* kohost;
    const char* pd;
  } cases[] = {
      {"r.0: float 63.5", "r.0: 63.5"},
      {"r.0: int 5", "r.0: 5"},
      {"r.0: float 3.1415927", "r.0: 3.14159"},  // six significant digits
      {"r.0: int 16777217", "r.0: 1.67772e+07"},
      {"r.0: float 1e+20", "r.0: 1e+20"},
      {"r.0: float -inf", "r.0: -inf"},
      {"r.0: float nan", "r.0: nan"},
      {"x.2: list 0.0 1.0 0.0", "x.2: 0 1 0"},
      {"r.1: list map 0.0 127.0 0.0 127.0", "r.1: list map 0 127 0 127"},
      {"x.0: list foo", "x.0: symbol foo"},
      {"x.0: list", "x.0: bang"},
      {"s.1: bang", "s.1: bang"},
      {"x.0: set 1.5 y", "x.0: set 1.5 y"},
      {"x.0: list \"a b\" 1", "x.0: list a\\ b 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(kopdcompare::as_pd_print(c.kohost), c.pd) << c.kohost;
}

Step step(Kind kind, std::vector<std::string> ids, std::vector<std::string> kohost_lines, std::string cls = "") {
  Step s;
  s.kind = kind;
  s.ids = std::move(ids);
  s.kohost_lines = std::move(kohost_lines);
  s.typed_class = s.kohost_class = std::move(cls);
  s.text = "(line)";
  return s;
}

struct Result {
  kopdcompare::Outcome outcome;
  std::string report;
};

Result compare(const Translation& t, const std::vector<std::string>& pd) {
  std::ostringstream report;
  Result r{kopdcompare::compare(t, pd, "t.kpat", report), ""};
  r.report = report.str();
  return r;
}

// A creation with a banner and an emission, then two messages.
Translation rescale() {
  Translation t;
  t.print_names = {"r.0", "r.1"};
  t.steps.push_back(step(Kind::New, {"r"},
                         {"console: Dec 11 2026 \\t \\a 13:23:57 0001f2a0d ko-rescale", "r.0: float 0.0"},
                         "ko-rescale"));
  t.steps.push_back(step(Kind::Send, {"r"}, {"r.0: float 63.5", "error: ko-rescale: doesn't understand \"x\""}));
  t.steps.push_back(step(Kind::Send, {"r"}, {"r.1: list mode 3 fold"}));
  return t;
}

TEST(PdCompareTest, StepsMatchLineByLineWithBannersMaskedAndCreationEmissionsLeftOut) {
  // Pd's start-up lines come before the first step; its banner has other times and raw bytes.
  const std::vector<std::string> pd = {"some start-up line", "ko-step: 1", "Jan  2 2027 \t \a 09:00:01 00000010d ko-rescale",
                                       "ko-step: 2", "r.0: 63.5", "error: ko-rescale: doesn't understand \"x\"",
                                       "ko-step: 3", "r.1: list mode 3 fold"};
  Result r = compare(rescale(), pd);
  EXPECT_TRUE(r.outcome.ok) << r.report;
  EXPECT_EQ(r.outcome.compared, 3);
  EXPECT_EQ(r.outcome.exercised, std::set<std::string>{"ko-rescale"});

  // Any other value, order or missing line is a difference, shown with both sides.
  for (const auto& [at, line] : {std::pair{4, "r.0: 63.6"}, std::pair{5, "r.1: list mode 3 fold"}}) {
    std::vector<std::string> changed = pd;
    changed[static_cast<std::size_t>(at)] = line;
    r = compare(rescale(), changed);
    EXPECT_FALSE(r.outcome.ok) << line;
    EXPECT_NE(r.report.find("t.kpat:0: (line)\n  kohost:\n    r.0: 63.5"), std::string::npos) << r.report;
  }
  // A NaN's sign is Pd's printing only.
  Translation nan_step;
  nan_step.print_names = {"t.0"};
  nan_step.steps.push_back(step(Kind::Send, {"t"}, {"t.0: list 0.0 0.0 nan"}));
  EXPECT_TRUE(compare(nan_step, {"ko-step: 1", "t.0: 0 0 -nan"}).outcome.ok);
}

TEST(PdCompareTest, PdStoppingEarlyIsADifference) {
  const Result r = compare(rescale(), {"ko-step: 1", "ko-step: 2", "r.0: 63.5"});
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_NE(r.report.find("Pd never reached this step"), std::string::npos) << r.report;
}

TEST(PdCompareTest, ADrawingObjectMustGiveTheOneErrorLineAndIsThenLeftOut) {
  Translation t;
  t.print_names = {"l.0", "l.1", "k.0"};
  t.steps.push_back(step(Kind::New, {"l"}, {}, "jit.gl.lattice"));
  t.steps.push_back(step(Kind::Send, {"l"}, {"l.0: list grid 2 2 2"}));
  t.steps.push_back(step(Kind::New, {"k"}, {}, "ko-rescale"));
  t.steps.push_back(step(Kind::Connect, {"l", "k"}, {}));
  t.steps.push_back(step(Kind::Send, {"k"}, {"k.0: float 127.0"}));
  const std::vector<std::string> refused = {"verbose(0): jit.gl.lattice", "verbose(1): ... couldn't create"};
  std::vector<std::string> pd = {"ko-step: 1", kopdcompare::drawing_error("jit.gl.lattice")};
  pd.insert(pd.end(), refused.begin(), refused.end());
  for (const char* rest : {"ko-step: 2", "ko-step: 3", "ko-step: 4", "ko-step: 5", "k.0: 127"}) pd.push_back(rest);
  Result r = compare(t, pd);
  EXPECT_TRUE(r.outcome.ok) << r.report;
  EXPECT_EQ(r.outcome.drawing, std::set<std::string>{"jit.gl.lattice"});
  EXPECT_EQ(r.outcome.skipped, 3);
  EXPECT_EQ(r.outcome.compared, 2);

  // Refused without the line, or with another one, is a fault.
  pd.erase(pd.begin() + 1);
  r = compare(t, pd);
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_NE(r.report.find("without the drawing objects' one error line"), std::string::npos) << r.report;
}

TEST(PdCompareTest, ScriptNumbersGoToBothHostsAsPdDeliversThem) {
  const Translation t = kopdcompare::translate(
      "new c ko-cornerset\n"
      "send c 1. 2. 3.          # whole: longs in Pd, so longs in kohost too\n"
      "send c 1.5 2 -inf\n"
      "assist c outlet 0\n"
      "echo not run either\n",
      KO_PLUGIN_DIR);
  ASSERT_TRUE(t.problems.empty()) << t.problems[0];
  ASSERT_EQ(t.steps.size(), 3u);
  EXPECT_EQ(t.not_run, 2);
  EXPECT_EQ(t.steps[1].pd_messages, std::vector<std::string>{"ko-in-0-0 1 2 3"});
  EXPECT_EQ(t.steps[1].kohost_lines, std::vector<std::string>{"c.0: list -4 2 -2 6 2 -2 6 2 8 -4 2 8"});
  // Pd reads "inf" as a symbol; a number past the float range is infinity.
  EXPECT_EQ(t.steps[2].pd_messages, std::vector<std::string>{"ko-in-0-0 1.5 2 -1e+39"});
  // The object's receiver and its print, made right after it.
  EXPECT_EQ(t.steps[0].pd_messages,
            (std::vector<std::string>{"pd-ko-work obj 10 10 ko-cornerset", "pd-ko-work obj 200 40 r ko-in-0-0",
                                      "pd-ko-work connect 1 0 0 0", "pd-ko-work obj 400 70 print c.0",
                                      "pd-ko-work connect 0 0 2 0"}));

  const Translation nan = kopdcompare::translate("new c ko-cornerset\nsend c nan\n", KO_PLUGIN_DIR);
  ASSERT_EQ(nan.problems.size(), 1u);
  EXPECT_EQ(nan.problems[0], "2: Pd cannot send nan from a message box");
}

TEST(PdCompareTest, AScriptDrawsWhenItMakesDrawingObjectsMatricesACameraOrPictures) {
  const struct {
    const char* script;
    bool draws;
  } cases[] = {
      {"new r ko-rescale\nsend r 5\n", false},
      {"new l jit.gl.lattice\n", true},
      {"matrix m char 1 2 2\n", true},
      {"camera eye 0 0 3\n", true},
      {"echo x\nrender x.png\n", true},
      {"# render x.png\nnew r ko-rescale\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kopdcompare::draws(c.script), c.draws) << c.script;
}

TEST(PdCompareTest, WithGemADrawingScriptBecomesAGemPatch) {
  kopdcompare::Options o;
  o.plugin_dir = KO_PLUGIN_DIR;
  o.base_dir = "/scripts";
  o.gem = true;
  o.work_dir = (std::filesystem::temp_directory_path() / ("ko-pdcompare-" + std::to_string(::getpid()))).string();
  o.picture_prefix = "t";
  o.display = ":7";
  std::filesystem::create_directories(o.work_dir);
  const Translation t = kopdcompare::translate(
      "new l jit.gl.lattice @grid 2 2 2\n"
      "matrix m load pic.png\n"
      "new nav ko-viewnav\n"
      "camera follow nav\n"
      "render a.png 64 48\n"
      "render b.png 64 48\n"
      "camera eye 0 0 5\n"
      "render c.png 32 24\n",
      o);
  ASSERT_TRUE(t.gem);
  ASSERT_EQ(t.steps.size(), 8u);
  // The drawing object draws in a chain of its own, after GEM's objects in the subpatch.
  const std::vector<std::string>& made = t.steps[0].pd_messages;
  EXPECT_EQ(made.front(), "pd-ko-work obj 10 610 jit.gl.lattice @grid 2 2 2");
  EXPECT_EQ(made[made.size() - 2], "pd-ko-work obj 600 730 gemhead 1");
  EXPECT_EQ(made.back(), "pd-ko-work connect 24 0 20 0");
  // A matrix command goes to a [ko.matrix] of its name, a file by its full path.
  EXPECT_EQ(t.steps[1].kind, Kind::Matrix);
  EXPECT_EQ(t.steps[1].pd_messages.front(), "pd-ko-work obj 800 760 ko.matrix m");
  EXPECT_EQ(t.steps[1].pd_messages.back(), "ko-mx-0 load /scripts/pic.png");
  // Following wires the navigator's outlets to the camera; placing it by hand cuts them.
  EXPECT_EQ(t.steps[3].kind, Kind::Camera);
  EXPECT_EQ(t.steps[3].pd_messages[0], "pd-ko-work connect 27 1 1 0");
  EXPECT_EQ(t.steps[3].pd_messages[3], "ko-cam-eye 0 0 2");
  EXPECT_EQ(t.steps[6].pd_messages[0], "pd-ko-work disconnect 27 1 1 0");
  EXPECT_EQ(t.steps[6].pd_messages[3], "ko-cam-eye 0 0 5");
  // The first render opens the window and captures a frame a moment later; one of the same
  // size only captures; another size opens the window again.
  const Step& first = t.steps[4];
  EXPECT_EQ(first.kind, Kind::Render);
  EXPECT_EQ(first.pd_messages.front(), "ko-gemwin dimen 64 48");
  EXPECT_EQ(first.pd_messages[1], "ko-gemwin display :7");
  EXPECT_EQ(first.pd_messages[2], "ko-gemwin perspec -0.0414213562 0.0414213562 -0.0414213562 0.0414213562 0.1 1000");
  ASSERT_EQ(first.pd_later.size(), 1u);
  EXPECT_EQ(first.pd_later[0].back(), "ko-shot save " + o.work_dir + "/t-1-pd.png 0");
  EXPECT_EQ(first.kohost_picture, o.work_dir + "/t-1-kohost.png");
  EXPECT_TRUE(std::filesystem::exists(first.kohost_picture));
  EXPECT_EQ(t.steps[5].pd_messages.front(), "ko-cam bang");
  EXPECT_TRUE(t.steps[5].pd_later.empty());
  EXPECT_EQ(t.steps[7].pd_messages, std::vector<std::string>{"ko-gemwin destroy"});
  EXPECT_EQ(t.steps[7].pd_later.size(), 2u);
  // Each box runs after a [del 0] behind the one before; the last leads to quitting.
  const std::string patch = kopdcompare::pd_patch(t);
  EXPECT_NE(patch.find("#X obj 10 180 gemwin;"), std::string::npos);
  EXPECT_NE(patch.find("#X msg 60 70 \\; ko-step 1 \\; pd-ko-work obj"), std::string::npos) << patch;
  EXPECT_NE(patch.find("\\; pd quit;"), std::string::npos);
  EXPECT_NE(patch.find("#X connect 6 0 7 0;"), std::string::npos);
  std::filesystem::remove_all(o.work_dir);

  // Without GEM the drawing commands have no counterpart and the patch has no window.
  o.gem = false;
  const Translation plain = kopdcompare::translate("new l jit.gl.lattice\nrender a.png\nmatrix m char 1 2 2\n", o);
  EXPECT_FALSE(plain.gem);
  EXPECT_EQ(plain.not_run, 2);
  EXPECT_EQ(kopdcompare::pd_patch(plain).find("gemwin"), std::string::npos);
}

TEST(PdCompareTest, PicturesMatchWithinAFewDozenPixels) {
  const auto dir = std::filesystem::temp_directory_path() / ("ko-pictures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int w = 40, h = 30;
  std::vector<std::uint8_t> base(w * h * 3, 100);
  auto write = [&](const std::string& name, const std::vector<std::uint8_t>& rgb) {
    std::string why;
    EXPECT_TRUE(kohost::write_png_rgb((dir / name).string(), w, h, rgb.data(), &why)) << why;
    return (dir / name).string();
  };
  const std::string a = write("a.png", base);
  std::vector<std::uint8_t> shaded = base, ties = base, more = base;
  for (std::size_t i = 0; i < shaded.size(); ++i) shaded[i] = static_cast<std::uint8_t>(100 + kopdcompare::kChannelTolerance);
  for (int p = 0; p < kopdcompare::kPixelTolerance; ++p) ties[p * 3 + 1] = 255;
  for (int p = 0; p <= kopdcompare::kPixelTolerance; ++p) more[p * 3 + 2] = 0;
  const struct {
    std::string picture;
    bool matches;
    int differing;
  } cases[] = {{a, true, 0}, {write("shaded.png", shaded), true, 0}, {write("ties.png", ties), true, 48},
               {write("more.png", more), false, 49}};
  for (const auto& c : cases) {
    const kopdcompare::PictureDifference d = kopdcompare::compare_pictures(a, c.picture);
    EXPECT_TRUE(d.read) << d.why;
    EXPECT_EQ(d.matches(), c.matches) << c.picture;
    EXPECT_EQ(d.differing, c.differing) << c.picture;
  }
  // A missing picture or one of another size is no match, with the reason.
  const kopdcompare::PictureDifference missing = kopdcompare::compare_pictures(a, (dir / "none.png").string());
  EXPECT_FALSE(missing.matches());
  EXPECT_NE(missing.why.find("cannot read"), std::string::npos);
  std::string why;
  ASSERT_TRUE(kohost::write_png_rgb((dir / "small.png").string(), 4, 3, base.data(), &why)) << why;
  EXPECT_EQ(kopdcompare::compare_pictures(a, (dir / "small.png").string()).why,
            "kohost's picture is 40 x 30, Pd's 4 x 3");
  std::filesystem::remove_all(dir);
}

TEST(PdCompareTest, WhatAFreeRoutinePostsAndGemsNotesAreNotCompared) {
  Translation t;
  t.print_names = {"r.0", "r.1"};
  t.steps.push_back(step(Kind::New, {"r"}, {}, "jit.gl.scanrelief"));
  t.steps.push_back(step(Kind::Free, {"r"}, {"console: just free 'd posit", "error: something else"}));
  const Result r = compare(t, {"ko-step: 1", "[gemglxwindow]: Direct Rendering enabled!", "ko-step: 2",
                               "error: something else"});
  EXPECT_TRUE(r.outcome.ok) << r.report;
}

}  // namespace
