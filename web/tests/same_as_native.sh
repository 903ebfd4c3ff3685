#!/usr/bin/env bash
# same_as_native.sh NATIVE_KOHOST KOHOST SCRIPT...: each script prints through KOHOST what
# it prints through the native kohost (tests/run_script.sh's comparison, with the native
# output as the expected text). The scripts run from a scratch folder, so that what they
# write stays out of the tree.
set -uo pipefail
native=$(realpath "$1") kohost=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
runner=$here/../../tests/run_script.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$native" ] || { echo "no native kohost at $native (./ko build release)"; exit 1; }
status=0
for script in "$@"; do
  name=$(basename "$script" .kpat)
  mkdir -p "$tmp/native" "$tmp/other"
  cp "$script" "$tmp/native/$name.kpat"
  cp "$script" "$tmp/other/$name.kpat"
  bash "$runner" --update "$native" "$tmp/native/$name.kpat" "$tmp/$name.expected"
  bash "$runner" "$kohost" "$tmp/other/$name.kpat" "$tmp/$name.expected" || { echo "FAIL $name"; status=1; }
done
exit $status
