#!/usr/bin/env bash
# kohost_cli.sh KOHOST VERSION: the command line: --version, --list, --describe, -q and
# --stats, mistakes on it (a message naming the mistake, the usage, status 2), and
# standard descriptors that cannot be used (reported once, status 1).
set -uo pipefail
kohost=$1 version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

[ "$("$kohost" --version)" = "kohost $version" ] || fail "--version printed $("$kohost" --version)"

# A mistake on the command line names itself, then gives the usage.
usage=$("$kohost" --frob 2>&1 >/dev/null | tail -n +2)
[ "$(head -c 14 <<<"$usage")" = "usage: kohost " ] || fail "no usage after a mistake: $usage"
while IFS='|' read -r args said; do
  # shellcheck disable=SC2086
  err=$("$kohost" $args </dev/null 2>&1 >/dev/null)
  code=$?
  [ $code -eq 2 ] || fail "kohost $args: status $code, not 2"
  [ "$err" = "$said"$'\n'"$usage" ] || fail "kohost $args said: $err"
done <<'CASES'
--frob|kohost: unknown option "--frob"
-x a.kpat|kohost: unknown option "-x"
--budget 0|kohost: --budget takes a whole number from 1 up, not "0"
--budget -5|kohost: --budget takes a whole number from 1 up, not "-5"
--budget 1.5|kohost: --budget takes a whole number from 1 up, not "1.5"
--budget 99999999999999999999|kohost: --budget takes a whole number from 1 up, not "99999999999999999999"
--budget|kohost: --budget needs a number of deliveries
-p|kohost: -p needs a folder
--describe|kohost: --describe needs a class name
--list a.kpat|kohost: --list and --describe run no script
--list --describe ko-trail|kohost: --list and --describe go one at a time
CASES

# An empty folder (as -p "$UNSET" gives) is no folder: searching it would mean the root.
for args in "-p|" "-p||--list" "-p||-p|/tmp"; do
  IFS='|' read -ra argv <<<"$args"
  [ "${#argv[@]}" -gt 1 ] || argv+=("")
  err=$("$kohost" "${argv[@]}" </dev/null 2>&1 >/dev/null)
  code=$?
  [ $code -eq 2 ] && [ "$err" = "kohost: -p needs a folder"$'\n'"$usage" ] ||
    fail "kohost ${argv[*]@Q}: status $code, said: $err"
done

# Every plug-in of the build, a second name marked.
list=$("$kohost" --list) || fail "--list failed"
[ "$(wc -l <<<"$list")" = 20 ] || fail "--list gave $(wc -l <<<"$list") lines: $list"
grep -qx 'ko-tobearing (alias of ko-bearing)' <<<"$list" || fail "--list does not mark ko-tobearing: $list"
grep -qx 'jit.gl.lattice' <<<"$list" || fail "--list lacks jit.gl.lattice"

want='class ko-trail
creation: [int] [int]
inlet 0: e c ho    e   c  h   o
inlet 1: e c ho    e   c  h   o
outlet 0: (list) trail   e         c              h              o
messages to inlet 0:
  bang
  int    int
  float  float
  size   [int]
  om     [int]
  set    atom ...
messages to inlet 1: int'
got=$("$kohost" --describe ko-trail) || fail "--describe ko-trail failed"
[ "$got" = "$want" ] || fail "$(printf -- '--describe ko-trail printed:\n%s' "$got")"
err=$("$kohost" --describe no-such 2>&1 >/dev/null)
[ $? -eq 1 ] && [ "$err" = 'kohost: no class "no-such"' ] || fail "--describe no-such said: $err"
# An empty class name is refused like any bad one, and nothing is run: no script, not
# standard input.
printf 'echo ran\n' > "$dir/ran.kpat"
for input in /dev/null "$dir/ran.kpat"; do
  out=$("$kohost" --describe '' <"$input" 2>"$dir/err")
  code=$?
  [ $code -eq 1 ] && [ -z "$out" ] && [ "$(cat "$dir/err")" = 'kohost: bad class name ""' ] ||
    fail "--describe '' <$input: status $code, printed: $out, said: $(cat "$dir/err")"
done
err=$("$kohost" --describe '' "$dir/ran.kpat" 2>&1 >/dev/null)
[ $? -eq 2 ] && [ "$(head -n 1 <<<"$err")" = "kohost: --list and --describe run no script" ] ||
  fail "--describe '' with a script said: $err"

# A plug-in cut short (an interrupted copy) is refused with one line naming its class; the
# other objects are made and the run goes on.
mkdir "$dir/cut"
head -c 3000 "$(dirname "$kohost")/../plugins/ko-rescale.so" >"$dir/cut/ko-rescale.so"
printf 'new r ko-rescale\nnew t ko-trail\nsend t 1\necho after\n' >"$dir/cut.kpat"
out=$("$kohost" -q -p "$dir/cut" "$dir/cut.kpat" 2>"$dir/err")
code=$?
out=$(grep -v '^console: ' <<<"$out")
[ $code -eq 1 ] && [ "$out" = after ] &&
  [ "$(cat "$dir/err")" = "kohost: 1: cannot load \"ko-rescale\": $dir/cut/ko-rescale.so is truncated" ] ||
  fail "a truncated plug-in: status $code, printed: $out, said: $(cat "$dir/err")"

# Standard output that cannot be written: said once, status 1; the run still goes on (the
# picture is written).
printf 'new r ko-rescale\nsend r 0.5\nsend r 0.75\nrender pic.png 8 8\n' > "$dir/t.kpat"
for how in full closed; do
  rm -f "$dir/pic.png"
  if [ $how = full ]; then
    err=$("$kohost" "$dir/t.kpat" 2>&1 >/dev/full)
  else
    err=$("$kohost" "$dir/t.kpat" 2>&1 >&-)
  fi
  code=$?
  reason=$([ $how = full ] && echo "No space left on device" || echo "Bad file descriptor")
  [ $code -eq 1 ] || fail "standard output $how: status $code"
  [ "$err" = "kohost: cannot write standard output: $reason" ] || fail "standard output $how said: $err"
  [ -s "$dir/pic.png" ] || fail "standard output $how: the script did not run on"
done
err=$("$kohost" <&- 2>&1)
[ $? -eq 1 ] && [ "$err" = "kohost: -: cannot read: Bad file descriptor" ] || fail "closed standard input said: $err"

# -q prints no emissions but console and error lines, echo and assist; --stats ends
# standard error with the script's messages and the emissions they caused, printed or not.
printf 'new r ko-rescale\nsend r 0.5\nsend r 0.75\nsend r 0.75\nsend r getmode\nsend r frob\necho done\nnew n ko-nothing\n' > "$dir/q.kpat"
out=$("$kohost" -q "$dir/q.kpat" 2>"$dir/err" | grep -v '^console: .*ko objects')
[ "$out" = $'error: ko-rescale: doesn\'t understand "frob"\ndone' ] || fail "-q printed: $out"
grep -q 'no class "ko-nothing"\|cannot load\|ko-nothing' "$dir/err" || fail "-q hid a script mistake: $(cat "$dir/err")"
for q in -q --quiet ''; do
  # shellcheck disable=SC2086
  "$kohost" $q --stats "$dir/q.kpat" >"$dir/out" 2>"$dir/err"
  [ "$(tail -n 1 "$dir/err")" = "kohost: 5 messages, 3 emissions" ] || fail "--stats $q ended with: $(tail -n 1 "$dir/err")"
done
[ "$(grep -c '^r\.' "$dir/out")" = 3 ] || fail "--stats without -q did not print the 3 emissions: $(cat "$dir/out")"
[ "$("$kohost" -q --stats /dev/null 2>&1)" = "kohost: 0 messages, 0 emissions" ] || fail "--stats of an empty script"

[ $status -eq 0 ] && echo "kohost's command line as expected"
exit $status
