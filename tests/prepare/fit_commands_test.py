"""haldup-fit and haldup-unfit, run as a user runs them, on images that this
test makes with Pillow, ImageMagick and netpbm (PNG grey, colour, palette,
16-bit and interlaced, JPEG, an animated GIF, TIFF, BMP of 1, 4, 8 and 24
bits, RLE-compressed BMP, PNM of each kind, the programs' own packed result,
1 x 1, 3 x 2 and odd sizes), each checked against a reference computed here
with numpy from the decoded source:

- the fitted BMP is the source, in grey or in its colours, cut or padded
  around its centre to the size the operation needs in every edition named,
  in the layout the programs take (1078-byte header block, packed rows);
- every edition accepts it, and its result equals the reference;
- haldup-unfit makes a palette PNG of the result, cut by the part that
  haldup-fit printed, equal pixel by pixel and with the result's palette;
- the size table: the largest fitted size each edition takes for an
  operation is taken, one step more is refused by that edition;
- failures (no file, a non-image, a damaged image, a size that padding
  cannot fit, one that cutting leaves nothing of, a wrong command line) end
  with a message and a non-zero status, and leave the target as it was and
  no temp file;
- the lines that the README and the manual pages show with haldup-fit and
  haldup-unfit, run as shown: each PNG they make is the result's pixels and
  palette, cut to the source's size scaled where the line cuts the padding;
- peak memory (the largest process of the run, and all its processes
  together) per format at 4000 x 3000, and a 20000 x 15000 image (JPEG and
  PGM) fitted and brought back within a bound far below the image's size.

Usage: fit_commands_test.py BUILD_DIR SOURCE_DIR GROFF
Exit status 0: all passed; 1: a failure; 77: a tool is missing (said why).
"""

import concurrent.futures
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

import built_editions
from shown_lines import all_lines, example_block, kind_of
from shown_texts import MESSAGES

try:
    import numpy as np
    from PIL import Image
except ImportError as missing:
    print(f"skipped: {missing.name} is missing (tools/install-test-deps.sh installs "
          "python3-pil and python3-numpy)")
    sys.exit(77)

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
GROFF = sys.argv[3]
FIT = os.path.join(SOURCE, "fit", "haldup-fit")
UNFIT = os.path.join(SOURCE, "fit", "haldup-unfit")
EDITIONS = built_editions.letters(BUILD)
MAGICK = "/usr/bin/convert"  # the real one: a stand-in may come first on PATH
NEEDED = [MAGICK, "/usr/bin/pnmtojpeg", "/usr/bin/pngtopam", "/usr/bin/pgmramp",
          "/usr/bin/pnmtotiff", "/usr/bin/pnmtopng"]
# Peak memory of the largest process, in MiB, that a streaming run of the
# 20000 x 15000 image must stay under (the image is 300 MB in grey).
STREAMING_BOUND_MIB = 120

failures = []
counts = {"images": 0, "runs": 0, "fits": 0, "fitted equal": 0, "cannot fit": 0,
          "editions equal": 0, "equal": 0, "refused": 0, "brought back": 0, "shown lines": 0}
lock = threading.Lock()


def fail(text):
    with lock:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def tally(what, n=1):
    with lock:
        counts[what] += n


def env():
    e = dict(os.environ)
    e["PATH"] = "/usr/bin:/bin"
    return e


def run(args, cwd, **kw):
    return subprocess.run(args, cwd=cwd, env=env(), capture_output=True, text=True,
                          errors="replace", stdin=subprocess.DEVNULL, timeout=900, **kw)


PROBE = """
import os, resource, subprocess, sys, threading, time
# The run in a session of its own: the resident memory of all its processes
# (the command and its readers) is summed every 10 ms; the largest process's
# own peak comes from the kernel's account of the waited-for children.
proc = subprocess.Popen(sys.argv[1:], start_new_session=True)
total = 0
def rss_of_session():
    kib = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            stat = open(f"/proc/{name}/stat").read().rsplit(")", 1)[1].split()
            if int(stat[3]) != proc.pid:
                continue
            for line in open(f"/proc/{name}/status"):
                if line.startswith("VmRSS:"):
                    kib += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return kib
while proc.poll() is None:
    total = max(total, rss_of_session())
    time.sleep(0.01)
largest = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(largest, max(total, largest), file=sys.stderr)
sys.exit(proc.returncode)
"""


def peak_run(args, cwd):
    """(completed run, (peak RSS of its largest process, sampled peak of all
    its processes together), in KiB), measured in a fresh Python whose
    children are only this run."""
    done = run([sys.executable, "-c", PROBE] + args, cwd)
    lines = done.stderr.strip().splitlines()
    fields = lines[-1].split() if lines else []
    peak = tuple(int(f) for f in fields) if len(fields) == 2 and all(f.isdigit() for f in fields) \
        else (0, 0)
    done.stderr = "\n".join(lines[:-1])
    return done, peak


# --- the references ----------------------------------------------------------

def luma(rgb):
    """Grey as the fitted file stores it: (19595 R + 38470 G + 7471 B +
    32768) >> 16, ITU-R 601 weights rounded."""
    rgb = rgb.astype(np.uint32)
    return ((rgb[..., 0] * 19595 + rgb[..., 1] * 38470 + rgb[..., 2] * 7471 + 32768)
            >> 16).astype(np.uint8)


def read_fitted(path):
    """(indices top row first, palette RGB) of a file in the programs' layout,
    or a text saying what is wrong with its header."""
    data = open(path, "rb").read()
    size, offset, info, w, h, planes, bits, compression, image = struct.unpack_from(
        "<I4xIIiiHHII", data, 2)
    if (data[:2], size, offset, info, planes, bits, compression, image, len(data)) != \
            (b"BM", 1078 + w * h, 1078, 40, 1, 8, 0, w * h, 1078 + w * h) or w % 4 or h < 1:
        return None, f"header {(data[:2], size, offset, info, w, h, planes, bits, compression, image)}, {len(data)} bytes"
    rows = np.frombuffer(data, np.uint8, w * h, 1078).reshape(h, w)[::-1]
    palette = np.frombuffer(data, np.uint8, 1024, 54).reshape(256, 4)[:, 2::-1]
    return rows, palette


def placed(src, size, how, fill):
    """src cut or padded around its centre to size (w, h)."""
    h, w = src.shape[:2]
    fw, fh = size
    if how == "cut":
        left, top = (w - fw) // 2, (h - fh) // 2
        return src[top:top + fh, left:left + fw]
    out = np.full((fh, fw) + src.shape[2:], fill, src.dtype)
    left, top = (fw - w) // 2, (fh - h) // 2
    out[top:top + h, left:left + w] = src
    return out


def expected_size(w, h, op, editions, how):
    """The fitted size the size table gives, or None where it cannot fit."""
    n = int(op[1])
    if op[0] == "/":
        sw, sh = 4 << n, 1 << n
        widest = min({"a": 4096, "b": 2048, "c": 26112}[e] for e in editions)
        tallest = min({"a": 32768, "b": 32768, "c": 32766}[e] for e in editions)
    else:
        sw, sh = 4, 1
        widest = min({"a": 2048, "b": 1024, "c": 1024}[e] for e in editions) >> (n - 1)
        tallest = min({"a": 32767, "b": 32768, "c": 16777216}[e] for e in editions) >> (n - 1)
    widest, tallest = widest // sw * sw, tallest // sh * sh
    if how == "cut":
        fw, fh = min(w // sw * sw, widest), min(h // sh * sh, tallest)
        return (fw, fh) if fw and fh else None
    fw, fh = -(-w // sw) * sw, -(-h // sh) * sh
    return (fw, fh) if fw <= widest and fh <= tallest else None


def operated(rows, op):
    out = rows.astype(np.uint16)
    for _ in range(int(op[1])):
        if op[0] == "*":
            out = out.repeat(2, axis=0).repeat(2, axis=1)
        else:
            out = (out[0::2, 0::2] + out[1::2, 0::2] + out[0::2, 1::2] + out[1::2, 1::2] + 2) // 4
    return out.astype(np.uint8)


def result_part(part, shape):
    w, rest = part.split("x")
    h, left, top = (int(v) for v in rest.split("+"))
    w = int(w)
    if left + w > shape[1] or top + h > shape[0]:
        return None
    return left, top, w, h


# --- the sources -------------------------------------------------------------

def pattern(w, h, seed):
    y, x = np.mgrid[0:h, 0:w]
    return np.stack([(x * 3 + seed) % 256, (y * 5 + 2 * seed) % 256,
                     ((x ^ y) * 7 + seed) % 256], -1).astype(np.uint8)


def write_pnm(path, array, maxval=255):
    """PNM bytes written here: P5 or P6, 8 or 16 bits."""
    magic = b"P5" if array.ndim == 2 else b"P6"
    h, w = array.shape[:2]
    data = array.astype(">u2").tobytes() if maxval > 255 else array.tobytes()
    with open(path, "wb") as f:
        f.write(magic + f"\n{w} {h}\n{maxval}\n".encode() + data)


def make_sources(work):
    """name -> (path, reference RGB or grey array of the first frame, exact
    colours or not): the reference is the decoded image, by Pillow (which
    this test does not otherwise share with the commands) or by numpy."""
    s = {}

    def add(name, file, ref):
        s[name] = (os.path.join(work, file), ref)

    def pillow_ref(path, mode="RGB"):
        with Image.open(path) as im:
            im.seek(0)
            return np.asarray(im.convert(mode))

    colour = pattern(161, 97, 0)
    grey = ((np.mgrid[0:97, 0:161][1] * 3 + np.mgrid[0:97, 0:161][0] * 5) % 256).astype(np.uint8)
    Image.fromarray(grey, "L").save(os.path.join(work, "grey.png"))
    add("PNG grey 161 x 97 (Pillow)", "grey.png", grey)
    Image.fromarray(colour, "RGB").save(os.path.join(work, "colour.png"))
    add("PNG colour 161 x 97 (Pillow)", "colour.png", colour)
    rgba = Image.fromarray(colour, "RGB").convert("RGBA")
    rgba.putalpha(100)
    rgba.save(os.path.join(work, "alpha.png"))
    add("PNG with alpha (Pillow)", "alpha.png", colour)
    # 8 bits a sample (16-bit images are made below, with references of
    # their own), with a gAMA chunk, which is not applied.
    subprocess.run([MAGICK, "-size", "161x97", "gradient:red-blue", "-swirl", "90", "-depth", "8",
                    os.path.join(work, "magick.png")], check=True)
    add("PNG colour (ImageMagick)", "magick.png", pillow_ref(os.path.join(work, "magick.png")))
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-interlace", "PNG",
                    os.path.join(work, "interlaced.png")], check=True)
    add("PNG interlaced (ImageMagick)", "interlaced.png",
        pillow_ref(os.path.join(work, "interlaced.png")))
    palette = Image.fromarray(colour, "RGB").quantize(40)
    palette.save(os.path.join(work, "palette.png"))
    add("PNG palette of 40 colours (Pillow)", "palette.png", np.asarray(palette.convert("RGB")))
    deep = (np.mgrid[0:48, 0:64][1] * 1031 + np.mgrid[0:48, 0:64][0] * 97).astype(np.uint16)
    Image.fromarray(deep).save(os.path.join(work, "grey16.png"))
    add("PNG grey 16-bit (Pillow)", "grey16.png",
        ((deep.astype(np.uint32) * 255 + 32767) // 65535).astype(np.uint8))
    deep3 = np.stack([deep, 65535 - deep, deep // 3], -1)
    write_pnm(os.path.join(work, "colour16.ppm"), deep3, 65535)
    subprocess.run(f"pnmtopng {work}/colour16.ppm >{work}/colour16.png", shell=True, check=True)
    ref16 = ((deep3.astype(np.uint32) * 255 + 32767) // 65535).astype(np.uint8)
    add("PNG colour 16-bit (netpbm)", "colour16.png", ref16)
    add("PPM 16-bit (written here)", "colour16.ppm", ref16)
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-quality", "90",
                    os.path.join(work, "photo.jpg")], check=True)
    add("JPEG (ImageMagick)", "photo.jpg", pillow_ref(os.path.join(work, "photo.jpg")))
    subprocess.run(f"pgmramp -ellipse 161 97 | pnmtojpeg >{work}/grey.jpg", shell=True, check=True)
    add("JPEG grey (netpbm)", "grey.jpg", pillow_ref(os.path.join(work, "grey.jpg"), "L"))
    frames = [Image.fromarray(pattern(161, 97, 40 * k), "RGB").quantize(200) for k in range(5)]
    frames[0].save(os.path.join(work, "animation.gif"), save_all=True, append_images=frames[1:],
                   duration=40, loop=0)
    add("GIF of 5 frames (Pillow)", "animation.gif", np.asarray(frames[0].convert("RGB")))
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-depth", "8",
                    os.path.join(work, "photo.tif")], check=True)
    add("TIFF (ImageMagick)", "photo.tif", pillow_ref(os.path.join(work, "photo.tif")))
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-depth", "8", "-define",
                    "tiff:tile-geometry=64x64", os.path.join(work, "tiled.tif")], check=True)
    add("TIFF in tiles (ImageMagick)", "tiled.tif", pillow_ref(os.path.join(work, "tiled.tif")))
    subprocess.run(f"pnmtotiff {work}/colour16.ppm >{work}/colour16.tif", shell=True,
                   check=True, stderr=subprocess.DEVNULL)
    add("TIFF 16-bit (netpbm)", "colour16.tif", ref16)
    write_pnm(os.path.join(work, "colour.ppm"), colour)
    subprocess.run(f"pnmtotiff -lzw {work}/colour.ppm >{work}/lzw.tif", shell=True, check=True,
                   stderr=subprocess.DEVNULL)
    add("TIFF LZW (netpbm)", "lzw.tif", colour)
    Image.fromarray(colour, "RGB").convert("1").save(os.path.join(work, "bits1.bmp"))
    add("BMP 1-bit (Pillow)", "bits1.bmp", pillow_ref(os.path.join(work, "bits1.bmp")))
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-colors", "12", "-type", "Palette",
                    "-compress", "none", "BMP3:" + os.path.join(work, "bits4.bmp")], check=True)
    add("BMP 4-bit (ImageMagick)", "bits4.bmp", pillow_ref(os.path.join(work, "bits4.bmp")))
    Image.fromarray(grey, "L").save(os.path.join(work, "padded.bmp"))
    add("BMP 8-bit, rows padded (Pillow)", "padded.bmp", grey)
    Image.fromarray(colour, "RGB").save(os.path.join(work, "bits24.bmp"))
    add("BMP 24-bit (Pillow)", "bits24.bmp", colour)
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-type", "Palette", "-compress",
                    "RLE", "BMP3:" + os.path.join(work, "rle.bmp")], check=True)
    add("BMP RLE-compressed (ImageMagick)", "rle.bmp", pillow_ref(os.path.join(work, "rle.bmp")))
    subprocess.run([MAGICK, os.path.join(work, "magick.png"), "-type", "Palette",
                    "BMP:" + os.path.join(work, "v5.bmp")], check=True)
    add("BMP with a long header (ImageMagick)", "v5.bmp", pillow_ref(os.path.join(work, "v5.bmp")))
    write_pnm(os.path.join(work, "grey.pgm"), grey)
    add("PGM", "grey.pgm", grey)
    add("PPM", "colour.ppm", colour)
    subprocess.run(f"pbmmake -gray 37 21 >{work}/bits.pbm", shell=True, check=True)
    add("PBM (netpbm)", "bits.pbm", pillow_ref(os.path.join(work, "bits.pbm"), "L"))
    subprocess.run(f"pnmtoplainpnm {work}/grey.pgm >{work}/plain.pgm", shell=True, check=True,
                   stderr=subprocess.DEVNULL)
    add("PGM plain (netpbm)", "plain.pgm", grey)
    Image.fromarray(pattern(1, 1, 99), "RGB").save(os.path.join(work, "one.png"))
    add("PNG 1 x 1", "one.png", pattern(1, 1, 99))
    Image.fromarray(pattern(3, 2, 7), "RGB").save(os.path.join(work, "three.png"))
    add("PNG 3 x 2", "three.png", pattern(3, 2, 7))
    big_odd = pattern(498, 333, 5)
    write_pnm(os.path.join(work, "odd.ppm"), big_odd)
    subprocess.run(f"pnmtopng {work}/odd.ppm >{work}/odd.png", shell=True, check=True)
    add("PNG 498 x 333 (netpbm)", "odd.png", big_odd)
    # The programs' own result, 6 pixels wide with packed rows.
    Image.fromarray(grey[:8, :12], "L").save(os.path.join(work, "twelve.png"))
    subprocess.run([FIT, "*1", "twelve.png", "twelve.bmp"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(BUILD, "haldup-a"), "/1", "twelve.bmp", "six.bmp"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    add("the programs' 6 x 4 result, rows packed", "six.bmp",
        ((grey[:8, :12].astype(np.uint16).reshape(4, 2, 6, 2).sum(axis=(1, 3)) + 2) // 4)
        .astype(np.uint8))
    return s


# --- one image through the commands and the editions ---------------------------

def check_colours(what, rows, palette, ref, how):
    """The fitted colours: the source's own where it has at most 256
    (with black for padding), else each pixel near its nearest entry; the
    palette runs from dark to light."""
    ref_rgb = ref if ref.ndim == 3 else np.repeat(ref[..., None], 3, -1)
    shown = palette[rows]
    lum = (palette.astype(np.int64) * [299, 587, 114]).sum(-1)
    if np.any(np.diff(lum) < 0):
        return f"{what}: the palette is not ordered from dark to light"
    distinct = len(np.unique(ref_rgb.reshape(-1, 3), axis=0))
    if distinct + (how == "pad") <= 256:
        if not np.array_equal(shown, ref_rgb):
            return f"{what}: {distinct} colours, yet not each kept exactly"
        return None
    near = ref_rgb.reshape(-1, 1, 3).astype(np.int32) - palette.reshape(1, 256, 3).astype(np.int32)
    best = np.sqrt((near ** 2).sum(-1).min(-1))
    got = np.sqrt(((shown.reshape(-1, 3).astype(np.int32) - ref_rgb.reshape(-1, 3)) ** 2).sum(-1))
    # Pillow looks colours up by cells of 4 x 4 x 4 levels: a pixel gets the
    # entry nearest to the first pixel of its cell, at most 2 x sqrt(27)
    # farther than its own nearest.
    if np.any(got > best + 10.4):
        return f"{what}: pixels far from their nearest palette colour ({(got - best).max():.1f})"
    return None


def through(name, path, ref, work):
    """Every way to fit, each edition, and back."""
    h, w = ref.shape[:2]
    with lock:
        counts["images"] += 1
    case = os.path.join(work, "case-" + str(abs(hash(name))))
    os.mkdir(case)
    for op in ("/1", "/2", "*1", "*3"):
        for how in ("cut", "pad"):
            for colour in (False, True):
                size = expected_size(w, h, op, EDITIONS, how)
                what = f"{name}: haldup-fit --{how}{' --colour' if colour else ''} {op}"
                target = os.path.join(case, "fit.bmp")
                if os.path.exists(target):
                    os.remove(target)
                done = run([FIT, "--" + how] + (["--colour"] if colour else []) +
                           [op, path, "fit.bmp"], case)
                tally("runs")
                tally("fits")
                if size is None:
                    if done.returncode == 0 or "haldup-fit: " not in done.stderr \
                            or os.path.exists(target):
                        fail(f"{what}: cannot fit, yet status {done.returncode}, "
                             f"{done.stderr!r}, target {os.path.exists(target)}")
                    else:
                        tally("refused")
                        tally("cannot fit")
                    continue
                if done.returncode != 0:
                    fail(f"{what}: status {done.returncode}: {done.stderr.strip()}")
                    continue
                rows, palette = read_fitted(target)
                if rows is None:
                    fail(f"{what}: not the programs' layout: {palette}")
                    continue
                if rows.shape[::-1] != size:
                    fail(f"{what}: {rows.shape[1]} x {rows.shape[0]}, not {size[0]} x {size[1]}")
                    continue
                want = placed(ref, size, how, 0)
                if colour:
                    problem = check_colours(what, rows, palette, want, how)
                    if problem:
                        fail(problem)
                        continue
                else:
                    grey = want if want.ndim == 2 else luma(want)
                    if not np.array_equal(palette, np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, 1)):
                        fail(f"{what}: the palette is not the grey ramp")
                        continue
                    if not np.array_equal(rows, grey):
                        fail(f"{what}: the pixels are not the source's greys "
                             f"({np.count_nonzero(rows != grey)} differ)")
                        continue
                tally("equal")
                tally("fitted equal")
                editions_and_back(what, case, op, rows, palette, done.stdout.strip())
    shutil.rmtree(case)


def editions_and_back(what, case, op, rows, palette, part):
    want = operated(rows, op)
    for edition in EDITIONS:
        label = f"{what}, haldup-{edition} {op}"
        for name in ("out.bmp", "out.tmp", "back.png"):
            if os.path.exists(os.path.join(case, name)):
                os.remove(os.path.join(case, name))
        done = subprocess.run([os.path.join(BUILD, "haldup-" + edition), op, "fit.bmp", "out.bmp"],
                              cwd=case, capture_output=True, text=True, errors="replace",
                              stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
        tally("runs")
        shown = done.stdout + done.stderr
        if done.returncode != 0 or any(m in shown for m in MESSAGES) or \
                not os.path.exists(os.path.join(case, "out.bmp")):
            fail(f"{label}: refused the fitted file: status {done.returncode}, {shown.strip()!r}")
            continue
        data = open(os.path.join(case, "out.bmp"), "rb").read()
        rw, rh = struct.unpack_from("<ii", data, 18)
        got = np.frombuffer(data, np.uint8, rw * rh, 1078).reshape(rh, rw)[::-1]
        if not np.array_equal(got, want):
            fail(f"{label}: the result is not the reference")
            continue
        tally("equal")
        tally("editions equal")
        cut = result_part(part, want.shape)
        if cut is None:
            fail(f"{label}: haldup-fit printed {part!r}, not a part of the {rw} x {rh} result")
            continue
        done = run([UNFIT, "--cut", part, "out.bmp", "back.png"], case)
        tally("runs")
        if done.returncode != 0:
            fail(f"{label}, haldup-unfit --cut {part}: status {done.returncode}: {done.stderr}")
            continue
        left, top, cw, ch = cut
        with Image.open(os.path.join(case, "back.png")) as im:
            mode, pal = im.mode, np.array(im.getpalette()[:768], np.uint8).reshape(256, 3)
            back = np.asarray(im)
        if mode != "P" or not np.array_equal(pal, palette) or \
                not np.array_equal(back, want[top:top + ch, left:left + cw]):
            fail(f"{label}, haldup-unfit --cut {part}: not the result's pixels and palette")
            continue
        tally("brought back")


# --- the size table, held against the programs ----------------------------------

def size_table(work):
    """For each edition and operation, haldup-fit --pad fills exactly the
    largest size its table gives (the edition takes it), one step more
    cannot be padded, and the edition refuses that step with the size
    message (a file made for edition C, whose limits are wider, or by
    hand)."""
    case = os.path.join(work, "table")
    os.mkdir(case)
    for op in ("/1", "/3", "*1", "*4"):
        for edition in EDITIONS:
            n = int(op[1])
            if op[0] == "/":
                sw, sh = 4 << n, 1 << n
                widest, tallest = {"a": (4096, 32768), "b": (2048, 32768), "c": (26112, 32766)}[edition]
            else:
                sw, sh = 4, 1
                limits = {"a": (2048, 32767), "b": (1024, 32768), "c": (1024, 16777216)}[edition]
                widest, tallest = limits[0] >> (n - 1), limits[1] >> (n - 1)
            widest, tallest = widest // sw * sw, tallest // sh * sh
            # A tall image costs time: the height bound is checked on one
            # column's width, the width bound on a few rows.
            for w, h, fits in ((widest, sh, True), (widest + 1, sh, False),
                               (sw, min(tallest, 40000), True), (sw, tallest + 1, False)):
                if h > 40000:
                    continue
                label = f"{w} x {h}, haldup-fit --pad --edition {edition} {op}"
                write_pnm(os.path.join(case, "in.pgm"), np.full((h, w), 77, np.uint8))
                done = run([FIT, "--pad", "--edition", edition, op, "in.pgm", "fit.bmp"], case)
                if fits != (done.returncode == 0):
                    fail(f"{label}: status {done.returncode}, {done.stderr.strip()!r}")
                    continue
                if not fits:
                    # One step over the table: the edition itself refuses it.
                    size = (w + sw - 1) // sw * sw, (h + sh - 1) // sh * sh
                    with open(os.path.join(case, "fit.bmp"), "wb") as f:
                        f.write(b"BM" + struct.pack("<IHHIIiiHHIIiiII", 1078 + size[0] * size[1], 0,
                                                    0, 1078, 40, size[0], size[1], 1, 8, 0,
                                                    size[0] * size[1], 0, 0, 256, 0)
                                + bytes(1024) + bytes(size[0] * size[1]))
                done = subprocess.run([os.path.join(BUILD, "haldup-" + edition), op, "fit.bmp",
                                       "out.bmp"], cwd=case, capture_output=True, text=True,
                                      errors="replace", stdin=subprocess.DEVNULL,
                                      start_new_session=True, timeout=600)
                shown = done.stdout + done.stderr
                refused = MESSAGES[1] in shown or "Error" in shown or done.returncode not in (0,)
                if fits and (refused or MESSAGES[0] in shown):
                    fail(f"{label}: haldup-{edition} refuses the largest fitted size: {shown!r}")
                if not fits and not refused:
                    fail(f"{label}: haldup-{edition} takes one step more than the table: the "
                         "table is not the edition's limit")
                for name in ("out.bmp", "out.tmp"):
                    if os.path.exists(os.path.join(case, name)):
                        os.remove(os.path.join(case, name))
    shutil.rmtree(case)


# --- failures --------------------------------------------------------------------

def failures_leave_nothing(work, sources):
    case = os.path.join(work, "failures")
    os.mkdir(case)
    png = sources["PNG colour 161 x 97 (Pillow)"][0]
    data = open(png, "rb").read()
    open(os.path.join(case, "text.png"), "w").write("no image here\n")
    open(os.path.join(case, "cut.png"), "wb").write(data[:len(data) // 2])
    jpeg = open(sources["JPEG (ImageMagick)"][0], "rb").read()
    open(os.path.join(case, "cut.jpg"), "wb").write(jpeg[:len(jpeg) // 2])
    open(os.path.join(case, "empty.gif"), "wb").close()
    write_pnm(os.path.join(case, "wide.pgm"), np.zeros((8, 2050), np.uint8))
    write_pnm(os.path.join(case, "short.pgm"), np.zeros((8, 64), np.uint8))
    with open(os.path.join(case, "short.pgm"), "r+b") as f:
        f.truncate(os.path.getsize(os.path.join(case, "short.pgm")) - 100)
    Image.new("RGB", (30, 20)).save(os.path.join(case, "rgb.bmp"))
    open(os.path.join(case, "zero.pgm"), "wb").write(b"P5\n0 0\n255\n")
    shutil.copy(png, os.path.join(case, "ok.png"))
    subprocess.run([FIT, "/1", "ok.png", "ok.bmp"], cwd=case, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(case, "ok.bmp"), "rb") as f:
        open(os.path.join(case, "cut.bmp"), "wb").write(f.read(2000))
    table = [
        ([FIT, "/1", "missing.png", "t.bmp"], "t.bmp", "No such file"),
        ([FIT, "/1", ".", "t.bmp"], "t.bmp", "haldup-fit: "),
        ([FIT, "/1", "text.png", "t.bmp"], "t.bmp", "not an image"),
        ([FIT, "/1", "cut.png", "t.bmp"], "t.bmp", "pngtopam failed"),
        ([FIT, "/1", "cut.jpg", "t.bmp"], "t.bmp", "jpegtopnm failed"),
        ([FIT, "/1", "empty.gif", "t.bmp"], "t.bmp", "empty"),
        ([FIT, "/1", "short.pgm", "t.bmp"], "t.bmp", "ends at row"),
        ([FIT, "--pad", "/1", "zero.pgm", "t.bmp"], "t.bmp", "holds none"),
        ([FIT, "--pad", "/1", "wide.pgm", "t.bmp"], "t.bmp", "over the 2048 that haldup-b takes"),
        ([FIT, "--pad", "--edition", "a", "*3", "wide.pgm", "t.bmp"], "t.bmp", "haldup-a takes"),
        ([FIT, "--cut", "/4", "rgb.bmp", "t.bmp"], "t.bmp", "pad it"),
        ([FIT, "/1", "ok.png", "."], ".", "directory"),
        ([FIT, "/1", "ok.png", "ok.png"], "ok.png", "the target is the source"),
        ([FIT, "/0", "ok.png", "t.bmp"], "t.bmp", "usage:"),
        ([FIT, "--edition", "d", "/1", "ok.png", "t.bmp"], "t.bmp", "usage:"),
        ([FIT, "--shrink", "/1", "ok.png", "t.bmp"], "t.bmp", "usage:"),
        ([FIT, "/1", "ok.png"], "t.bmp", "usage:"),
        ([UNFIT, "missing.bmp", "t.png"], "t.png", "No such file"),
        ([UNFIT, "rgb.bmp", "t.png"], "t.png", "not a result"),
        ([UNFIT, "ok.png", "t.png"], "t.png", "not a result"),
        ([UNFIT, "cut.bmp", "t.png"], "t.png", "ends inside its rows"),
        ([UNFIT, "--cut", "161x96", "ok.bmp", "t.png"], "t.png", "not a part of the 160 x 96"),
        ([UNFIT, "--cut", "8x8+155+0", "ok.bmp", "t.png"], "t.png", "not a part"),
        ([UNFIT, "--cut", "8y8", "ok.bmp", "t.png"], "t.png", "usage:"),
        ([UNFIT, "--cut", "0x8", "ok.bmp", "t.png"], "t.png", "usage:"),
        ([UNFIT, "ok.bmp"], "t.png", "usage:"),
    ]
    for args, target, words in table:
        path = os.path.join(case, target)
        before = open(path, "rb").read() if os.path.isfile(path) else None
        # A target that stands there already stays as it was.
        if before is None and target != ".":
            open(path, "wb").write(b"an earlier file")
            before = b"an earlier file"
        files = sorted(os.listdir(case))
        done = run(args, case)
        label = " ".join(os.path.basename(a) for a in args)
        tally("runs")
        after = open(path, "rb").read() if os.path.isfile(path) else None
        if done.returncode == 0 or words not in done.stderr or after != before \
                or sorted(os.listdir(case)) != files:
            fail(f"{label}: status {done.returncode}, {done.stderr.strip()!r} (wanted {words!r}); "
                 f"target {'kept' if after == before else 'changed'}; "
                 f"files {sorted(set(os.listdir(case)) ^ set(files))} came or went")
        else:
            tally("refused")
        if before == b"an earlier file":
            os.remove(path)
    shutil.rmtree(case)


# --- memory ----------------------------------------------------------------------

def memory_per_format(work):
    """Peak memory of the largest process of haldup-fit --colour /1 on a
    4000 x 3000 colour image in each format, and of haldup-unfit on the
    result; printed for the manual page."""
    case = os.path.join(work, "memory")
    os.mkdir(case)
    image = pattern(4000, 3000, 3)
    image[::7] //= 2
    write_pnm(os.path.join(case, "m.ppm"), image)
    makers = [
        ("PNM", None),
        ("PNG", "pnmtopng m.ppm >m.png"),
        ("PNG interlaced", "pnmtopng -interlace m.ppm >m.png"),
        ("JPEG", "pnmtojpeg m.ppm >m.jpg"),
        ("GIF", "pnmquant -quiet 256 m.ppm | pamtogif -quiet >m.gif"),
        ("TIFF", "pnmtotiff m.ppm >m.tif 2>/dev/null"),
        ("BMP 24-bit", "ppmtobmp -quiet m.ppm >m.bmp"),
        ("BMP RLE", f"{MAGICK} m.ppm -colors 256 -type Palette -compress RLE BMP3:m.bmp"),
    ]
    peaks = {}
    for name, maker in makers:
        if maker:
            subprocess.run(maker, shell=True, cwd=case, check=True)
        source = {"PNM": "m.ppm", "JPEG": "m.jpg", "GIF": "m.gif", "TIFF": "m.tif"}.get(
            name, "m.bmp" if name.startswith("BMP") else "m.png")
        for colour in (False, True):
            done, peak = peak_run([FIT, "--colour" if colour else "--grey", "--edition", "c", "/1",
                                   source, "fit.bmp"], case)
            if done.returncode != 0:
                fail(f"memory, {name}: status {done.returncode}: {done.stderr}")
            peaks[(name, colour)] = peak
    done, peak = peak_run([UNFIT, "fit.bmp", "back.png"], case)
    peaks[("haldup-unfit", False)] = peaks[("haldup-unfit", True)] = peak
    print("peak memory, 4000 x 3000 colour image, MiB: largest process, all processes "
          "together (grey; colour)")
    for name, _ in makers + [("haldup-unfit", None)]:
        g, c = peaks[(name, False)], peaks[(name, True)]
        print(f"  {name:16} {g[0] / 1024:7.1f} {g[1] / 1024:7.1f};  {c[0] / 1024:7.1f} "
              f"{c[1] / 1024:7.1f}")
    shutil.rmtree(case)


def huge(work):
    """A 20000 x 15000 image, made by netpbm as a stream: fitted for edition
    C's halving as JPEG and as PGM, in grey and in colour, and brought back,
    each run's largest process far below the image's 300 MB."""
    case = os.path.join(work, "huge")
    os.mkdir(case)
    subprocess.run("pgmramp -lr 20000 15000 >big.pgm && pnmtojpeg big.pgm >big.jpg", shell=True,
                   cwd=case, check=True)
    runs = [
        ("PGM, grey", [FIT, "--edition", "c", "/1", "big.pgm", "fit.bmp"]),
        ("JPEG, grey", [FIT, "--edition", "c", "/1", "big.jpg", "fit.bmp"]),
        ("JPEG, colour", [FIT, "--colour", "--edition", "c", "/1", "big.jpg", "fit.bmp"]),
        ("PGM, cut for every edition", [FIT, "/1", "big.pgm", "fit.bmp"]),
        ("haldup-unfit", [UNFIT, "fit.bmp", "back.png"]),
    ]
    for name, args in runs:
        done, (largest, total) = peak_run(args, case)
        print(f"20000 x 15000, {name}: status {done.returncode}, largest process "
              f"{largest / 1024:.1f} MiB, all processes {total / 1024:.1f} MiB", flush=True)
        if done.returncode != 0:
            fail(f"20000 x 15000, {name}: status {done.returncode}: {done.stderr}")
        elif total > STREAMING_BOUND_MIB * 1024:
            fail(f"20000 x 15000, {name}: {total / 1024:.0f} MiB, over {STREAMING_BOUND_MIB}")
        if name == "PGM, grey" and done.returncode == 0:
            # Uncut: the file's rows are the PGM's, bottom-up; a few checked.
            bmp = np.memmap(os.path.join(case, "fit.bmp"), np.uint8, "r", 1078, (15000, 20000))
            pgm = np.memmap(os.path.join(case, "big.pgm"), np.uint8, "r",
                            os.path.getsize(os.path.join(case, "big.pgm")) - 300000000,
                            (15000, 20000))
            for y in (0, 7499, 14999):
                if not np.array_equal(bmp[14999 - y], pgm[y]):
                    fail(f"20000 x 15000 PGM: row {y} is not the source's")
            del bmp, pgm
        if name == "PGM, cut for every edition" and done.returncode == 0:
            rows, _ = read_fitted_header(os.path.join(case, "fit.bmp"))
            if rows != (2048, 15000) or done.stdout.strip() != "1024x7500+0+0":
                fail(f"20000 x 15000 cut for every edition's /1: {rows}, {done.stdout!r}")
    if os.path.exists(os.path.join(case, "back.png")):
        with Image.open(os.path.join(case, "back.png")) as im:
            if im.size != (2048, 15000) or im.mode != "P":
                fail(f"20000 x 15000 brought back: {im.size} {im.mode}")
    shutil.rmtree(case)


def shown_commands(work):
    """Each line of the pages that runs haldup-fit or haldup-unfit, in a
    folder holding photo.png (161 x 97, colour) and half.bmp (a result 6
    pixels wide), with the programs on PATH (haldup as edition A)."""
    lines = [c for c in all_lines(GROFF, SOURCE, built_editions.programs(BUILD), fail) if kind_of(c) == "command"]
    if not any("haldup-fit" in c for c in lines) or not any("haldup-unfit" in c for c in lines):
        fail("the pages show no line with haldup-fit and haldup-unfit")
    # haldup(1)'s example for an image over Pillow's limit.
    example = example_block(GROFF, SOURCE, "haldup", "over its limit")
    if example is None or "haldup-fit" not in example:
        fail("haldup.1 shows no example with haldup-fit for an image over Pillow's limit")
    else:
        lines.append(example)
    bindir = os.path.join(work, "shown-bin")
    os.mkdir(bindir)
    for edition in EDITIONS:
        os.symlink(os.path.join(BUILD, "haldup-" + edition), os.path.join(bindir, "haldup-" + edition))
    os.symlink(os.path.join(BUILD, "haldup-a"), os.path.join(bindir, "haldup"))
    for name in ("haldup-fit", "haldup-unfit"):
        os.symlink(os.path.join(SOURCE, "fit", name), os.path.join(bindir, name))
    e = dict(env())
    e["PATH"] = bindir + ":/usr/bin:/bin"
    for index, line in enumerate(lines):
        case = os.path.join(work, f"shown-{index}")
        os.mkdir(case)
        Image.fromarray(pattern(161, 97, 11), "RGB").save(os.path.join(case, "photo.png"))
        Image.fromarray(pattern(12, 8, 3)[..., 0], "L").save(os.path.join(case, "twelve.png"))
        subprocess.run(f"haldup-fit '*1' twelve.png twelve.bmp && haldup-a /2 twelve.bmp half.bmp",
                       shell=True, cwd=case, env=e, check=True, stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)
        done = subprocess.run(["/bin/bash", "-c", line], cwd=case, env=e, capture_output=True,
                              text=True, errors="replace", stdin=subprocess.DEVNULL,
                              start_new_session=True, timeout=600)
        tally("runs")
        label = f"the line {line[:70]!r}..."
        if done.returncode != 0:
            fail(f"{label}: status {done.returncode}: {done.stderr}")
            continue
        for png in re.findall(r"haldup-unfit .*?(\w+)\.bmp (\w+)\.png", line):
            result, out = (os.path.join(case, name) for name in (png[0] + ".bmp", png[1] + ".png"))
            data = open(result, "rb").read()
            w, h = struct.unpack_from("<ii", data, 18)
            rows = np.frombuffer(data, np.uint8, w * h, 1078).reshape(h, w)[::-1]
            palette = np.frombuffer(data, np.uint8, 1024, 54).reshape(256, 4)[:, 2::-1]
            want = rows
            fit = re.search(r"haldup-fit (.*?)([/*]\d)", line)
            if "--cut" in line.split("haldup-unfit")[-1] and fit:
                # The padding cut off: the source's size, scaled.
                op = fit.group(2)
                f = 1 << int(op[1])
                named = re.search(r"--edition ([abc])", fit.group(1))
                fw, fh = expected_size(161, 97, op, [named.group(1)] if named else EDITIONS, "pad")
                left, top = (fw - 161) // 2, (fh - 97) // 2
                if op[0] == "*":
                    box = (left * f, top * f, 161 * f, 97 * f)
                else:
                    box = (left // f, top // f, -(-(left + 161) // f) - left // f,
                           -(-(top + 97) // f) - top // f)
                want = rows[box[1]:box[1] + box[3], box[0]:box[0] + box[2]]
            with Image.open(out) as im:
                got, mode = np.asarray(im), im.mode
                pal = np.array(im.getpalette()[:768], np.uint8).reshape(256, 3)
            if mode != "P" or not np.array_equal(got, want) or not np.array_equal(pal, palette):
                fail(f"{label}: {os.path.basename(out)} ({got.shape[1]} x {got.shape[0]}) is not "
                     f"the result's pixels and palette ({want.shape[1]} x {want.shape[0]})")
            else:
                tally("shown lines")
        shutil.rmtree(case)


def read_fitted_header(path):
    with open(path, "rb") as f:
        head = f.read(26)
    return struct.unpack_from("<ii", head, 18), None


def main():
    missing = [tool for tool in NEEDED if not os.access(tool, os.X_OK)]
    if missing:
        print(f"skipped: {', '.join(missing)} missing (tools/install-test-deps.sh installs "
              "imagemagick and netpbm)")
        return 77
    with tempfile.TemporaryDirectory() as work:
        sources = make_sources(work)
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            tasks = [pool.submit(through, name, path, ref, work)
                     for name, (path, ref) in sources.items()]
            tasks.append(pool.submit(size_table, work))
            tasks.append(pool.submit(failures_leave_nothing, work, sources))
            tasks.append(pool.submit(shown_commands, work))
            for task in concurrent.futures.as_completed(tasks):
                try:
                    task.result()
                except subprocess.TimeoutExpired as late:
                    fail(f"no end after {late.timeout} s: {late.cmd}")
        memory_per_format(work)
        huge(work)
    print(f"{counts['images']} images x 4 operations x cut or pad x grey or colour: "
          f"{counts['fits']} runs of haldup-fit, {counts['fitted equal']} fitted files equal to the "
          f"reference, {counts['cannot fit']} refused with a message (cannot fit); "
          f"{counts['editions equal']} edition results equal to the reference, "
          f"{counts['brought back']} brought back by haldup-unfit equal pixel by pixel; "
          f"{counts['refused']} runs refused with a message in all (failure cases included); "
          f"{counts['shown lines']} PNGs of the pages' lines equal to their results; "
          f"{counts['runs']} runs in all")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
