// Frames of a 256 x 256 relief rendered by kohost (640 x 480, written as PNG, the renderer
// in one thread), timed as whole processes: kohost as shipped, which keeps the memory the renderer frees for its
// next frame, against kohost with the allocator set by the environment as the README
// tells a Pd user to set it. A frame's cost is the slope between runs of 5 and 45 frames,
// which leaves out starting the process and making the context.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/process.h"
#include "bench/ratio.h"

namespace {

constexpr int kSide = 256;
constexpr int kFew = 5;
constexpr int kMany = 45;
// The setting the README gives, for glibc's allocator.
constexpr const char* kTunables = "GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432";

// Rolling terrain as a grey PGM image, and scripts rendering it kFew and kMany times.
struct Files {
  std::string terrain, picture, few, many;
};

const Files& files() {
  static const Files f = [] {
    Files out;
    out.terrain = kobench::temp_file("ko_frame_terrain");
    out.picture = kobench::temp_file("ko_frame_picture");
    out.few = kobench::temp_file("ko_frame_few");
    out.many = kobench::temp_file("ko_frame_many");
    if (out.terrain.empty() || out.picture.empty() || out.few.empty() || out.many.empty()) return Files{};
    kobench::remove_at_exit(out.picture + ".png");
    std::ofstream pgm(out.terrain, std::ios::binary);
    pgm << "P5\n" << kSide << ' ' << kSide << "\n255\n";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pgm.put(static_cast<char>(128 + 70 * std::sin(x / 19.0) * std::cos(y / 23.0) + 40 * std::sin((x + 2 * y) / 11.0)));
    for (const auto& [path, frames] : {std::pair{out.few, kFew}, std::pair{out.many, kMany}}) {
      std::ofstream script(path);
      script << "matrix terrain load " << out.terrain << "\n"
             << "new r jit.gl.scanrelief @dim " << kSide << ' ' << kSide << " @gridmode 5\n"
             << "send r jit_matrix terrain\n"
             << "camera eye 0 -2.5 2\n";
      for (int i = 0; i < frames; ++i) script << "render " << out.picture << ".png\n";
    }
    return out;
  }();
  return f;
}

void frames(benchmark::State& state, const std::string& script, bool tuned) {
  if (files().few.empty()) return state.SkipWithError("cannot write the scripts");
  kobench::Process p;
  p.argv = {KO_KOHOST_BIN, "-q", "-p", KO_PLUGIN_DIR, script};
  // The renderer in kohost's own thread, as in this program: its threads' waiting and
  // waking on a busy machine would blur the frame's CPU time.
  p.env.push_back("LP_NUM_THREADS=0");
  if (tuned) p.env.push_back(kTunables);
  for (auto _ : state) {
    const double seconds = kobench::cpu_seconds(p);
    if (seconds < 0) return state.SkipWithError("kohost failed to render");
    state.SetIterationTime(seconds);
  }
}

void bench_frames_few(benchmark::State& s) { frames(s, files().few, false); }
void bench_frames_many(benchmark::State& s) { frames(s, files().many, false); }
void bench_frames_few_tuned(benchmark::State& s) { frames(s, files().few, true); }
void bench_frames_many_tuned(benchmark::State& s) { frames(s, files().many, true); }

#define KO_FRAMES(f, name) \
  BENCHMARK(f)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(kobench::best_of)
KO_FRAMES(bench_frames_few, "kohost_frames/5");
KO_FRAMES(bench_frames_many, "kohost_frames/45");
KO_FRAMES(bench_frames_few_tuned, "kohost_frames_untrimmed/5");
KO_FRAMES(bench_frames_many_tuned, "kohost_frames_untrimmed/45");

KO_RATIO("frame_vs_untrimmed", {"kohost_frames/45", kMany - kFew, "kohost_frames/5"},
         {"kohost_frames_untrimmed/45", kMany - kFew, "kohost_frames_untrimmed/5"}, 1.1);

}  // namespace
