#!/usr/bin/env bash
# fuzz_driver.sh KO_FUZZ KOHOST: a seed replays a run; a step over the time limit is a
# finding, reported with its seed and message and a patch script that kohost runs.
set -uo pipefail
fuzz=$1
kohost=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
summary() { "$fuzz" --only ko-mirror4,ko-stepdiff --seed 5 --messages 300 --out "$out" | grep -v ' in .* s' ; }
first=$(summary)
second=$(summary)
[ -n "$first" ] && [ "$first" = "$second" ] || { echo "the same seed gave different runs:"; echo "$first"; echo "$second"; status=1; }
# Every step is a finding with a limit of a nanosecond; the first one is reported.
if "$fuzz" --only ko-mirror4 --seed 5 --messages 3 --limit-ms 0.000001 --out "$out" >"$out/stdout" 2>"$out/stderr"; then
  echo "a run with findings exited 0"
  status=1
fi
# The creation of the first object, then the first message.
grep -q '^ko_fuzz: FINDING in ko-mirror4 (round 1, after message 0): the step took' "$out/stderr" || { echo "no finding reported:"; cat "$out/stderr"; status=1; }
grep -q '^ko_fuzz: FINDING in ko-mirror4 (round 1, message 1): the step took' "$out/stderr" || { echo "no finding for message 1"; status=1; }
grep -q '^ko_fuzz: replay exactly: ko_fuzz --only ko-mirror4 --seed 5 --messages 1 --budget 1024$' "$out/stderr" || { echo "no replay line"; status=1; }
grep -q ' classes in .* s: [0-9]* findings$' "$out/stdout" || { echo "findings not counted:"; cat "$out/stdout"; status=1; }
script="$out/ko_fuzz-ko-mirror4-seed5-message1.kpat"
[ -f "$out/ko_fuzz-ko-mirror4-seed5-message0+.kpat" ] || { echo "no script for the creation"; status=1; }
[ -f "$script" ] || { echo "no script written"; ls "$out"; exit 1; }
grep -q '^new a0 ko-mirror4' "$script" || { echo "the script does not start the patch:"; cat "$script"; status=1; }
# The script is a patch kohost runs to its end (a creation the fuzzer tried and the host
# refused is a script mistake there, exit status 1).
(cd "$out" && "$kohost" --budget 1024 "$script" >"$out/ran" 2>"$out/mistakes")
rc=$?
[ $rc -le 1 ] && grep -q 'ko-mirror4' "$out/ran" || { echo "kohost failed on the script ($rc):"; cat "$out/mistakes"; status=1; }
# Usage mistakes.
"$fuzz" --only no-such-class --messages 1 >/dev/null 2>&1 && { echo "an unknown class was accepted"; status=1; }
"$fuzz" --bogus >/dev/null 2>&1 && { echo "an unknown option was accepted"; status=1; }
exit $status
