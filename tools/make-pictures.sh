#!/usr/bin/env bash
# Makes the README's before/after pictures: a 128 x 96 sample from the sample
# image maker, halved and doubled by haldup-a, each converted to PNG; the
# sample cut to 126 pixels wide and saved by Pillow (rows padded to 128
# bytes), and haldup-a's halving of it shown as its packed rows are; a colour
# picture with a 256-colour palette, halved and doubled.
# Usage: tools/make-pictures.sh [BUILD_DIR]   (default: build)
# Writes docs/sample.png, docs/sample-halved.png, docs/sample-doubled.png,
# docs/rows-source.png, docs/rows-halved.png, docs/colour-source.png,
# docs/colour-halved.png, docs/colour-doubled.png.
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

# Packed rows: a source 126 pixels wide as another program writes it, each
# row padded to 128 bytes.
"$python" - sample.bmp <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).crop((0, 0, 126, 96)).save("rows-source.bmp")
PY
"$build/haldup-a" /1 rows-source.bmp rows-halved.bmp >/dev/null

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
import struct, sys
from PIL import Image
docs = sys.argv[1]
def packed(path):
    """The image as haldup stores it: packed rows from byte 1078, bottom row
    first, shown with the file's own palette."""
    data = open(path, "rb").read()
    width, height = struct.unpack_from("<ii", data, 18)
    im = Image.frombytes("P", (width, height), data[1078:1078 + width * height])
    im.putpalette(b"".join(data[54 + 4 * i:54 + 4 * i + 3][::-1] for i in range(256)))
    return im.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
Image.open("rows-source.bmp").save(f"{docs}/rows-source.png")
packed("rows-halved.bmp").save(f"{docs}/rows-halved.png")
for name in ("colour-source", "colour-halved", "colour-doubled"):
    Image.open(f"{name}.bmp").save(f"{docs}/{name}.png")
for name in ("rows-source", "rows-halved", "colour-source", "colour-halved", "colour-doubled"):
    im = Image.open(f"{docs}/{name}.png")
    print(f"docs/{name}.png: {im.width} x {im.height}")
PY
