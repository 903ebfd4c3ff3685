// The drawing objects in Pd with GEM: patches as a user writes them, run as
//   xvfb-run -a pd -nogui -batch -lib Gem -path build/release/pd -lib ko -open PATCH
// with a frame captured by [pix_snap] -> [pix_buffer_write] -> [pix_buffer] save, and the
// picture compared with kohost's render of the same scene and camera (tools/pdcompare's
// tolerance: ties at equal depth). Skipped, with one line, where GEM or xvfb-run is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "support/patch_fixture.h"
#include "tools/pdcompare/pictures.h"

namespace {

namespace fs = std::filesystem;

struct Command {
  int status = -1;
  std::string output;
};

Command run_command(const std::string& command) {
  Command r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  r.status = pclose(p);
  return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Empty when Pd has GEM and xvfb-run is there, else why not.
const std::string& gem_missing() {
  static const std::string why = [] {
    const Command r = run_command("bash " + quoted(KO_SOURCE_DIR "/tools/pd_gem_available.sh") + " " +
                              quoted(KO_PD_EXECUTABLE));
    return r.status == 0 ? std::string() : r.output.empty() ? std::string("GEM cannot be had") : r.output;
  }();
  return why;
}

// kohost's camera as [gemwin] takes it: its lens as perspec (GEM widens it by the window's
// aspect), eye, point looked at and up as view.
struct View {
  double eye[3], lookat[3], up[3];
};

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A patch: a GEM window of w x h with kohost's lens and the given view, a frame captured
// into a [pix_buffer] by [gemhead 99] (after every other chain), the objects of the scene,
// and boxes that run one after another, each a moment after the one before.
class Scene {
 public:
  Scene(int w, int h, const View& v) : w_(w), h_(h) {
    const double t = 0.1 * std::tan(45.0 * std::numbers::pi / 360.0);
    std::string view;
    for (const double* p : {v.eye, v.lookat, v.up})
      for (int i = 0; i < 3; ++i) view += " " + number(p[i]);
    // The window, a first frame that starts every object in the new context.
    box({"ko-win dimen " + std::to_string(w) + " " + std::to_string(h),
         "ko-win perspec " + number(-t) + " " + number(t) + " " + number(-t) + " " + number(t) + " 0.1 1000",
         "ko-win view" + view, "ko-win create", "ko-win 1", "ko-win 0"});
  }
  // An object of the scene; its index in the patch.
  int object(const std::string& text) {
    objects_.push_back("obj 20 " + std::to_string(200 + 30 * objects_.size()) + " " + text);
    return kFixed + static_cast<int>(objects_.size()) - 1;
  }
  void connect(int from, int outlet, int to, int inlet) {
    cords_.push_back(std::to_string(from) + " " + std::to_string(outlet) + " " + std::to_string(to) + " " +
                     std::to_string(inlet));
  }
  void box(const std::vector<std::string>& messages) { boxes_.push_back(messages); }
  // Renders one frame and saves it.
  void capture(const std::string& png) {
    box({"ko-snap-index 0", "ko-win 1", "ko-win 0", "ko-shot save " + png + " 0"});
  }

  std::string text() const {
    std::string p = "#N canvas 0 0 900 700 10;\n";
    const std::string fixed[kFixed] = {
        "obj 400 10 r ko-win", "obj 400 30 gemwin", "obj 600 10 gemhead 99", "obj 600 30 t a b",
        "obj 600 50 pix_snap 0 0 " + std::to_string(w_) + " " + std::to_string(h_),
        "obj 600 70 pix_buffer_write ko-shot", "obj 700 50 r ko-snap-index", "obj 600 100 pix_buffer ko-shot 1",
        "obj 10 10 loadbang"};
    for (const std::string& o : fixed) p += "#X " + o + ";\n";
    for (const std::string& o : objects_) p += "#X " + o + ";\n";
    const int first_box = kFixed + static_cast<int>(objects_.size());
    for (std::size_t b = 0; b < boxes_.size(); ++b) {
      const std::string y = std::to_string(400 + 20 * b);
      p += "#X obj 10 " + y + " t b b;\n#X msg 60 " + y;
      for (const std::string& m : boxes_[b]) p += " \\; " + m;
      p += ";\n#X obj 30 " + y + " del 0;\n";
    }
    p += "#X msg 10 380 \\; pd quit;\n";
    for (const char* c : {"0 0 1 0", "2 0 3 0", "3 0 4 0", "3 1 4 0", "4 0 5 0", "6 0 5 1"})
      p += std::string("#X connect ") + c + ";\n";
    for (const std::string& c : cords_) p += "#X connect " + c + ";\n";
    p += "#X connect 8 0 " + std::to_string(first_box) + " 0;\n";
    for (std::size_t b = 0; b < boxes_.size(); ++b) {
      const int at = first_box + 3 * static_cast<int>(b);
      p += "#X connect " + std::to_string(at) + " 1 " + std::to_string(at + 1) + " 0;\n";
      p += "#X connect " + std::to_string(at) + " 0 " + std::to_string(at + 2) + " 0;\n";
      p += "#X connect " + std::to_string(at + 2) + " 0 " + std::to_string(at + 3) + " 0;\n";
    }
    return p;
  }

 private:
  static constexpr int kFixed = 9;  // the window, the capture and the loadbang
  int w_, h_;
  std::vector<std::string> objects_;
  std::vector<std::string> cords_;
  std::vector<std::vector<std::string>> boxes_;
};

class PdGemTest : public PatchTest {
 protected:
  static void SetUpTestSuite() {
    if (!gem_missing().empty()) std::printf("pd.gem: skipped: %s", gem_missing().c_str());
  }

  void SetUp() override {
    if (!gem_missing().empty()) GTEST_SKIP();
    dir = fs::temp_directory_path() / ("ko-pdgem-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    script.set_base_dir(dir.string());
  }
  void TearDown() override {
    if (!dir.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir);
  }

  // Runs the patch in Pd with GEM, the library loaded after it (or before it), in an X
  // server of its own.
  std::string pd(const Scene& scene, bool library_first = false, const std::string& more = "") {
    std::ofstream(dir / "scene.pd") << scene.text();
    const fs::path package = KO_PD_PACKAGE;
    const std::string gem = "-lib Gem", ko = "-path " + quoted(package.parent_path()) + " -lib ko";
    // Under valgrind with KO_PD_VALGRIND set (tools/pd_memcheck.sh): any memory error, or
    // memory definitely lost, fails.
    const bool valgrind = std::getenv("KO_PD_VALGRIND") != nullptr;
    const std::string memcheck =
        valgrind ? "valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite "
                   "--show-possibly-lost=no -q --suppressions=" + quoted(KO_SOURCE_DIR "/tools/valgrind.supp") +
                       " --log-file=valgrind.log "
                 : "";
    std::ofstream(dir / "run.sh") << "exec " << memcheck << quoted(KO_PD_EXECUTABLE) << " -nogui -batch -noprefs -nrt "
                                  << (library_first ? ko + " " + gem : gem + " " + ko) << " " << more
                                  << " -open scene.pd\n";
    const Command r =
        run_command("cd " + quoted(dir) + " && timeout " + (valgrind ? "900" : "120") + " xvfb-run -a sh run.sh");
    std::string log;
    if (valgrind) {
      std::ifstream in(dir / "valgrind.log");
      log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(r.status, 0) << r.output << log;
    return r.output;
  }

  // kohost's picture of the same scene.
  std::string kohost(const std::string& lines, const std::string& name, int w, int h) {
    EXPECT_EQ(run(lines + "\nrender " + name + " " + std::to_string(w) + " " + std::to_string(h)).find("error"),
              std::string::npos);
    EXPECT_EQ(mistakes(), "");
    return (dir / name).string();
  }

  static std::string lines_of(const std::string& output, const std::string& prefix) {
    std::string out;
    std::size_t at = 0;
    while ((at = output.find(prefix, at)) != std::string::npos) {
      if (at == 0 || output[at - 1] == '\n') {
        const std::size_t end = output.find('\n', at);
        out += output.substr(at, end - at) + "\n";
      }
      ++at;
    }
    return out;
  }

  fs::path dir;
};

std::string matches(const std::string& kohost_png, const std::string& pd_png) {
  const kopdcompare::PictureDifference d = kopdcompare::compare_pictures(kohost_png, pd_png);
  if (!d.read) return d.why;
  return d.matches() ? "" : std::to_string(d.differing) + " pixels differ (largest " + std::to_string(d.largest) + ")";
}

const fs::path kExamples = fs::path(KO_SOURCE_DIR) / "examples";
const std::string kTerrain = (kExamples / "terrain.png").string();

constexpr View kLatticeView{{7, 5, 10}, {0, 0, 0}, {0, 1, 0}};
const char* const kLattice = "jit.gl.lattice @grid 6 4 6 @color 0.35 0.8 1 1";

TEST_F(PdGemTest, ALatticeInAChainDrawsAsKohostRendersIt) {
  const std::string kohost_png =
      kohost("new l " + std::string(kLattice) + "\ncamera eye 7 5 10", "kohost.png", 640, 480);
  for (const bool library_first : {false, true}) {
    SCOPED_TRACE(library_first ? "ko loaded before GEM" : "GEM loaded first");
    Scene s(640, 480, kLatticeView);
    const int head = s.object("gemhead");
    const int lattice = s.object(kLattice);
    s.connect(head, 0, lattice, 0);
    // The layer's dump outlet answers; the gemlist goes on out of the rightmost outlet.
    const int dump = s.object("print lattice.1");
    const int chain = s.object("print chain");
    s.connect(lattice, 1, dump, 0);
    s.connect(lattice, 2, chain, 0);
    const int ask = s.object("r ask");
    s.connect(ask, 0, lattice, 0);
    s.box({"ask getgrid"});
    s.capture((dir / "pd.png").string());
    const std::string out = pd(s, library_first);
    EXPECT_EQ(lines_of(out, "lattice.1: "), "lattice.1: grid 6 4 6\n") << out;
    EXPECT_NE(out.find("chain: gem_state"), std::string::npos) << out;
    EXPECT_EQ(lines_of(out, "error: "), "") << out;
    EXPECT_EQ(matches(kohost_png, (dir / "pd.png").string()), "");
  }
}

// relief.kpat: a surface of triangle strips and, just above it, every column as a line.
constexpr View kReliefView{{3, -0.6, 2}, {0, 0.05, 0.3}, {0, 0, 1}};
const char* const kGround = "jit.gl.scanrelief @dim 48 48 @gridmode 5 @zscale 1.1 @color 0.85 0.75 0.55 1";
const char* const kLines =
    "jit.gl.scanrelief @dim 48 48 @gridmode 1 @zscale 1.1 @color 0.35 0.28 0.18 1 @position 0 0 0.004";

std::string kohost_relief(const std::string& extra = "") {
  return "new ground " + std::string(kGround) + extra + "\nnew lines " + kLines + extra + "\nmatrix terrain load " +
         kTerrain + "\nsend ground jit_matrix terrain\nsend lines jit_matrix terrain\n"
         "camera eye 3 -0.6 2\ncamera lookat 0 0.05 0.3\ncamera up 0 0 1";
}

// The two reliefs, each in a chain of its own, fed by `source`'s left outlet; gives ground's index.
int reliefs(Scene& s, int source, const std::string& extra = "") {
  const int ground = s.object(std::string(kGround) + extra);
  const int lines = s.object(std::string(kLines) + extra);
  for (const int r : {ground, lines}) {
    const int head = s.object("gemhead");
    s.connect(head, 0, r, 0);
    s.connect(source, 0, r, 0);
  }
  return ground;
}

// The two reliefs of a [ko.matrix terrain] that a box loads (load_terrain()).
void matrix_reliefs(Scene& s, const std::string& extra = "") {
  const int in = s.object("r terrain-in");
  const int terrain = s.object("ko.matrix terrain");
  s.connect(in, 0, terrain, 0);
  reliefs(s, terrain, extra);
}
std::vector<std::string> load_terrain() { return {"terrain-in load " + kTerrain, "terrain-in bang"}; }

TEST_F(PdGemTest, AReliefOfAKoMatrixDrawsAsKohostRendersIt) {
  const std::string kohost_png = kohost(kohost_relief(), "kohost.png", 640, 480);
  Scene s(640, 480, kReliefView);
  matrix_reliefs(s);
  // A third relief sends its vertex matrix out instead of drawing.
  const int out_relief = s.object("jit.gl.scanrelief @matrixoutput 1");
  const int head = s.object("gemhead");
  const int geometry = s.object("print geometry");
  s.connect(head, 0, out_relief, 0);
  s.connect(out_relief, 0, geometry, 0);
  s.box(load_terrain());
  s.capture((dir / "pd.png").string());
  const std::string out = pd(s);
  EXPECT_EQ(lines_of(out, "error: "), "") << out;
  // One geometry matrix a frame: the first frame of the window, then the captured one.
  const std::string geometry_lines = lines_of(out, "geometry: ");
  EXPECT_EQ(geometry_lines.size(), 2 * std::string("geometry: jit_matrix u1\n").size()) << out;
  EXPECT_EQ(geometry_lines.rfind("geometry: jit_matrix u", 0), 0u) << out;
  EXPECT_EQ(matches(kohost_png, (dir / "pd.png").string()), "");
}

TEST_F(PdGemTest, TheChainsImageDrivesTheRelief) {
  const std::string kohost_png = kohost(kohost_relief(), "kohost.png", 640, 480);
  Scene s(640, 480, kReliefView);
  // [pix_image] puts the picture into its chain; [ko.matrix] turns it into grey cells and
  // sends jit_matrix terrain, and passes the chain on.
  const int head = s.object("gemhead 1");
  const int image = s.object("pix_image " + kTerrain);
  const int terrain = s.object("ko.matrix terrain");
  const int names = s.object("print names");
  s.connect(head, 0, image, 0);
  s.connect(image, 0, terrain, 0);
  s.connect(terrain, 0, names, 0);
  reliefs(s, terrain);
  s.box({});  // the image's jit_matrix reaches the reliefs after the frame that brought it
  s.capture((dir / "pd.png").string());
  for (int i = 0; i < 3; ++i) s.box({"ko-win 1", "ko-win 0"});
  const std::string out = pd(s);
  EXPECT_EQ(lines_of(out, "error: "), "") << out;
  // Read every frame, and sent on only when it changed: a still image once.
  EXPECT_EQ(lines_of(out, "names: "), "names: jit_matrix terrain\n") << out;
  EXPECT_EQ(matches(kohost_png, (dir / "pd.png").string()), "");
}

TEST_F(PdGemTest, GemsLightsLightTheReliefAndWithoutThemItIsKohostsPicture) {
  const std::string kohost_png = kohost(kohost_relief(), "kohost.png", 640, 480);
  Scene s(640, 480, kReliefView);
  matrix_reliefs(s);
  // A light from straight above, then one from the side.
  const int head = s.object("gemhead 1");
  const int turn = s.object("rotateXYZ 0 0 0");
  const int light = s.object("world_light");
  const int turn_in = s.object("r turn");
  s.connect(head, 0, turn, 0);
  s.connect(turn, 0, light, 0);
  s.connect(turn_in, 0, turn, 2);
  std::vector<std::string> lit = load_terrain();
  lit.push_back("ko-win lighting 1");
  s.box(lit);
  s.capture((dir / "above.png").string());
  s.box({"turn 90"});
  s.capture((dir / "side.png").string());
  s.box({"ko-win lighting 0"});
  s.capture((dir / "unlit.png").string());
  const std::string out = pd(s);
  EXPECT_EQ(lines_of(out, "error: "), "") << out;
  EXPECT_NE(matches(kohost_png, (dir / "above.png").string()), "");
  EXPECT_NE(matches((dir / "above.png").string(), (dir / "side.png").string()), "");
  EXPECT_EQ(matches(kohost_png, (dir / "unlit.png").string()), "");
}

TEST_F(PdGemTest, DisplayListsAreBuiltAgainInANewContext) {
  const std::string kohost_png = kohost(kohost_relief(" @displaylist 1"), "kohost.png", 640, 480);
  Scene s(640, 480, kReliefView);
  matrix_reliefs(s, " @displaylist 1");
  s.box(load_terrain());
  s.capture((dir / "first.png").string());
  // GEM ends its context (the objects hear it and let their lists go), and makes another.
  s.box({"ko-win destroy"});
  s.box({"ko-win create", "ko-win 1", "ko-win 0"});
  s.box({});
  s.capture((dir / "again.png").string());
  // GEM's window needs its display named to open a second time.
  const char* display = "-send \"ko-win display $DISPLAY\"";
  const std::string out = pd(s, false, display);
  EXPECT_EQ(lines_of(out, "error: "), "") << out;
  EXPECT_EQ(matches(kohost_png, (dir / "first.png").string()), "");
  EXPECT_EQ(matches(kohost_png, (dir / "again.png").string()), "");
}

}  // namespace
