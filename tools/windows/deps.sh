#!/usr/bin/env bash
# tools/windows/deps.sh [--cache DIR] [x86_64|i686 ...]
#
# Builds what the Windows builds need and Debian does not package for MinGW, from Debian's
# own source packages, into a cache folder outside the source tree (default build/windows-deps,
# or $KO_WINDOWS_DEPS, or --cache DIR):
#
#   DIR/ARCH/pd/        Pure Data for Windows: bin/pd.exe, pd.com, pd.dll; lib/pd.a (the
#                       import library externals link against); include/ (m_pd.h, ...)
#   DIR/ARCH/libpng/    libpng, static (zlib from libz-mingw-w64-dev, static)
#   DIR/ARCH/googletest GoogleTest, static, from /usr/src/googletest
#
# ARCH is x86_64 (the default) or i686. Each part is built once: a stamp file holding the
# source's version marks it done, so a second run (or a CI cache) costs nothing. Sources
# are fetched with apt-get source; where the machine has no deb-src entry, one is written
# beside its own apt source file, with the same archives.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${KO_WINDOWS_DEPS:-$root/build/windows-deps}
arches=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cache) cache=$2; shift 2 ;;
    --cache=*) cache=${1#--cache=}; shift ;;
    x86_64|i686) arches+=("$1"); shift ;;
    *) echo "usage: tools/windows/deps.sh [--cache DIR] [x86_64|i686 ...]" >&2; exit 2 ;;
  esac
done
[ ${#arches[@]} -gt 0 ] || arches=(x86_64)
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

say() { echo "deps: $*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs deb-src entries. Debian's images list their archives in a deb822
# file (debian.sources) or in sources.list; the same archives as deb-src go in a file of
# their own, so the machine's file is left as it is.
ensure_deb_src() {
  if (apt-cache showsrc --only-source puredata 2>/dev/null || true) | grep -q '^Package:'; then return; fi
  local d822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$d822" ]; then
    say "adding deb-src entries from $d822"
    sed -e 's/^Types:.*/Types: deb-src/' "$d822" | as_root tee /etc/apt/sources.list.d/ko-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    say "adding deb-src entries from /etc/apt/sources.list"
    sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/ko-deb-src.list >/dev/null
  else
    echo "deps: no apt source file to derive deb-src entries from" >&2
    exit 1
  fi
  as_root apt-get update -qq
}

# versions PACKAGE: the source versions apt knows, newest first.
versions() {
  (apt-cache showsrc --only-source "$1" 2>/dev/null || true) | sed -n 's/^Version: //p' | sort -V -r -u
}

# source_of PACKAGE: unpacks Debian's source of PACKAGE under DIR/src once and prints its
# folder: the newest version that the archives still serve (a mirror may lag behind the
# security archive's index).
source_of() {
  local pkg=$1 version dir tmp unpacked
  [ -n "$(versions "$pkg")" ] || ensure_deb_src
  for dir in "$cache"/src/"$pkg"-*/; do
    if [ -f "$dir/.unpacked" ]; then
      echo "${dir%/}"
      return
    fi
  done
  tmp=$cache/src/tmp-$pkg
  for version in $(versions "$pkg"); do
    rm -rf "$tmp"
    mkdir -p "$tmp"
    if (cd "$tmp" && apt-get source -q --only-source "$pkg=$version" >"$tmp.log" 2>&1); then
      unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      if [ -n "$unpacked" ]; then
        dir=$cache/src/$pkg-$version
        rm -rf "$dir"
        mv "$unpacked" "$dir"
        echo "$version" >"$dir/.unpacked"
        rm -rf "$tmp" "$tmp.log"
        echo "$dir"
        return
      fi
    fi
    say "apt-get source $pkg=$version failed; trying an older version" >&2
  done
  echo "deps: no version of $pkg's source could be fetched:" >&2
  cat "$tmp.log" >&2
  exit 1
}

# done_already ARCH NAME VERSION / mark_done ARCH NAME VERSION
done_already() { [ "$(cat "$cache/$1/.stamp-$2" 2>/dev/null)" = "$3" ]; }
mark_done() { echo "$3" >"$cache/$1/.stamp-$2"; }

triple_of() { echo "$1-w64-mingw32"; }

# Pure Data with its own makefile for MinGW, serially (in parallel two rules race on the
# import library pd.a), without ASIO (its SDK is not free to ship and not in the source).
build_pd() {
  local arch=$1 triple src version prefix work
  triple=$(triple_of "$arch")
  src=$(source_of puredata)
  version=$(cat "$src/.unpacked")
  done_already "$arch" pd "$version" && { say "$arch: Pd $version already built"; return; }
  say "$arch: building Pd $version"
  prefix=$cache/$arch/pd
  work=$cache/build/$arch/pd
  rm -rf "$work" "$prefix"
  mkdir -p "$(dirname "$work")"
  cp -a "$src" "$work"
  local flags='-DPD -DPD_INTERNAL -DPA_USE_WMME -DWINVER=0x0502 -DUSEAPI_MMIO -DUSEAPI_PORTAUDIO -mms-bitfields'
  (cd "$work/src" && make -f makefile.mingw \
    CC="$triple-gcc-posix" CXX="$triple-g++-posix" WINDRES="$triple-windres" \
    STRIP="$triple-strip --strip-unneeded -R .note -R .comment" \
    ASIOSRC= ARCH_CFLAGS="$flags -DWISH='\"wish85.exe\"'" \
    ../bin/pd.dll ../bin/pd.exe ../bin/pd.com >"$work.log" 2>&1) ||
    { tail -n 30 "$work.log" >&2; echo "deps: $arch: Pd failed to build (whole log: $work.log)" >&2; exit 1; }
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
  cp "$work/bin/pd.exe" "$work/bin/pd.com" "$work/bin/pd.dll" "$prefix/bin/"
  # pd.dll needs the POSIX threads DLL of this toolchain beside it.
  cp "/usr/$triple/lib/libwinpthread-1.dll" "$prefix/bin/"
  cp "$work/src/pd.a" "$prefix/lib/"
  cp "$work/src/m_pd.h" "$prefix/include/"
  rm -rf "$work" "$work.log"
  mark_done "$arch" pd "$version"
}

# libpng with its own CMake build, static, over the static zlib of libz-mingw-w64-dev: the
# same libpng and zlib versions as Linux's, so the same PNG bytes.
build_libpng() {
  local arch=$1 triple src version prefix work
  triple=$(triple_of "$arch")
  src=$(source_of libpng1.6)
  version=$(cat "$src/.unpacked")
  done_already "$arch" libpng "$version" && { say "$arch: libpng $version already built"; return; }
  [ -f "/usr/$triple/lib/libz.a" ] || { echo "deps: no zlib for MinGW (apt-get install libz-mingw-w64-dev)" >&2; exit 1; }
  say "$arch: building libpng $version"
  prefix=$cache/$arch/libpng
  work=$cache/build/$arch/libpng
  rm -rf "$work" "$prefix"
  if ! { cmake -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
           -DKO_WINDOWS_DEPS="$cache" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
           -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
           -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" &&
         cmake --build "$work" -j "$jobs" && cmake --install "$work"; } >"$work.log" 2>&1; then
    tail -n 30 "$work.log" >&2
    echo "deps: $arch: libpng failed to build (whole log: $work.log)" >&2
    exit 1
  fi
  rm -rf "$work" "$work.log"
  mark_done "$arch" libpng "$version"
}

# GoogleTest from the sources Debian ships with its googletest package.
build_googletest() {
  local arch=$1 src=/usr/src/googletest version prefix work
  [ -f "$src/CMakeLists.txt" ] || { echo "deps: no $src (apt-get install googletest)" >&2; exit 1; }
  version=$(dpkg-query -W -f '${Version}' googletest 2>/dev/null || echo unknown)
  done_already "$arch" googletest "$version" && { say "$arch: GoogleTest $version already built"; return; }
  say "$arch: building GoogleTest $version"
  prefix=$cache/$arch/googletest
  work=$cache/build/$arch/googletest
  rm -rf "$work" "$prefix"
  if ! { cmake -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
           -DKO_WINDOWS_DEPS="$cache" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
           -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF &&
         cmake --build "$work" -j "$jobs" && cmake --install "$work"; } >"$work.log" 2>&1; then
    tail -n 30 "$work.log" >&2
    echo "deps: $arch: GoogleTest failed to build (whole log: $work.log)" >&2
    exit 1
  fi
  rm -rf "$work" "$work.log"
  mark_done "$arch" googletest "$version"
}

for arch in "${arches[@]}"; do
  command -v "$(triple_of "$arch")-g++-posix" >/dev/null ||
    { echo "deps: no $(triple_of "$arch")-g++-posix (apt-get install g++-mingw-w64-${arch//_/-}-posix)" >&2; exit 1; }
  mkdir -p "$cache/$arch"
  build_pd "$arch"
  build_libpng "$arch"
  build_googletest "$arch"
done
rm -rf "$cache/build"
say "done: $cache"
