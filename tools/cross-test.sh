#!/usr/bin/env bash
# Cross-builds HALDUP for Linux on arm64, 32-bit x86 and big-endian s390x
# (cmake/aarch64-linux-gnu.cmake, i686-linux-gnu.cmake, s390x-linux-gnu.cmake),
# runs each build's tests under qemu-user, then holds each build's programs,
# under qemu-user, against the native build's on the benchmark images: every
# edition's target, temp file, screen text and exit status must be the same
# bytes; last, the native build's pseudo-terminal tests of editions C and B
# run the cross build's programs. The three builds run at once, each with a third of the processors;
# each writes its log to build-ARCH/cross-test.log, shown when it fails.
#   tools/cross-test.sh [NATIVE_BUILD_DIR]     (default build; its make_image,
#                                               programs and tests must be built)
set -uo pipefail
cd "$(dirname "$0")/.."
native=$(cd "${1:-build}" && pwd)
jobs=$(( $(nproc) / 3 ))
(( jobs >= 1 )) || jobs=1

# The benchmark images, made once by the native build's make_image.
images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
for size in "8192 8192" "4096 16384" "2048 16384" "1024 16384" "26112 2" "26120 2"; do
  set -- $size
  "$native/make_image" "$1" "$2" "$images/$1x$2.bmp"
done
# edition operation image: each edition on the largest images of its limits.
runs=(
  "a /1 4096x16384" "a /3 4096x16384" "a *1 2048x16384"
  "b /1 2048x16384" "b /3 2048x16384" "b *1 1024x16384"
  "c /1 8192x8192" "c /3 8192x8192" "c *1 1024x16384"
  # The widest halving source whose row strings fit edition C's string space,
  # and the next width, which ends with error 14: the same on every machine.
  "c /1 26112x2" "c /1 26120x2"
)

# run DIR PROGRAM... : one run in DIR without a terminal; its screen text,
# standard output and exit status land beside its files.
run() {
  local dir=$1
  shift
  (cd "$dir" && setsid -w "$@" >stdout 2>stderr </dev/null; echo "$?" >status)
}

# compare ARCH BUILD QEMU...: every run of the native programs beside the same
# run under qemu-user.
compare() {
  local arch=$1 build=$2
  shift 2
  local fail=0 entry edition op image
  for entry in "${runs[@]}"; do
    read -r edition op image <<<"$entry"
    local here=$build/compare/$edition-${op/[\/*]/}-$image
    rm -rf "$here" && mkdir -p "$here/native" "$here/$arch"
    cp "$images/$image.bmp" "$here/native/in.bmp"
    cp "$images/$image.bmp" "$here/$arch/in.bmp"
    run "$here/native" "$native/haldup-$edition" "$op" in.bmp out.bmp
    run "$here/$arch" "$@" "$build/haldup-$edition" "$op" in.bmp out.bmp
    if diff -r "$here/native" "$here/$arch" >/dev/null; then
      echo "same bytes: haldup-$edition $op on $image"
      rm -rf "$here"
    else
      echo "DIFFERENT: haldup-$edition $op on $image (kept in $here)"
      fail=1
    fi
  done
  return $fail
}

# native_tables ARCH BUILD QEMU TRIPLE: the native build's tests of edition C
# (its tables of passes, limits and failures, on a pseudo-terminal) and edition
# B's terminal tests, run on the cross build's programs under qemu-user. (Edition
# A's terminal tests are not: qemu-user 7.2 answers tcgetsid with a wrong
# session, so edition A there takes its terminal for a redirected output.)
native_tables() {
  local build=$2 qemu=$3 triple=$4 test
  for test in edition_c_tests edition_b_terminal_test; do
    HALDUP_TEST_PROGRAMS=$build HALDUP_TEST_EMULATOR="$(command -v "$qemu")|-L|/usr/$triple" \
      "$native/$test" || return 1
  done
}

# cross ARCH TOOLCHAIN QEMU TRIPLE: build, test, compare.
cross() {
  local arch=$1 toolchain=$2 qemu=$3 triple=$4
  local build=$PWD/build-$arch
  mkdir -p "$build"
  {
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" \
      -DHALDUP_WERROR=ON -DHALDUP_TESTS=ON &&
      cmake --build "$build" -j "$jobs" &&
      (cd "$build" && ctest --output-on-failure -j "$jobs") &&
      compare "$arch" "$build" "$qemu" -L "/usr/$triple" &&
      native_tables "$arch" "$build" "$qemu" "$triple"
  } >"$build/cross-test.log" 2>&1
}

start=$SECONDS
declare -A pid
cross arm64 aarch64-linux-gnu qemu-aarch64 aarch64-linux-gnu & pid[arm64]=$!
cross i686 i686-linux-gnu qemu-i386 i686-linux-gnu & pid[i686]=$!
cross s390x s390x-linux-gnu qemu-s390x s390x-linux-gnu & pid[s390x]=$!
status=0
for arch in arm64 i686 s390x; do
  if wait "${pid[$arch]}"; then
    echo "$arch: built, its tests pass under qemu-user, and its programs give x86-64's bytes" \
         "($(grep -c '^same bytes' "build-$arch/cross-test.log") runs)"
  else
    echo "$arch: FAILED; build-$arch/cross-test.log:"
    tail -n 60 "build-$arch/cross-test.log"
    status=1
  fi
done
echo "cross builds: $(( SECONDS - start )) s"
exit $status
