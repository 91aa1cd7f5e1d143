#!/usr/bin/env bash
# Whole-program benchmark of haldup-c against haldup-a on images of the same byte
# count, halving and doubling, paired run for run.
#
#   bench/edition_c/run.sh [BUILD_DIR] [RUNS]
#
# Halving: haldup-c on 8192 x 8192 (a width it accepts), haldup-a on 4096 x 16384
# (its widest halving source), both 64 MiB of pixels. Doubling: both on 1024 x 16384.
# The programs run without a controlling terminal (setsid), so their screen text
# goes to standard error, and standard output and error go to /dev/null; each run's output files are removed between
# runs, outside the timing. Prints one ratio line per job (c / a, mean wall time)
# and each program's peak resident set.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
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

# mean wall seconds of RUNS runs of one command, from hyperfine's JSON export, or
# from /usr/bin/time when hyperfine is not installed.
mean_seconds() {
  local name=$1; shift
  if command -v hyperfine > /dev/null; then
    hyperfine --runs "$runs" --warmup 1 --style none --output null \
      --prepare 'rm -f out.bmp out.tmp' --export-json "$name.json" -- "$(printf '%q ' "$@")" \
      > /dev/null
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$name.json"
  else
    local total=0 t
    for ((i = 0; i < runs; i++)); do
      rm -f out.bmp out.tmp
      t=$( { /usr/bin/time -f '%e' "$@" > /dev/null 2> /dev/null; } 2>&1 )
      total=$(echo "$total + $t" | bc -l)
    done
    echo "$total / $runs" | bc -l
  fi
}

# peak resident set in KiB of one run
peak_kib() {
  rm -f out.bmp out.tmp
  /usr/bin/time -f '%M' "$@" 2>&1 > /dev/null < /dev/null | tail -1
}

job() {
  local label=$1 a_src=$2 c_src=$3 op=$4
  local a c
  a=$(mean_seconds "a_$label" setsid -w "$build/haldup-a" "$op" "$a_src" out.bmp)
  c=$(mean_seconds "c_$label" setsid -w "$build/haldup-c" "$op" "$c_src" out.bmp)
  printf '%-8s haldup-a %.3f s  haldup-c %.3f s  ratio c/a %.2f (limit 1.50)\n' \
    "$label" "$a" "$c" "$(echo "$c / $a" | bc -l)"
  printf '%-8s peak RSS haldup-a %s KiB  haldup-c %s KiB\n' "$label" \
    "$(peak_kib setsid -w "$build/haldup-a" "$op" "$a_src" out.bmp)" \
    "$(peak_kib setsid -w "$build/haldup-c" "$op" "$c_src" out.bmp)"
}

job halve a_halve.bmp c_halve.bmp /1
job double double.bmp double.bmp '*1'
# Memory does not grow with the image: the same program on a 64 KiB image.
printf 'small    peak RSS haldup-c halving 1024 x 64 %s KiB, doubling %s KiB\n' \
  "$(peak_kib setsid -w "$build/haldup-c" /1 small.bmp out.bmp)" \
  "$(peak_kib setsid -w "$build/haldup-c" '*1' small.bmp out.bmp)"
