#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own (the tests of
# a Windows build keep theirs in the build folder):
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]   runs the program, its exit status is the program's
#   wine-run.sh PREFIX --start                     makes the prefix (once) and starts its wineserver
#   wine-run.sh PREFIX --stop                      ends the wineserver of that prefix, and no other
# The wineserver and Wine's service processes started here hold none of the
# tests' files or terminals (the first program would otherwise start them, and
# they would keep its pseudo-terminal open after it ends); the wineserver ends
# itself a minute after its last program, should --stop never come.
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
    wineserver -p60 </dev/null >/dev/null 2>&1 || true  # one that runs already will do
    # Wine's own service processes start with the first program and stay
    # with the wineserver: started here, they hold no test's terminal.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop)
    [ -d "$prefix" ] && wineserver -k >/dev/null 2>&1 || true
    exit 0
    ;;
esac
[ -f "$prefix/system.reg" ] || make_prefix
exec wine "$@"
