#!/usr/bin/env bash
# readme_scripts.sh KOHOST README EXAMPLES_DIR: every code block of the README that is a
# kohost script (its first command line starts with a script command) runs as written: no
# mistake, no error line, status 0. The blocks run in a temporary folder holding the
# examples' images, which they load by their plain names.
set -uo pipefail
kohost=$(realpath "$1") readme=$2 examples=$3
status=0 count=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$examples"/*.png "$dir/"
# Each fenced block into its own file, named by the line it starts on.
awk -v dir="$dir" '
  /^```/ { if (file) { close(file); file = "" } else { file = sprintf("%s/block-%04d.txt", dir, NR + 1) } next }
  file { print > file }
' "$readme"
commands='new|send|connect|disconnect|free|assist|matrix|draw|gltrace|camera|render|defer|echo'
for block in "$dir"/block-*.txt; do
  first=$(grep -v '^[[:space:]]*\(#.*\)\?$' "$block" | head -n 1)
  grep -qE "^($commands)( |$)" <<<"$first" || continue
  count=$((count + 1))
  line=$(basename "$block" .txt)
  line=$((10#${line#block-}))
  out=$(cd "$dir" && "$kohost" "$block" 2>&1)
  code=$?
  if [ $code -ne 0 ] || grep -q '^error: \|^kohost: ' <<<"$out"; then
    echo "README.md:$line: the block runs with status $code:"
    grep '^error: \|^kohost: ' <<<"$out" | sed 's/^/  /'
    status=1
  fi
done
[ $count -ge 20 ] || { echo "only $count script blocks found in the README"; status=1; }
[ $status -eq 0 ] && echo "$count README scripts run as written"
exit $status
