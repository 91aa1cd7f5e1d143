#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own (the tests of
# a Windows build keep theirs in the build folder):
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]   runs the program, its exit status is the program's
#   wine-run.sh PREFIX --start                     makes the prefix, once
#   wine-run.sh PREFIX --stop                      ends the wineserver of that prefix, and no other
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# No .NET or HTML engine is wanted, nor a dialog offering to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

make_prefix() {
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot --init >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$prefix.lock"
}

case "${1:-}" in
  --start)
    make_prefix
    exit 0
    ;;
  --stop)
    [ -d "$prefix" ] && wineserver -k >/dev/null 2>&1 || true
    exit 0
    ;;
esac
[ -f "$prefix/system.reg" ] || make_prefix
exec wine "$@"
