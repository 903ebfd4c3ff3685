#!/usr/bin/env bash
# pd_package.sh PD BUILD_DIR SOURCE_DIR: tools/pd_package.sh (what ./ko package runs) writes
# the deken package and its SHA-256; unpacked into a temporary folder, Pd loads the library
# from there and a help patch runs.
set -uo pipefail
pd=$1 build=$2 source=$3
status=0
fail() { echo "FAIL: $*"; status=1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
dek=$(bash "$source/tools/pd_package.sh" "$build" "$dir/out") || { echo "FAIL: pd_package.sh"; exit 1; }
version=$(sed -n 's/^#X text [0-9]* [0-9]* VERSION \(.*\);$/\1/p' "$build/pd/ko/ko-meta.pd")
[ "$version" = "$("$build/bin/kohost" --version | cut -d ' ' -f 2)" ] || fail "the package's version $version is not kohost's"
case $(uname -m) in x86_64) cpu=amd64 ;; aarch64) cpu=arm64 ;; *) cpu=* ;; esac
# shellcheck disable=SC2053
[[ "$(basename "$dek")" == "ko[v$version](Linux-$cpu-32).dek" ]] || fail "named $(basename "$dek")"
[ "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d ' ' -f 1)" ] || fail "the .sha256 does not match"
mkdir "$dir/there"
unzip -q "$dek" -d "$dir/there" || fail "unzip"
[ "$(ls "$dir/there")" = ko ] || fail "the archive holds $(ls "$dir/there"), not one ko/ folder"
for f in ko.pd_linux LICENSE README.md ko-meta.pd ko-rescale-help.pd plugins/ko-rescale.so; do
  [ -f "$dir/there/ko/$f" ] || fail "no ko/$f in the archive"
done
[ -L "$dir/there/ko/plugins/ko-tobearing.so" ] || fail "ko-tobearing.so is not a link in the archive"
[ "$(ls "$dir/there/ko/plugins")" = "$(ls "$build/plugins")" ] || fail "plugins/ is not the build's"

out=$(cd "$dir" && env -u KOHOST_PATH -u LD_LIBRARY_PATH timeout 60 "$pd" -nogui -batch -noprefs -path "$dir/there" -lib ko \
  -open "$dir/there/ko/ko-rescale-help.pd" -send "ko-help-demo bang" -send "pd quit" 2>&1)
grep -qx "ko $version: kohost's plug-ins as Pd objects, from $dir/there/ko/plugins" <<<"$out" ||
  fail "no load line: $out"
grep -q '^ko-rescale.0: 63.5$' <<<"$out" || fail "the help patch printed nothing of ko-rescale: $out"
grep -q "^error: \|couldn't create" <<<"$out" && fail "errors in Pd: $out"
[ $status -eq 0 ] && echo "$(basename "$dek") unpacks and runs in Pd"
exit $status
