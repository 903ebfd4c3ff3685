#!/usr/bin/env bash
# tools/pd_package.sh BUILD_DIR OUT_DIR: the build's Pd library as a package for Pd's package
# manager (deken): OUT_DIR/ko[vVERSION](Linux-CPU-32).dek, a zip of the ko/ folder, and
# beside it NAME.dek.sha256, the archive's SHA-256 as deken checks it. Prints the .dek's path.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
lib=$build/pd/ko
if [ ! -f "$lib/ko.pd_linux" ] || [ ! -f "$lib/ko-meta.pd" ]; then
  echo "pd_package: no Pd library in $lib (it is built when Pure Data's headers are there: puredata-dev)" >&2
  exit 1
fi
command -v zip >/dev/null || { echo "pd_package: needs zip" >&2; exit 1; }
# The version the library's meta patch carries, as the build wrote it there.
version=$(sed -n 's/^#X text [0-9]* [0-9]* VERSION \(.*\);$/\1/p' "$lib/ko-meta.pd")
[ -n "$version" ] || { echo "pd_package: no version in $lib/ko-meta.pd" >&2; exit 1; }
case $(uname -m) in
  x86_64) cpu=amd64 ;;
  aarch64) cpu=arm64 ;;
  i?86) cpu=i386 ;;
  armv7*) cpu=armv7 ;;
  *) cpu=$(uname -m) ;;
esac
# The last part is the size of Pd's float: 32 for the Pd everyone runs (the library is built
# against its headers), 64 only for a double-precision Pd.
name="ko[v$version](Linux-$cpu-32).dek"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/$name" "$out/$name.sha256"
# -y keeps ko-tobearing.so a link to ko-bearing.so: one file, loaded once under both names.
(cd "$build/pd" && zip -q -r -y -X "$out/$name" ko)
sha256sum "$out/$name" | cut -d ' ' -f 1 > "$out/$name.sha256"
echo "$out/$name"
