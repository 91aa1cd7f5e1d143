#!/usr/bin/env bash
# Times each edition on a terminal against the same run without one and
# prints the ratios. Usage: bench/terminal/run.sh [BUILD_DIR] [RUNS]  (RUNS at
# least 7, default 9)
#
# On a terminal: the program runs on a pseudo-terminal of 80 x 25 that is its
# controlling terminal and its standard streams, drained as fast as a terminal
# emulator would read it (BUILD_DIR/pty_run). Without: the same command with
# no controlling terminal (setsid) and its output on /dev/null, so that the
# console text goes to /dev/null. Each edition halves and doubles the largest
# images of its limits, as bench/run.sh does; the images go to
# BUILD_DIR/bench-data (about 400 MiB).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-9}
((runs >= 7)) || runs=7
data=$build/bench-data
mkdir -p "$data"
cd "$data"

image() {  # image WIDTH HEIGHT: the file name, made once
  local name="src-$1x$2.bmp"
  [ -f "$name" ] || "$build/make_image" "$1" "$2" "$name"
  echo "$name"
}

clean='rm -f out.bmp out.tmp'
echo "on a terminal against without one, median of $runs paired runs, $(nproc) cores, $(date -u +%F)"
bench() {  # bench EDITION OPERATION WIDTH HEIGHT
  local program=$build/$1 op=$2 source
  source=$(image "$3" "$4")
  paired "$1 $op $3 x $4" "$runs" "$clean" -- \
    setsid -w "$program" "$op" "$source" out.bmp -- \
    "$build/pty_run" "$program" "$op" "$source" out.bmp
}
bench haldup-a /1 4096 32768
bench haldup-a '*1' 2048 16384
bench haldup-b /1 2048 32768
bench haldup-b '*1' 1024 16384
bench haldup-c /1 8192 8192
bench haldup-c '*1' 1024 16384
eval "$clean"
