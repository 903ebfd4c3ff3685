#!/usr/bin/env bash
# Pure Data's side of the ratios, timed in one Pd process by [cputime]:
#   time pd_hop/N NS          a float through a chain of N [+ 0]
#   time pd_rescale/N NS      the same through N [ko-rescale @map 0 1 0 1] (the ko library)
#   time pd_qlist NS          [qlist] reading 10^6 messages from a file into one ko-rescale
#                             (the file read included)
# in nanoseconds per message (per run for pd_qlist), for N in 10 and 200; ko_bench takes
# the slope between the two lengths, which leaves out the loop that drives a chain. Each is
# the best of three repetitions (PD_CHAIN_REPS).
#
#   bench/pd_chain.sh [KO_LIBRARY_FOLDER]    (the folder holding ko/, e.g. build/release/pd)
#
# Without pd it says so in one line and exits 0; without the library folder only the [+ 0]
# chains run. [cputime] counts in the system's clock ticks (10 ms here), so each timed run
# lasts about half a second or more.
set -euo pipefail

if ! command -v pd >/dev/null 2>&1; then
  echo "pd_chain: pd not installed (Debian package puredata-core), Pure Data ratios skipped"
  exit 0
fi

lib=${1:-}
if [ -n "$lib" ] && [ -f "$lib/ko/ko.pd_linux" ]; then
  lib=$(cd "$lib" && pwd)  # Pd runs in the patch's folder
else
  lib=""
fi
reps=${PD_CHAIN_REPS:-3}
hop_hops=${PD_CHAIN_HOPS:-200000000}       # hops of [+ 0] per timed run
rescale_hops=${PD_RESCALE_HOPS:-40000000}  # hops of ko-rescale per timed run
messages=${PD_QLIST_MESSAGES:-1000000}
read -r -a lengths <<<"${PD_CHAIN_LENGTHS:-10 200}"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
patch=$dir/chains.pd

# The messages of the qlist run: "ko_in V;" with the values of the kohost script that
# script_bench.cpp writes (send i: ((i * 7919) mod 100000) / 1000, three decimals).
qlist=$dir/messages.txt
if [ -n "$lib" ]; then
  awk -v n="$messages" 'BEGIN { for (i = 1; i <= n; i++) printf "ko_in %.3f;\n", ((i * 7919) % 100000) / 1000 }' >"$qlist"
fi

# Objects are numbered in the order they are written; `add` writes one and sets $last.
n_obj=0
last=0
add() {
  echo "#X $1;" >>"$patch"
  last=$n_obj
  n_obj=$((n_obj + 1))
}
conns=()
connect() { conns+=("#X connect $1 $2 $3 $4;"); }

# The timed runs, each "KIND N ITERATIONS" (N hops an iteration), repetitions in a row.
runs=()
for n in "${lengths[@]}"; do
  for ((r = 0; r < reps; r++)); do runs+=("hop $n $((hop_hops / n))"); done
done
if [ -n "$lib" ]; then
  for n in "${lengths[@]}"; do
    for ((r = 0; r < reps; r++)); do runs+=("rescale $n $((rescale_hops / n))"); done
  done
  for ((r = 0; r < reps; r++)); do runs+=("qlist 1 $messages"); done
fi

echo "#N canvas 0 0 600 600 10;" >"$patch"
add "obj 10 10 loadbang"
loadbang=$last
# One outlet per run, plus the rightmost-last "quit": a trigger fires right to left, so
# outlet 0 (quit) goes last.
add "obj 10 30 t$(printf ' b%.0s' $(seq 0 ${#runs[@]}))"
trigger=$last
connect "$loadbang" 0 "$trigger" 0
add "msg 10 50 \\; pd quit"
connect "$trigger" 0 "$last" 0

# A chain of N objects of a kind, fed by a generator of 0.25 and 0.75 in turn (ko-rescale
# sends only a changed result); its first object is $chain_in, the generator's inlet $gen.
declare -A gen_of
make_chain() {  # kind n object-text
  local prev=-1 i first
  for ((i = 0; i < $2; i++)); do
    add "obj 300 $((10 + i)) $3"
    if ((prev >= 0)); then connect "$prev" 0 "$last" 0; fi
    ((i == 0)) && first=$last
    prev=$last
  done
  add "obj 200 10 f 0.25"
  local f=$last
  add "obj 200 30 t f f"
  connect "$f" 0 "$last" 0
  connect "$last" 1 "$first" 0
  local t=$last
  add "obj 200 50 * -1"
  connect "$t" 0 "$last" 0
  local m=$last
  add "obj 200 70 + 1"
  connect "$m" 0 "$last" 0
  connect "$last" 0 "$f" 1
  gen_of["$1 $2"]=$f
}
for n in "${lengths[@]}"; do make_chain hop "$n" "+ 0"; done
if [ -n "$lib" ]; then
  for n in "${lengths[@]}"; do make_chain rescale "$n" "ko-rescale @map 0 1 0 1"; done
  add "obj 400 10 r ko_in"
  recv=$last
  add "obj 400 30 ko-rescale"
  connect "$recv" 0 "$last" 0
  add "obj 400 50 qlist"
  qlist_obj=$last
fi

# Each run: reset [cputime], do the work, report the CPU milliseconds to a [print] whose
# name says what ran.
out=1
for run in "${runs[@]}"; do
  read -r kind n iters <<<"$run"
  add "obj 10 70 t b b b"
  t=$last
  connect "$trigger" "$out" "$t" 0
  out=$((out + 1))
  add "obj 10 90 cputime"
  ct=$last
  connect "$t" 2 "$ct" 0
  connect "$t" 0 "$ct" 1
  if [ "$kind" = qlist ]; then
    add "msg 10 110 read $qlist \\, next"
    connect "$t" 1 "$last" 0
    connect "$last" 0 "$qlist_obj" 0
  else
    add "msg 10 110 $iters"
    connect "$t" 1 "$last" 0
    msg=$last
    add "obj 10 130 until"
    connect "$msg" 0 "$last" 0
    connect "$last" 0 "${gen_of["$kind $n"]}" 0
  fi
  add "obj 10 150 print pdtime-$kind-$n-$iters"
  connect "$ct" 0 "$last" 0
done
printf '%s\n' "${conns[@]}" >>"$patch"

# [print] writes "pdtime-KIND-N-ITERS: MS" to standard error; keep the best of the runs.
(cd "$dir" && pd -nogui -noaudio -nomidi -batch ${lib:+-path "$lib" -lib ko} -open "$patch" 2>&1) |
  awk -F'[-: ]+' '/^pdtime-/ {
      kind = $2; n = $3; iters = $4; ns = $5 * 1e6 / (kind == "qlist" ? 1 : iters)
      name = kind == "qlist" ? "pd_qlist" : "pd_" kind "/" n
      if (!(name in best) || ns < best[name]) best[name] = ns
    }
    /error|couldn/ && said++ < 3 { print "pd_chain: pd said: " $0 > "/dev/stderr" }
    END { for (name in best) printf "time %s %.3f\n", name, best[name] }' | sort
