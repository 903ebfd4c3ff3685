#!/usr/bin/env bash
# pd_help.sh PD PACKAGE: every help patch in the Pd library folder, and the flyover patch,
# opens in pd -batch on its own ([declare -lib ko], or -lib Gem -lib ko for those that
# draw), creates its objects, and runs every message box (a bang to ko-help-demo) with
# output from the object and no error. The patches that draw open a GEM window, in an X
# server of their own; without GEM or xvfb-run they are left out, and that is said once.
set -uo pipefail
pd=$1 package=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")/../tools" && pwd)
status=0 count=0 drawing=0
gem_missing=$(bash "$tools/pd_gem_available.sh" "$pd") && gem_missing=
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Quits a moment after the boxes were clicked, once what they deferred has run.
printf '#N canvas 0 0 200 100 10;\n#X obj 10 10 loadbang;\n#X obj 10 40 del 100;\n#X msg 10 70 \\; pd quit;\n#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n' >"$dir/quit.pd"
for patch in "$package"/*-help.pd "$package"/flyover.pd; do
  [ -e "$patch" ] || continue
  name=$(basename "$patch" .pd)
  name=${name%-help}
  run=()
  if grep -q 'declare -lib Gem' "$patch"; then
    drawing=$((drawing + 1))
    [ -z "$gem_missing" ] || continue
    run=(xvfb-run -a)
  fi
  count=$((count + 1))
  out=$(cd /tmp && timeout 120 "${run[@]}" "$pd" -nogui -batch -noprefs -nrt -open "$patch" -open "$dir/quit.pd" \
    -send "ko-help-demo bang" 2>&1)
  # The flyover prints nothing of its own.
  if [ $? -ne 0 ] || grep -q "^error: \|couldn't create" <<<"$out" ||
     { [ "$name" != flyover ] && ! grep -q "^$name[.0-9]*: " <<<"$out"; }; then
    echo "$(basename "$patch"):"
    printf '%s\n' "$out" | grep -v "^verbose\|plugin\|^pattern\|dylib\|DeckLink" | sed 's/^/  /'
    status=1
  fi
done
expected=21
[ -z "$gem_missing" ] || expected=$((expected - drawing))
[ $count -eq $expected ] || { echo "$count patches, not $expected"; status=1; }
[ -n "$gem_missing" ] && echo "pd.help: the $drawing patches that draw left out: $gem_missing"
[ $status -eq 0 ] && echo "$count patches open and run"
exit $status
