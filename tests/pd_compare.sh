#!/usr/bin/env bash
# pd_compare.sh PDCOMPARE PD PACKAGE SCRIPT.kpat ...: every example in kohost and in Pd
# (ko_pdcompare --every-plugin). The examples that draw run in Pd with GEM, in an X server
# of their own, when Pd has GEM and xvfb-run is there; else their drawing objects must be
# refused with the library's one line, and that is said here once.
set -uo pipefail
pdcompare=$1 pd=$2 package=$3
shift 3
tools=$(cd "$(dirname "$0")/../tools" && pwd)
if why=$(bash "$tools/pd_gem_available.sh" "$pd"); then
  exec xvfb-run -a "$pdcompare" --pd "$pd" --package "$package" --gem --every-plugin "$@"
fi
echo "pd.compare: the drawing examples without GEM: $why"
exec "$pdcompare" --pd "$pd" --package "$package" --every-plugin "$@"
