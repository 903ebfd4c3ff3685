#!/usr/bin/env bash
# tools/windows/wine.sh start | stop | run PROGRAM [ARG...]
#
# wine for scripts and tests, in a prefix of the build's own (WINEPREFIX, default
# build/windows-wine), quiet (WINEDEBUG=-all, no sound driver).
#   start   starts the prefix's wineserver detached and readies the prefix. The first wine
#           call otherwise starts the server itself, and the server keeps that call's
#           standard output open: a caller reading it, as $(...) or a test runner does,
#           waits for the server to end (seconds, or for ever with a persistent server).
#   stop    ends that server (wineserver -k).
#   run     runs PROGRAM under wine with the same settings.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winealsa.drv=d;winepulse.drv=d;mscoree=d;mshtml=d}

case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    # A new session, no terminal, every standard stream elsewhere: nothing of the caller's
    # is held.
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    # The prefix is made (or updated) once the server runs; this waits for it.
    setsid -w wine wineboot -u </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: tools/windows/wine.sh run PROGRAM [ARG...]" >&2; exit 2; }
    exec wine "$@"
    ;;
  *)
    echo "usage: tools/windows/wine.sh start | stop | run PROGRAM [ARG...]" >&2
    exit 2
    ;;
esac
