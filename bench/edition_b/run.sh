#!/usr/bin/env bash
# Times haldup-b against haldup-a on the same large images and prints the
# ratios and haldup-b's peak memory. Usage: bench/edition_b/run.sh [BUILD_DIR] [RUNS]
# The images go to BUILD_DIR/bench-data (about 250 MiB with the outputs).
# Both programs run without a controlling terminal (setsid), so that their
# per-row screen texts go to standard error, which is /dev/null like standard
# output; the timing does not depend on the terminal the script runs in.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-9}
data=$build/bench-data
mkdir -p "$data"
cd "$data"

[ -f b-halve-src.bmp ] || "$build/make_image" 2048 32768 b-halve-src.bmp
[ -f b-double-src.bmp ] || "$build/make_image" 1024 16384 b-double-src.bmp
[ -f b-tallest-src.bmp ] || "$build/make_image" 1024 32768 b-tallest-src.bmp
[ -f small-src.bmp ] || "$build/make_image" 1024 1024 small-src.bmp

a=$build/haldup-a
b=$build/haldup-b
clean='rm -f out.bmp out.tmp'
echo "haldup-b against haldup-a, median of $runs paired runs, $(nproc) cores, $(date -u +%F)"
paired "halving /1 2048 x 32768 (64 MiB)" "$runs" "$clean" -- \
  setsid -w "$a" /1 b-halve-src.bmp out.bmp -- setsid -w "$b" /1 b-halve-src.bmp out.bmp
paired "doubling *1 1024 x 16384 (16 MiB)" "$runs" "$clean" -- \
  setsid -w "$a" '*1' b-double-src.bmp out.bmp -- setsid -w "$b" '*1' b-double-src.bmp out.bmp
# Edition B takes at most 32768 rows, so its largest image is a result: the
# doubling of 1024 x 32768 (32 MiB) gives 2048 x 65536 (128 MiB).
echo "haldup-b peak RSS: $(peak_rss_kib setsid -w "$b" /1 small-src.bmp out.bmp) KiB on a 1 MiB image, \
$(peak_rss_kib setsid -w "$b" '*1' b-tallest-src.bmp out.bmp) KiB making a 128 MiB image, \
$(peak_rss_kib setsid -w "$b" /1 b-halve-src.bmp out.bmp) KiB halving a 64 MiB image"
eval "$clean"
