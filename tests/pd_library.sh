#!/usr/bin/env bash
# pd_library.sh PD PACKAGE BUILD_DIR TEST_PLUGINS: the Pd library folder and its loader.
# - ko.pd_linux answers to the host library's name, exports every symbol of the host
#   library that a plug-in needs, and nothing the host library does not (but ko_setup);
# - plugins/ holds the build's plug-ins, ko-tobearing.so still a link;
# - in Pd, with LD_LIBRARY_PATH pointing at the real host library: a plug-in is found
#   in KOHOST_PATH; a link under a name of its own makes the class it leads to, loaded
#   once; a deferred call runs after the message, the newer replacing the older; inlets
#   past the first take ints through proxies; a console line longer than Pd formats at
#   once comes out whole; the library says its version and where it loads plug-ins from;
# - a plug-in cut short is refused with one line naming its class, and Pd lives on;
# - without GEM, a drawing object is refused with the one line that says to load GEM
#   first, and [ko.matrix] still holds a named matrix and refuses an image file that
#   promises more pixels than it holds;
# - a number reaches the handler its class has: a float handler alone takes whole and
#   other floats as they are, an int handler alone takes a float truncated, a class with
#   both gets whole numbers as ints.
set -uo pipefail
export LC_ALL=C
pd=$1 package=$2 build=$3 test_plugins=$4
status=0
fail() { echo "FAIL: $*"; status=1; }

exports() { nm -D --defined-only "$1" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sort -u; }
ours=$(exports "$package/ko.pd_linux")
host=$(exports "$build/lib/libkohost.so")
# What the plug-ins need of the host: their undefined symbols that the host library defines.
needed=$(for p in "$build"/plugins/*.so; do nm -D --undefined-only "$p" | awk '{print $2}'; done | sort -u |
  comm -12 - <(echo "$host"))
[ -n "$needed" ] || fail "no plug-in needs anything of the host library"
missing=$(comm -23 <(echo "$needed") <(echo "$ours"))
[ -z "$missing" ] || fail "ko.pd_linux lacks what plug-ins need: $(echo $missing)"
extra=$(comm -23 <(echo "$ours") <(printf '%s\nko_setup\n' "$host" | sort -u))
[ -z "$extra" ] || fail "ko.pd_linux exports what the host library does not: $(echo $extra)"
readelf -d "$package/ko.pd_linux" | grep -q 'SONAME.*\[libkohost.so\]' || fail "ko.pd_linux is not named libkohost.so"

[ "$(cd "$build/plugins" && ls)" = "$(cd "$package/plugins" && ls)" ] || fail "plugins/ differs from the build's plug-ins"
[ -L "$package/plugins/ko-tobearing.so" ] || fail "ko-tobearing.so is not a link in plugins/"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Not beside the patch: Pd itself would try a NAME.so on its own search path as a Pd external.
mkdir "$dir/elsewhere"
ln -s "$build/plugins/ko-rescale.so" "$dir/elsewhere/ko-renamed.so"
cat > "$dir/t.pd" <<'PATCH'
#N canvas 0 0 600 400 10;
#X obj 10 10 loadbang;
#X obj 10 30 t b b b b b b b;
#X msg 10 60 later 1 2;
#X msg 80 60 later 3 4;
#X msg 150 60 5;
#X msg 200 60 6;
#X obj 10 100 ko-pdtest;
#X obj 10 130 print d;
#X obj 200 100 ko-renamed;
#X obj 200 130 print r;
#X obj 300 100 ko-rescale;
#X obj 300 130 print s;
#X msg 250 60 0.5;
#X obj 400 30 del 5;
#X msg 400 60 \; pd quit;
#X msg 500 60 say 1500;
#X connect 0 0 1 0;
#X connect 1 6 15 0;
#X connect 15 0 6 0;
#X connect 1 5 2 0;
#X connect 1 4 3 0;
#X connect 1 3 4 0;
#X connect 1 2 5 0;
#X connect 1 1 12 0;
#X connect 2 0 6 0;
#X connect 3 0 6 0;
#X connect 4 0 6 2;
#X connect 5 0 6 1;
#X connect 6 0 7 0;
#X connect 8 0 9 0;
#X connect 10 0 11 0;
#X connect 12 0 8 0;
#X connect 12 0 10 0;
#X connect 0 0 13 0;
#X connect 13 0 14 0;
PATCH
out=$(cd "$dir" && LD_LIBRARY_PATH="$build/lib" KOHOST_PATH="$dir/elsewhere:$test_plugins" \
  timeout 60 "$pd" -nogui -batch -noprefs -path "$(dirname "$package")" -lib "$(basename "$package")" -open t.pd 2>&1)
# Banners aside, in this order, after the library's load line.
got=$(grep -v 'ko objects' <<<"$out")
version=$(sed -n 's/^#X text [0-9]* [0-9]* VERSION \(.*\);$/\1/p' "$package/ko-meta.pd")
want="ko $version: kohost's plug-ins as Pd objects, from $dir/elsewhere:$test_plugins:$(realpath "$package")/plugins
"$(printf '%*s|' 1500 '' | tr ' ' '=')'
d: 5
error: ko-pdtest: doesn'"'"'t understand "int"
r: 63.5
s: 63.5
d: 3 4'
[ "$got" = "$want" ] || fail "$(printf 'the loader patch printed:\n%s\nnot:\n%s' "$got" "$want")"
[ "$(grep -c 'ko-rescale ko objects' <<<"$out")" = 1 ] || fail "ko-rescale did not load exactly once: $out"

cat > "$dir/nogem.pd" <<'PATCH'
#N canvas 0 0 600 400 10;
#X obj 10 10 loadbang;
#X msg 10 40 char 1 2 2 \, set 1 1 = 9 \, bang \, fill 1 2 \, load nothere.png \, load huge-header.png \, load huge-header.pgm \, \; pd quit;
#X obj 10 80 ko.matrix m;
#X obj 10 110 print m;
#X obj 200 80 jit.gl.lattice @grid 2 2 2;
#X obj 200 110 ko-rescale;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 2 0 3 0;
PATCH
# Images whose headers promise 16384 x 16384 pixels in a few bytes.
cp "$(dirname "$0")"/images/huge-header.* "$dir"
out=$(cd "$dir" && timeout 60 "$pd" -nogui -batch -noprefs -path "$(dirname "$package")" -lib "$(basename "$package")" \
  -open nogem.pd 2>&1)
got=$(grep -v 'ko objects\|^verbose\|^ko [0-9.]*: ' <<<"$out")
want="error: jit.gl.lattice: drawing objects draw in GEM's chain: load GEM first (pd -lib Gem -lib ko, or [declare -lib Gem -lib ko])
m: jit_matrix m
error: matrix m: give one value or 1 (one per plane)
error: matrix m: cannot open \"$dir/nothere.png\"
error: matrix m: \"$dir/huge-header.png\" ends early
error: matrix m: \"$dir/huge-header.pgm\" ends early"
[ "$got" = "$want" ] || fail "$(printf 'without GEM the patch printed:\n%s\nnot:\n%s' "$got" "$want")"
grep -q "couldn't create" <<<"$out" || fail "jit.gl.lattice was created without GEM"

# A plug-in cut short (an interrupted copy) is refused with one line naming its class, and
# Pd lives on: the other objects are made and work, and it quits as asked.
mkdir "$dir/cut"
head -c 3000 "$build/plugins/ko-rescale.so" >"$dir/cut/ko-rescale.so"
cat > "$dir/cut.pd" <<'PATCH'
#N canvas 0 0 600 400 10;
#X obj 10 10 loadbang;
#X obj 10 40 ko-rescale;
#X msg 100 40 3 \, 1 2;
#X obj 100 70 ko-rescale;
#X obj 100 100 ko-listfill;
#X obj 100 130 print l;
#X msg 300 40 \; pd quit;
#X connect 0 0 2 0;
#X connect 2 0 4 0;
#X connect 4 0 5 0;
#X connect 0 0 6 0;
PATCH
out=$(cd "$dir" && KOHOST_PATH="$dir/cut" timeout 60 "$pd" -nogui -batch -noprefs -path "$(dirname "$package")" \
  -lib "$(basename "$package")" -open cut.pd 2>&1)
code=$?
got=$(grep -v 'ko objects\|^verbose\|^ko [0-9.]*: ' <<<"$out")
want="error: ko: cannot load \"ko-rescale\": $dir/cut/ko-rescale.so is truncated
error: ko: cannot load \"ko-rescale\": $dir/cut/ko-rescale.so is truncated
l: 1 3 3 2"
[ $code -eq 0 ] && [ "$got" = "$want" ] ||
  fail "$(printf 'with a truncated plug-in Pd ended with status %s, printing:\n%s\nnot:\n%s' "$code" "$got" "$want")"

cat > "$dir/n.pd" <<'PATCH'
#N canvas 0 0 600 400 10;
#X obj 10 10 loadbang;
#X obj 10 30 t b b b;
#X msg 10 60 2.7 \, -2.7 \, 3 \, 1e+10 \, -1e+10;
#X obj 10 100 ko-pdtest;
#X obj 10 130 print d;
#X msg 150 60 3 \, 1 2 \, 2.5 \, 1 2;
#X obj 150 100 ko-listfill;
#X obj 150 130 print l;
#X msg 300 60 0.5 \, 1 \, 1.5;
#X obj 300 100 ko-rescale @map 0 1 0 2;
#X obj 300 130 print s;
#X msg 400 60 \; pd quit;
#X connect 0 0 1 0;
#X connect 1 2 2 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
#X connect 1 1 5 0;
#X connect 5 0 6 0;
#X connect 6 0 7 0;
#X connect 1 0 8 0;
#X connect 8 0 9 0;
#X connect 9 0 10 0;
#X connect 0 0 11 0;
PATCH
out=$(cd "$dir" && KOHOST_PATH="$test_plugins" timeout 60 "$pd" -nogui -batch -noprefs -path "$(dirname "$package")" \
  -lib "$(basename "$package")" -open n.pd 2>&1 | grep -v 'ko objects' | tail -n +2)
want='d: 2
d: -2
d: 3
d: 2.14748e+09
d: -2.14748e+09
l: 1 3 3 2
l: 1 2.5 2.5 2
s: 1
s: 2
s: 3'
[ "$out" = "$want" ] || fail "$(printf 'numbers by handler printed:\n%s\nnot:\n%s' "$out" "$want")"

[ $status -eq 0 ] && echo "Pd library: exports, plug-ins, KOHOST_PATH, links, defer, inlets, numbers and Pd without GEM as expected"
exit $status
