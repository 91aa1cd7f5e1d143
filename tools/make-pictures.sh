#!/usr/bin/env bash
# Makes the README's before/after pictures: a 128 x 96 sample from the sample
# image maker, halved and doubled by haldup-a, each converted to PNG; a colour
# picture with a 256-colour palette, halved and doubled.
# Usage: tools/make-pictures.sh [BUILD_DIR]   (default: build)
# Writes docs/sample.png, docs/sample-halved.png, docs/sample-doubled.png,
# docs/colour-source.png, docs/colour-halved.png, docs/colour-doubled.png.
# Needs ImageMagick (Debian package imagemagick) and Debian's Python with
# Pillow (python3-pil); re-running gives the same files.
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

python=/usr/bin/python3
"$python" -c 'import PIL' 2>/dev/null || {
  echo "make-pictures: Pillow is needed (apt-get install python3-pil)" >&2
  exit 1
}

# A colour picture: hue around the centre, light from top to bottom, saved
# with Pillow's adaptive 256-colour palette.
"$python" - <<'PY'
import colorsys, math
from PIL import Image
w, h = 128, 96
im = Image.new("RGB", (w, h))
im.putdata([tuple(round(255 * c) for c in colorsys.hls_to_rgb(
                (math.atan2(y - h / 2, x - w / 2) / (2 * math.pi)) % 1.0,
                0.25 + 0.5 * y / (h - 1), 0.9))
            for y in range(h) for x in range(w)])
im.convert("P", palette=Image.ADAPTIVE).save("colour-source.bmp")
PY
"$build/haldup-a" /1 colour-source.bmp colour-halved.bmp >/dev/null
"$build/haldup-a" '*1' colour-source.bmp colour-doubled.bmp >/dev/null

"$python" - "$root/docs" <<'PY'
import sys
from PIL import Image
docs = sys.argv[1]
for name in ("colour-source", "colour-halved", "colour-doubled"):
    Image.open(f"{name}.bmp").save(f"{docs}/{name}.png")
for name in ("colour-source", "colour-halved", "colour-doubled"):
    im = Image.open(f"{docs}/{name}.png")
    print(f"docs/{name}.png: {im.width} x {im.height}")
PY
