#!/usr/bin/env bash
# bind_codes.sh CXX SOURCE_DIR: every mismatched binding in bind_codes.cpp fails to compile
# with the binding's own message; the matching ones compile.
set -uo pipefail
cxx=$1 src=$2
status=0
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$src" "-D$1" "$src/tests/compile/bind_codes.cpp" 2>&1; }
out=$(compile CASE_OK) || { echo "FAIL: matching bindings do not compile: $out"; status=1; }
for c in FLOAT_FOR_LONG MISSING_CODE EXTRA_CODE GIMME_FOR_TYPED INT_HANDLER_OF_FLOAT CREATION_CODES; do
  if out=$(compile "CASE_$c"); then
    echo "FAIL: CASE_$c compiled"
    status=1
  elif ! grep -q "does not take what its codes pass\|takes a std::int32_t" <<<"$out"; then
    echo "FAIL: CASE_$c failed for another reason: $(head -5 <<<"$out")"
    status=1
  fi
done
[ $status -eq 0 ] && echo "bindings: codes checked against their handlers"
exit $status
