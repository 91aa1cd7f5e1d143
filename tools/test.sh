#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs their tests under Wine,
# builds everything for Linux with warnings as errors and runs the whole test
# suite, then (in CI) runs the fuzz targets, then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite once
# more. Installs missing test dependencies first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-test-deps.sh
jobs=$(nproc)

# The Windows build first: its tests run under Wine, in a prefix inside
# build-windows whose wineserver the last test ends; the Linux build's tests
# then show its programs on Wine's console too.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON
cmake --build build-windows -j "$jobs"
(cd build-windows && ctest --output-on-failure -j "$jobs")

cmake -S . -B build -G Ninja -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON -DHALDUP_WINDOWS_BUILD_DIR="$PWD/build-windows"
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# In CI, the fuzz targets run for a bounded time each (tools/fuzz.sh).
if [ "${CI:-}" = true ]; then
  bash tools/fuzz.sh
fi

cmake -S . -B build-asan -G Ninja -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON -DHALDUP_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

