#!/usr/bin/env bash
# bench/gem_relief.sh [--compare]
# The frame time of a 256 x 256 relief drawn in GEM's chain, against kohost's frame of the
# same scene (relief_frame_640x480 in ko_bench, bench/relief_bench.cpp): a 640 x 480 window,
# kohost's lens, the camera at 0 -2.5 2 with z up, a relief of a smooth 256 x 256 terrain
# (written here as a PGM both hosts load) as triangle strips, zscale 0.4; drawn directly,
# through its display list, and the empty window alone. pd -batch renders the frames back to
# back and [realtime] times five runs of 40 after 50 to warm up, the best run counting as
# ko_bench keeps the best of its repetitions. Prints "time gem_frame_CASE NS"
# (nanoseconds a frame) per case, for ./ko bench, which sets them against kohost's frames;
# with --compare it runs ko_bench's frames here too and prints the ratios. Without GEM or
# xvfb-run it says so in one line and exits 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
package=$build/pd/ko
terrain=${KO_BENCH_TERRAIN:-$build/bench/terrain256.pgm}
if ! why=$(bash "$root/tools/pd_gem_available.sh"); then
  echo "gem_relief: GEM frames skipped: $why"
  exit 0
fi
[ -f "$package/ko.pd_linux" ] || { echo "gem_relief: build the Pd library first (./ko build)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Frames timed in runs of $chunk; the best run counts, as ko_bench keeps its best.
chunk=40
runs=5

# Hills and a ridge, grey 0..255, the same bytes every time.
mkdir -p "$(dirname "$terrain")"
awk 'BEGIN {
  print "P2"; print "256 256"; print "255"
  for (y = 0; y < 256; y++) {
    line = ""
    for (x = 0; x < 256; x++) {
      v = int(128 + 60 * sin(x / 19.0) * cos(y / 23.0) + 40 * sin((x + y) / 31.0))
      line = line (v < 0 ? 0 : v > 255 ? 255 : v) " "
    }
    print line
  }
}' >"$terrain"

# patch CASE RELIEF: RELIEF is the relief's creation arguments, or empty for none.
patch() {
  local name=$1 relief=$2
  cat <<PATCH
#N canvas 0 0 800 600 10;
#X obj 10 10 loadbang;
#X msg 10 30 \; ko-win dimen 640 480 \; ko-win perspec -0.0414213562 0.0414213562 -0.0414213562 0.0414213562 0.1 1000 \; ko-win view 0 -2.5 2 0 0 0 0 0 1 \; ko-win frame 1000 \; ko-win create \; heights load $terrain \; heights bang \; ko-win 1;
#X obj 300 10 r ko-win;
#X obj 300 30 gemwin;
#X obj 300 60 r heights;
#X obj 300 80 ko.matrix heights;
#X obj 300 110 gemhead;
#X obj 300 140 ${relief:-t a};
#X obj 500 60 gemhead 99;
#X obj 500 80 t b;
#X obj 500 100 f;
#X obj 540 100 + 1;
#X obj 500 120 moses 50;
#X obj 560 140 mod $chunk;
#X obj 560 160 sel 0;
#X obj 560 180 t b b;
#X obj 560 200 realtime;
#X obj 560 220 * $((1000000 / chunk));
#X msg 560 240 gem_frame_$name \\\$1;
#X obj 560 260 print time;
#X obj 500 280 sel $((50 + chunk * (runs + 1)));
#X msg 500 300 \; pd quit;
#X connect 0 0 1 0;
#X connect 2 0 3 0;
#X connect 4 0 5 0;
#X connect 5 0 7 0;
#X connect 6 0 7 0;
#X connect 8 0 9 0;
#X connect 9 0 10 0;
#X connect 10 0 11 0;
#X connect 11 0 10 1;
#X connect 10 0 12 0;
#X connect 12 1 13 0;
#X connect 13 0 14 0;
#X connect 14 0 15 0;
#X connect 15 1 16 1;
#X connect 15 0 16 0;
#X connect 16 0 17 0;
#X connect 17 0 18 0;
#X connect 18 0 19 0;
#X connect 10 0 20 0;
#X connect 20 0 21 0;
PATCH
}

for c in "relief|jit.gl.scanrelief @dim 256 256 @gridmode 5 @zscale 0.4" \
         "relief_displaylist|jit.gl.scanrelief @dim 256 256 @gridmode 5 @zscale 0.4 @displaylist 1" \
         "empty|"; do
  name=${c%%|*}
  patch "$name" "${c#*|}" >"$dir/$name.pd"
  # The first line is the warm-up's.
  (cd "$dir" && timeout 600 xvfb-run -a pd -nogui -batch -noprefs -nrt -lib Gem -path "$(dirname "$package")" \
     -lib "$(basename "$package")" -open "$name.pd" 2>&1) |
    sed -n 's/^time: \(gem_frame_[a-z_]*\) \([0-9.e+]*\)$/\1 \2/p' | tail -n +2 |
    awk '{ if (best == "" || $2 + 0 < best) best = $2 + 0; name = $1 } END { printf "time %s %.0f\n", name, best }'
done | tee "$dir/times"
if [ "${1:-}" = --compare ]; then
  [ -x "$build/bench/ko_bench" ] || { echo "gem_relief: build ko_bench first (./ko bench)" >&2; exit 2; }
  KO_BENCH_TERRAIN=$terrain "$build/bench/ko_bench" --benchmark_filter='_frame_' --ko_times="$dir/times" 2>/dev/null |
    sed 's/\x1b\[[0-9;]*m//g' | grep -E '^(relief|empty)_frame.*best|^ratio gem_'
fi
