#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time (HALDUP_FUZZ_SECONDS, 30 by default), all at once, printing the
# executions per target. New inputs go to build-fuzz/corpus/<target>/; the
# seeds in fuzz/corpus/<target>/ are read, never written. A target that finds a
# crash leaves its input in build-fuzz/artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${HALDUP_FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DHALDUP_FUZZ=ON -DHALDUP_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)"

mkdir -p build-fuzz/artifacts build-fuzz/logs
pids=()
names=()
for binary in build-fuzz/fuzz_*; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary")
  mkdir -p "build-fuzz/corpus/$name"
  # The whole-run targets need room for a header block and some rows.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
    "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"build-fuzz/logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "$name: $runs executions in ${seconds} s"
  else
    echo "$name: FAILED (see build-fuzz/logs/$name.log)"
    tail -n 40 "build-fuzz/logs/$name.log"
    failed=1
  fi
done
exit "$failed"
