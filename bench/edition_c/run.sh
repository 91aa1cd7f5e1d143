#!/usr/bin/env bash
# Whole-program benchmark of haldup-c against haldup-a on images of the same byte
# count, halving and doubling, paired run for run.
#
#   bench/edition_c/run.sh [BUILD_DIR] [RUNS]
#
# Halving: haldup-c on 8192 x 8192 (a width it accepts), haldup-a on 4096 x 16384
# (its widest halving source), both 64 MiB of pixels. Doubling: both on 1024 x 16384.
# Each round runs haldup-a and then haldup-c, so that both see the same state of
# a busy machine; the figures are the medians over the rounds, and the ratio is
# the median of the rounds' ratios. The programs run without a controlling
# terminal (setsid), so their screen text goes to standard error; standard
# output and error go to /dev/null. Output files are removed between runs,
# outside the timing. Peak resident sets come from /usr/bin/time, and a small
# image shows that memory does not grow with the image.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for program in haldup-a haldup-c make_image; do
  [[ -x "$build/$program" ]] || { echo "missing $build/$program" >&2; exit 1; }
done

"$build/make_image" 8192 8192 c_halve.bmp
"$build/make_image" 4096 16384 a_halve.bmp
"$build/make_image" 1024 16384 double.bmp
"$build/make_image" 1024 64 small.bmp

# Wall time of one run in microseconds.
run_us() {
  rm -f out.bmp out.tmp
  local start=${EPOCHREALTIME/./}
  setsid -w "$@" > /dev/null 2>&1 < /dev/null
  echo $(( ${EPOCHREALTIME/./} - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident set of one run in KiB.
peak_kib() {
  rm -f out.bmp out.tmp
  /usr/bin/time -f '%M' setsid -w "$@" 2>&1 > /dev/null < /dev/null | tail -1
}

job() {
  local label=$1 a_src=$2 c_src=$3 op=$4
  local a_times=() c_times=() ratios=() a c
  run_us "$build/haldup-a" "$op" "$a_src" out.bmp > /dev/null  # warm the page cache
  run_us "$build/haldup-c" "$op" "$c_src" out.bmp > /dev/null
  for ((i = 0; i < runs; i++)); do
    a=$(run_us "$build/haldup-a" "$op" "$a_src" out.bmp)
    c=$(run_us "$build/haldup-c" "$op" "$c_src" out.bmp)
    a_times+=("$a") c_times+=("$c")
    ratios+=("$(awk -v a="$a" -v c="$c" 'BEGIN { print c / a }')")
  done
  printf '%-7s haldup-a %6.1f ms  haldup-c %6.1f ms  ratio c/a %.2f (limit 1.50, %d rounds)\n' \
    "$label" \
    "$(printf '%s\n' "${a_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${c_times[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$runs"
  printf '%-7s peak RSS haldup-a %s KiB  haldup-c %s KiB\n' "$label" \
    "$(peak_kib "$build/haldup-a" "$op" "$a_src" out.bmp)" \
    "$(peak_kib "$build/haldup-c" "$op" "$c_src" out.bmp)"
}

job halve a_halve.bmp c_halve.bmp /1
job double double.bmp double.bmp '*1'
printf '%-7s peak RSS haldup-c on 1024 x 64: halving %s KiB, doubling %s KiB\n' small \
  "$(peak_kib "$build/haldup-c" /1 small.bmp out.bmp)" \
  "$(peak_kib "$build/haldup-c" '*1' small.bmp out.bmp)"
