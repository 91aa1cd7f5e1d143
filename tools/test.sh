#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs their tests under Wine,
# builds the DOS programs and runs their tests in DOSBox, builds everything
# for Linux with warnings as errors and runs the whole test suite (the DOS
# programs held to the Linux programs on the end-to-end tables), builds the
# host's POSIX fallbacks with the portable arithmetic and runs the whole
# suite again, cross-builds for arm64, i686 and s390x and runs their
# tests under qemu-user, then (in CI) runs the fuzz targets, then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite once
# more. Installs missing test dependencies first. Every stage runs even when
# one before it failed (a build that fails ends the script); each skipped test
# is named with its reason, and the last line counts the tests of all stages:
# "N passed, M failed" (and the status is 1 when M is not 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-test-deps.sh
jobs=$(nproc)
passed=0 failed=0 skipped=0

# Adds a stage's counts to the summary; a stage's own failure is counted, not
# fatal. Usage: counted NAME COMMAND... (the command fails or not).
counted() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

# Runs CTest in a build folder with the given environment, and adds its tests
# to the summary, naming every skipped one with its reason.
ctest_stage() {
  local dir=$1
  shift
  rm -f "$dir/junit.xml"
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs" --output-junit junit.xml) || true
  if [ ! -f "$dir/junit.xml" ]; then
    failed=$((failed + 1))
    echo "FAILED: ctest in $dir wrote no results"
    return
  fi
  local counts
  counts=$(python3 tools/ctest-summary.py "$dir/junit.xml")
  grep '^skipped: ' <<<"$counts" || true
  read -r p f s <<<"$(tail -n 1 <<<"$counts")"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
}

# The Windows build first: its tests run under Wine, in a prefix inside
# build-windows whose wineserver the last test ends; the Linux build's tests
# then show its programs on Wine's console too.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON
cmake --build build-windows -j "$jobs"
ctest_stage build-windows

# The DOS build (cmake/dos.cmake): the DOS programs, their images checked for
# real mode, and their runs in DOSBox; the Linux build's tests then run the
# cases of its end-to-end tables on the DOS programs too.
cmake -S . -B build-dos -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake -DHALDUP_WERROR=ON
cmake --build build-dos -j "$jobs"
ctest_stage build-dos

cmake -S . -B build -G Ninja -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON -DHALDUP_WINDOWS_BUILD_DIR="$PWD/build-windows" \
  -DHALDUP_DOS_BUILD_DIR="$PWD/build-dos"
cmake --build build -j "$jobs"
ctest_stage build

# Every POSIX fallback of the host's Linux-only calls, and edition C's
# arithmetic computed with integers, built here and run through the whole suite.
cmake -S . -B build-fallbacks -G Ninja -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON \
  -DHALDUP_POSIX_FALLBACKS=ON -DHALDUP_PORTABLE_ARITHMETIC=ON
cmake --build build-fallbacks -j "$jobs"
ctest_stage build-fallbacks

# The cross builds for arm64, 32-bit x86 and s390x, their tests under qemu-user
# and their programs held against this build's (tools/cross-test.sh), while
# the sanitizer build below runs.
bash tools/cross-test.sh build >build/cross-test.out 2>&1 &
cross=$!

# In CI, the fuzz targets run for a bounded time each (tools/fuzz.sh).
if [ "${CI:-}" = true ]; then
  counted "the fuzz targets (tools/fuzz.sh)" bash tools/fuzz.sh
fi

cmake -S . -B build-asan -G Ninja -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON -DHALDUP_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
ctest_stage build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

cross_status=0
wait "$cross" || cross_status=$?
cat build/cross-test.out
if [ "$cross_status" = 0 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the cross builds (tools/cross-test.sh), status $cross_status"
fi

echo "$skipped skipped (each named above with its reason)"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
