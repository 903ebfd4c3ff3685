#!/usr/bin/env bash
# nesting.sh KOHOST: in the web build a runaway cord loop stops at the counted nesting
# limit (400 deliveries deep) with one error line, and the script goes on; the engine's
# own stack, which gives out between 1485 and 3057 levels, is never reached. A float ring,
# a list ring with three cords (nothing in tail position) and 40-atom lists into itself.
set -uo pipefail
kohost=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0
check() {  # NAME CLASS SCRIPT SELECTOR: the class and selector the error line names
  printf '%s\n' "$3" 'echo after' >"$1.kpat"
  local out
  out=$("$kohost" "$1.kpat" 2>&1)
  local got errors tail
  got=$(grep -c '^[a-z]\.0: ' <<<"$out")
  errors=$(grep -c '^error: ' <<<"$out")
  tail=$(tail -n 2 <<<"$out")
  local want="error: $2: stack overflow, message \"$4\" dropped
after"
  if [ "$got" != 401 ] || [ "$errors" != 1 ] || [ "$tail" != "$want" ]; then
    echo "FAIL $1: $got emissions, $errors error lines, ending:"
    printf '%s\n' "$tail"
    status=1
  fi
}
check float_ring ko-rescale 'new a ko-rescale @map 0 127 1 128 @mode wrap
new b ko-rescale @map 0 1 0 1
connect a 0 b 0
connect b 0 a 0
send a 0.5' float
check list_ring ko-threepoint 'new t ko-threepoint
new u ko-threepoint
connect t 0 u 0
connect u 0 t 0
connect u 0 u 0
send t 1 2' list
check long_lists ko-listfill 'new l ko-listfill 0
connect l 0 l 0
send l 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40' list
exit $status
