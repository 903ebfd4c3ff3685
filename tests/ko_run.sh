#!/usr/bin/env bash
# ko_run.sh SOURCE_DIR: ./ko run takes its files from the folder it was called from, and the
# first time says in one line that it is building. A stand-in cmake (on PATH) "builds" a
# kohost that prints where it runs and what it was given.
set -uo pipefail
source=$1
status=0
fail() { echo "FAIL: $*"; status=1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/repo" "$dir/bin" "$dir/caller"
cp "$source/ko" "$dir/repo/ko"
cat > "$dir/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
if [ "$1" = --preset ]; then mkdir -p "build/$2" && touch "build/$2/CMakeCache.txt"; exit 0; fi
if [ "$1" = --build ]; then
  mkdir -p "$2/bin"
  printf '#!/usr/bin/env bash\necho "in $PWD: $*"\n' > "$2/bin/kohost"
  chmod +x "$2/bin/kohost"
  exit 0
fi
exit 1
FAKE
chmod +x "$dir/bin/cmake"
run() { (cd "$dir/caller" && PATH="$dir/bin:$PATH" "$dir/repo/ko" run "$@" 2>"$dir/err"); }

out=$(run sub/x.kpat -p plugs)
[ "$out" = "in $dir/caller: sub/x.kpat -p plugs" ] || fail "the first run printed: $out"
[ "$(cat "$dir/err")" = "ko: building kohost and the plug-ins first (once, a minute or two)" ] ||
  fail "the first run said: $(cat "$dir/err")"
out=$(run x.kpat)
[ "$out" = "in $dir/caller: x.kpat" ] || fail "the second run printed: $out"
[ ! -s "$dir/err" ] || fail "the second run said: $(cat "$dir/err")"
(cd "$dir/caller" && "$dir/repo/ko" run 2>/dev/null)
[ $? -eq 2 ] || fail "./ko run without a file does not stop with status 2"
[ $status -eq 0 ] && echo "./ko run works from the caller's folder"
exit $status
