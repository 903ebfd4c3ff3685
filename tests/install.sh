#!/usr/bin/env bash
# install.sh BUILD_DIR SOURCE_DIR [PD]: cmake --install into a temporary prefix gives
# bin/kohost, lib/libkohost.so, plugins/ and, when the Pd library is built, the ko/ folder
# in lib/pd-externals; moved elsewhere as a whole, the prefix runs an example, and Pd loads
# the library from there.
set -uo pipefail
build=$1 source=$2 pd=${3:-}
status=0
fail() { echo "FAIL: $*"; status=1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake --install "$build" --prefix "$dir/prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/kohost lib/libkohost.so plugins/ko-rescale.so plugins/jit.gl.lattice.so; do
  [ -f "$dir/prefix/$f" ] || fail "no $f"
done
[ -L "$dir/prefix/plugins/ko-tobearing.so" ] || fail "plugins/ko-tobearing.so is not a link"
[ "$(ls "$dir/prefix/plugins" | wc -l)" = "$(ls "$build/plugins" | wc -l)" ] || fail "plugins/ is not the build's"
mv "$dir/prefix" "$dir/moved"
bash "$source/tests/run_script.sh" "$dir/moved/bin/kohost" "$source/examples/tour.kpat" "$source/examples/tour.expected" \
  >"$dir/diff" 2>&1 || fail "the installed kohost ran tour.kpat differently: $(head -20 "$dir/diff")"
out=$(printf 'new t ko-tobearing\nsend t 10\n' | env -u KOHOST_PATH -u LD_LIBRARY_PATH "$dir/moved/bin/kohost" 2>&1)
[ "$(tail -n 1 <<<"$out")" = "t.0: float 80.0" ] || fail "the installed kohost printed: $out"

if [ -n "$pd" ] && [ -f "$build/pd/ko/ko.pd_linux" ]; then
  lib=$dir/moved/lib/pd-externals
  for f in ko.pd_linux ko-rescale-help.pd ko-meta.pd README.md LICENSE plugins/ko-rescale.so; do
    [ -f "$lib/ko/$f" ] || fail "no lib/pd-externals/ko/$f"
  done
  cat > "$dir/t.pd" <<'PATCH'
#N canvas 0 0 450 300 12;
#X obj 20 20 loadbang;
#X msg 20 50 10;
#X obj 20 80 ko-tobearing;
#X obj 20 110 print t;
#X msg 150 50 \; pd quit;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 2 0 3 0;
#X connect 0 0 4 0;
PATCH
  out=$(cd "$dir" && env -u KOHOST_PATH -u LD_LIBRARY_PATH timeout 60 "$pd" -nogui -batch -noprefs -path "$lib" -lib ko \
    -open t.pd 2>&1)
  got=$(grep -v 'ko objects' <<<"$out")
  want="ko $(sed -n 's/^#X text [0-9]* [0-9]* VERSION \(.*\);$/\1/p' "$lib/ko/ko-meta.pd"): kohost's plug-ins as Pd objects, from $lib/ko/plugins
t: 80"
  [ "$got" = "$want" ] || fail "$(printf 'Pd with the installed library printed:\n%s\nnot:\n%s' "$got" "$want")"
fi
[ $status -eq 0 ] && echo "installed, moved, and run from there"
exit $status
