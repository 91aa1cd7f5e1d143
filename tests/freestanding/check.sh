#!/usr/bin/env bash
# Compiles every source of the named folders (each edition's main.cpp apart,
# which is its host's) as a 16-bit freestanding DOS build compiles it, and
# fails when the objects together need anything from outside them but the host
# seam, mem*, the 64-bit division helpers and the nothrow forms of new with
# their deletes: no C++ run-time, no exceptions, no hosted library.
#
#   check.sh COMPILER SOURCE_ROOT VERSION_INCLUDE_DIR FOLDER...
# Exits 77 (skipped) when COMPILER is not installed.
set -euo pipefail
compiler=$1 root=$2 version=$3
shift 3
command -v "$compiler" >/dev/null || { echo "no $compiler here"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -nostdlib -Os -std=c++20)
for folder in "$@"; do
  for source in "$root/$folder"/*.cpp; do
    [ "$(basename "$source")" = main.cpp ] && continue
    "$compiler" "${flags[@]}" -I"$root" -I"$version" -c "$source" -o "$out/$(echo "$folder/$(basename "$source")" | tr / _).o"
  done
done
nm --defined-only "$out"/*.o | awk 'NF == 3 {print $3}' | sort -u >"$out/defined"
nm -u "$out"/*.o | awk 'NF == 2 {print $2}' | sort -u >"$out/needed"
comm -23 "$out/needed" "$out/defined" | c++filt >"$out/outside"
allowed='^(haldup::host::.*|mem(cpy|move|set|cmp|chr)|__(u?(div|mod)di3|udivmoddi4|divmoddi4)|std::nothrow'
allowed+='|operator new(\[\])?\(unsigned int, (std::align_val_t, )?std::nothrow_t const&\)'
allowed+='|operator delete(\[\])?\(void\*(, unsigned int)?(, std::align_val_t)?\))$'
echo "needed from outside:"
sed 's/^/  /' "$out/outside"
if grep -Ev "$allowed" "$out/outside" >"$out/refused"; then
  echo "not allowed:"
  sed 's/^/  /' "$out/refused"
  exit 1
fi
