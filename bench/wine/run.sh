#!/usr/bin/env bash
# Times the Windows programs under Wine beside the Linux ones, halving
# 4096 x 16384 once with editions A and C (the image of the README's speed
# section), and counts the writes each makes to its target:
#   bash bench/wine/run.sh [WINDOWS_BUILD [LINUX_BUILD [RUNS]]]
# Defaults: build-windows, build, 9 runs. Each time is the median wall-clock
# time of a whole run (the process started and ended), standard output on
# /dev/null and no console; under Wine with its wineserver already running
# in the Windows build's own prefix, so that a time holds one program's start
# under Wine and not the server's. "start" is the same for the usage screen,
# which touches no file: what Wine adds to every run. The writes are the
# write calls on the target's file descriptor that strace sees (Wine's
# WriteFile is one write each).
set -euo pipefail
cd "$(dirname "$0")/../.."
windows=$(realpath "${1:-build-windows}")
linux=$(realpath "${2:-build}")
runs=${3:-9}
scratch=$(mktemp -d)
trap 'WINEPREFIX=$windows/wine-prefix wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
"$linux/make_image" 4096 16384 "$scratch/in.bmp"
bash tools/wine-run.sh "$windows/wine-prefix" --start
export WINEPREFIX=$windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cd "$scratch"

median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    rm -f out.bmp out.tmp
    local start end
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

target_writes() {
  command -v strace >/dev/null || { echo "-"; return; }
  rm -f out.bmp out.tmp
  strace -f -y -e trace=write,pwrite64 -o trace.txt "$@" </dev/null >/dev/null 2>&1 || true
  grep -cE '<[^>]*/out\.(bmp|tmp)>' trace.txt || true
}

echo "| program | halving 4096 x 16384 (ms) | writes to the target |"
echo "|---|--:|--:|"
for e in a c; do
  echo "| haldup-$e.exe under Wine | $(median_ms wine "$windows/haldup-$e.exe" /1 in.bmp out.bmp) | $(target_writes wine "$windows/haldup-$e.exe" /1 in.bmp out.bmp) |"
done
echo "| start under Wine (usage screen) | $(median_ms wine "$windows/haldup-a.exe") | |"
for e in a c; do
  echo "| haldup-$e on Linux | $(median_ms "$linux/haldup-$e" /1 in.bmp out.bmp) | $(target_writes "$linux/haldup-$e" /1 in.bmp out.bmp) |"
done
