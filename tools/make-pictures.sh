#!/usr/bin/env bash
# Makes the README's before/after pictures: a 128 x 96 sample from the sample
# image maker, halved and doubled by haldup-a, each converted to PNG.
# Usage: tools/make-pictures.sh [BUILD_DIR]   (default: build)
# Writes docs/sample.png, docs/sample-halved.png, docs/sample-doubled.png.
# Needs ImageMagick (Debian package imagemagick); re-running gives the same files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert) || {
  echo "make-pictures: ImageMagick's convert is needed (apt-get install imagemagick)" >&2
  exit 1
}
for tool in make_image haldup-a; do
  [ -x "$build/$tool" ] || { echo "make-pictures: build $build/$tool first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_image" 128 96 sample.bmp
"$build/haldup-a" /1 sample.bmp sample-halved.bmp >/dev/null
"$build/haldup-a" '*1' sample.bmp sample-doubled.bmp >/dev/null

mkdir -p "$root/docs"
for name in sample sample-halved sample-doubled; do
  # -strip and the PNG date chunks off: the same BMP always gives the same PNG.
  "$convert" "$name.bmp" -strip -define png:exclude-chunks=date,time \
    "$root/docs/$name.png"
  echo "docs/$name.png: $(identify -format '%w x %h' "$root/docs/$name.png")"
done
