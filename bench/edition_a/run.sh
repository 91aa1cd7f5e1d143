#!/usr/bin/env bash
# Times haldup-a against cp on large images and prints the ratios and the peak
# memory. Usage: bench/edition_a/run.sh [BUILD_DIR] [RUNS]
# The images go to BUILD_DIR/bench-data (about 300 MiB).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-9}
data=$build/bench-data
mkdir -p "$data"
cd "$data"

[ -f halve-src.bmp ] || "$build/make_image" 4096 32768 halve-src.bmp
[ -f double-src.bmp ] || "$build/make_image" 2048 16384 double-src.bmp
[ -f nine-src.bmp ] || "$build/make_image" 4096 512 nine-src.bmp
[ -f small-src.bmp ] || "$build/make_image" 1024 1024 small-src.bmp
# A file as large as the doubling's result, for cp to copy.
[ -f double-size.bin ] || head -c $((1078 + 4096 * 32768)) /dev/zero > double-size.bin

a=$build/haldup-a
clean='rm -f out.bmp out.tmp copy.bin'
echo "haldup-a, median of $runs paired runs, $(nproc) cores, $(date -u +%F)"
paired "halving /1 4096 x 32768 vs cp of source" "$runs" "$clean" -- \
  cp halve-src.bmp copy.bin -- "$a" /1 halve-src.bmp out.bmp
paired "doubling *1 2048 x 16384 vs cp of result size" "$runs" "$clean" -- \
  cp double-size.bin copy.bin -- "$a" '*1' double-src.bmp out.bmp
paired "/9 vs /1 on 4096 x 512" "$runs" "$clean" -- \
  "$a" /1 nine-src.bmp out.bmp -- "$a" /9 nine-src.bmp out.bmp
echo "peak RSS: $(peak_rss_kib "$a" /1 small-src.bmp out.bmp) KiB on a 1 MiB image, \
$(peak_rss_kib "$a" /1 halve-src.bmp out.bmp) KiB on a 128 MiB image"
eval "$clean"
