#!/usr/bin/env bash
# memcheck_status.sh SOURCE_DIR KOHOST: tools/memcheck.sh tells a mistake in a script
# (status 2, said as such) from a memory error (status 1), and passes a clean script.
set -uo pipefail
source=$1 kohost=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'echo fine\n' > "$dir/clean.kpat"
printf 'echo one\nsnd x 1\n' > "$dir/typo.kpat"
KOHOST=$kohost bash "$source/tools/memcheck.sh" "$dir/clean.kpat" 2>"$dir/err"
code=$?
[ $code -eq 0 ] || fail "a clean script: status $code: $(cat "$dir/err")"
KOHOST=$kohost bash "$source/tools/memcheck.sh" "$dir/typo.kpat" "$dir/clean.kpat" 2>"$dir/err"
code=$?
[ $code -eq 2 ] || fail "a script with a typing mistake: status $code"
grep -qx "memcheck: $dir/typo.kpat: no memory error, but kohost ended with status 1 (its messages above)" "$dir/err" ||
  fail "a script with a typing mistake said: $(cat "$dir/err")"
grep -q 'unknown command "snd"' "$dir/err" || fail "kohost's own message is not shown: $(cat "$dir/err")"
grep -q 'MEMORY ERROR' "$dir/err" && fail "a typing mistake was called a memory error"
[ $status -eq 0 ] && echo "memcheck tells script mistakes from memory errors"
exit $status
