#!/usr/bin/env bash
# tools/pd_gem_available.sh [PD]: exit status 0 when Pd (PD, or pd on the path) loads GEM
# and xvfb-run is there to give GEM's window an X server; else 1, with the reason.
pd=${1:-$(command -v pd)}
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (packages xvfb, xauth)"; exit 1; }
[ -n "$pd" ] || { echo "pd is not installed (package puredata-core)"; exit 1; }
"$pd" -nogui -noprefs -nrt -batch -lib Gem -send "pd quit" 2>&1 | grep -q "^GEM: " ||
  { echo "Pd has no GEM (package gem)"; exit 1; }
