# Shared pieces of the whole-program benchmarks. Source it from a bench script.
#
#   paired LABEL RUNS CLEAN -- REFERENCE... -- SUBJECT...
# runs REFERENCE and SUBJECT alternately RUNS times, removes the outputs with
# the CLEAN command between runs (outside the timing), and prints the medians
# and the median of the per-pair ratios subject / reference.
#   peak_rss_kib COMMAND...   prints the command's peak resident set in KiB.

set -euo pipefail

now_ns() { date +%s%N; }

time_ns() {
  local t0 t1
  t0=$(now_ns)
  "$@" >/dev/null 2>&1 || true
  t1=$(now_ns)
  echo $((t1 - t0))
}

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

paired() {
  local label=$1 runs=$2 clean=$3
  shift 3
  [ "$1" = "--" ] && shift
  local reference=() subject=()
  while [ "$1" != "--" ]; do reference+=("$1"); shift; done
  shift
  subject=("$@")
  local ref_times=() sub_times=() ratios=()
  for ((i = 0; i < runs; i++)); do
    eval "$clean"; sync
    local r s
    r=$(time_ns "${reference[@]}")
    eval "$clean"; sync
    s=$(time_ns "${subject[@]}")
    ref_times+=("$r"); sub_times+=("$s")
    ratios+=("$(awk -v a="$s" -v b="$r" 'BEGIN {printf "%.3f", a / b}')")
  done
  eval "$clean"
  local rm sm ra
  rm=$(printf '%s\n' "${ref_times[@]}" | median)
  sm=$(printf '%s\n' "${sub_times[@]}" | median)
  ra=$(printf '%s\n' "${ratios[@]}" | median)
  printf '%-44s %8.1f ms  reference %8.1f ms  ratio %5.2f x\n' "$label" \
    "$(awk -v v="$sm" 'BEGIN {print v / 1e6}')" "$(awk -v v="$rm" 'BEGIN {print v / 1e6}')" "$ra"
}

peak_rss_kib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}
