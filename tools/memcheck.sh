#!/usr/bin/env bash
# tools/memcheck.sh SCRIPT.kpat ...
# Runs kohost on patch scripts under valgrind memcheck (release build), in the script's
# folder. What the OpenGL driver keeps for the life of the process (its shader compiler's
# caches) is not counted, and tools/valgrind.supp hides one misreading of the system loader.
# Exit status: 0 clean; 1 a memory error or memory definitely lost; 2 no memory error, but
# kohost itself failed (a mistake in the script, a file it cannot read), which is said
# apart so that it does not pass for a memory error. KOHOST names another kohost binary.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kohost=$(realpath -m "${KOHOST:-$root/build/release/bin/kohost}")
[ -x "$kohost" ] || { echo "memcheck: build first (./ko build)" >&2; exit 2; }
[ $# -gt 0 ] || { echo "usage: tools/memcheck.sh SCRIPT.kpat ..." >&2; exit 2; }
memory=0 mistakes=0
for script in "$@"; do
  dir=$(cd "$(dirname "$script")" && pwd)
  name=$(basename "$script")
  echo "memcheck: $script" >&2
  (cd "$dir" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
     --show-possibly-lost=no --suppressions="$root/tools/valgrind.supp" -q "$kohost" "$name" >/dev/null)
  code=$?
  if [ $code -eq 99 ]; then
    echo "memcheck: $script: MEMORY ERROR (valgrind's report above)" >&2
    memory=1
  elif [ $code -ne 0 ]; then
    echo "memcheck: $script: no memory error, but kohost ended with status $code (its messages above)" >&2
    mistakes=1
  fi
done
[ $memory -eq 1 ] && exit 1
[ $mistakes -eq 1 ] && exit 2
exit 0
