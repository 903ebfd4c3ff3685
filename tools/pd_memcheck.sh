#!/usr/bin/env bash
# tools/pd_memcheck.sh [SCRIPT.kpat ...]
# The Pd side of the kohost/Pd comparison under valgrind memcheck: each script (default:
# every example) translated into a Pd patch and run in pd -batch with the library of the
# release build; fails on any difference, any memory error or memory definitely lost.
# Scripts that draw run with GEM, in an X server of their own (xvfb-run), when Pd has GEM
# and xvfb-run is installed, and so do the patches of the GEM test (tests/pd/gem_test.cpp);
# tools/valgrind.supp hides what GEM itself loses as it loads. Some minutes in all, so not
# part of ./ko test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
[ -x "$build/tools/pdcompare/ko_pdcompare" ] && [ -f "$build/pd/ko/ko.pd_linux" ] ||
  { echo "pd_memcheck: build first (./ko build, with puredata-dev installed)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "pd_memcheck: valgrind is not installed" >&2; exit 2; }
all=0
[ $# -gt 0 ] || { set -- "$root"/examples/*.kpat; all=1; }
run=()
gem=()
if why=$(bash "$root/tools/pd_gem_available.sh"); then
  run=(xvfb-run -a)
  gem=(--gem)
else
  echo "pd_memcheck: the scripts that draw run without GEM: $why" >&2
fi
status=0
"${run[@]}" "$build/tools/pdcompare/ko_pdcompare" --pd "$(command -v pd)" --package "$build/pd/ko" "${gem[@]}" \
  --valgrind --suppressions "$root/tools/valgrind.supp" "$@" || status=1
if [ $all -eq 1 ] && [ ${#gem[@]} -gt 0 ]; then
  [ -x "$build/tests/pd_gem_test" ] || { echo "pd_memcheck: build the tests first (./ko build)" >&2; exit 2; }
  KO_PD_VALGRIND=1 "$build/tests/pd_gem_test" || status=1
fi
exit $status
