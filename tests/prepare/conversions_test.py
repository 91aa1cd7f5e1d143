"""Runs every conversion line that the README and the manual pages give under
"Preparing an image", on images made by Pillow, ImageMagick and netpbm, and
checks what the pages promise: the file is an 8-bit BMP with its pixels at
byte 1078 and no compression, the check line says each edition takes it,
each edition accepts it,
the results open in Pillow at the expected size, and a grey line gives the
palette 0 = black ... 255 = white, in which a halved pixel is the rounded
average of the four grey values it replaces.

Usage: conversions_test.py BUILD_DIR SOURCE_DIR GROFF
Exit status 0: all passed; 1: a failure; 77: Pillow is missing.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import built_editions
from shown_lines import all_lines, kind_of, tool_of
from shown_texts import DATA_ERROR, MESSAGES

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing (tools/install-test-deps.sh installs python3-pil)")
    sys.exit(77)

BUILD, SOURCE, GROFF = sys.argv[1:4]
EDITIONS = built_editions.programs(BUILD)
WIDTH, HEIGHT = 64, 48
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


# The tools, found as Debian installs them: the Python that has Pillow, the
# real ImageMagick (a stand-in `convert` may come first on PATH).
TOOLS = {
    "pillow": sys.executable,
    "imagemagick": "/usr/bin/convert",
    "netpbm": "/usr/bin/ppmtobmp",
    "python": sys.executable,
}
available = {name: os.access(path, os.X_OK) for name, path in TOOLS.items()}


def shell_env(bindir):
    env = dict(os.environ)
    env["PATH"] = bindir + ":/usr/bin:/bin"
    return env


def make_sources(work):
    """photo.png made by each tool that is there: name -> path."""
    sources = {}
    colour = Image.new("RGB", (WIDTH, HEIGHT))
    colour.putdata([((x * 4) % 256, (y * 5) % 256, ((x ^ y) * 7) % 256)
                    for y in range(HEIGHT) for x in range(WIDTH)])
    sources["Pillow RGB"] = os.path.join(work, "pillow-rgb.png")
    colour.save(sources["Pillow RGB"])
    alpha = colour.convert("RGBA")
    alpha.putalpha(128)
    sources["Pillow RGBA"] = os.path.join(work, "pillow-rgba.png")
    alpha.save(sources["Pillow RGBA"])
    if available["imagemagick"]:
        sources["ImageMagick"] = os.path.join(work, "magick.png")
        subprocess.run([TOOLS["imagemagick"], "-size", f"{WIDTH}x{HEIGHT}",
                        "gradient:red-blue", sources["ImageMagick"]], check=True)
    if available["netpbm"]:
        sources["netpbm"] = os.path.join(work, "netpbm.png")
        subprocess.run(f"ppmpat -gingham3 -color=red,green,blue {WIDTH} {HEIGHT} | pnmtopng > "
                       + sources["netpbm"], shell=True, check=True, stderr=subprocess.DEVNULL)
    return sources


def header(path):
    data = open(path, "rb").read()
    if len(data) < 54 or data[:2] != b"BM":
        return None
    offset, = struct.unpack_from("<I", data, 10)
    info, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    return {"offset": offset, "info": info, "width": width, "height": height, "bits": bits,
            "compression": compression, "data": data}


def grey_ramp(data):
    return all(data[54 + 4 * i:54 + 4 * i + 3] == bytes([i, i, i]) for i in range(256))


def check_editions(label, work, bmp, grey):
    """Each edition halves and doubles the converted file; the results open in
    Pillow at the right size, and for a grey file hold the right greys."""
    source = Image.open(bmp).convert("L")
    for edition in EDITIONS:
        for op, size in [("/1", (WIDTH // 2, HEIGHT // 2)), ("*1", (WIDTH * 2, HEIGHT * 2))]:
            target = os.path.join(work, "result.bmp")
            if os.path.exists(target):
                os.remove(target)
            run = subprocess.run([os.path.join(BUILD, edition), op, "photo.bmp", "result.bmp"],
                                 cwd=work, capture_output=True, text=True, errors="replace",
                                 stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
            what = f"{label}: {edition} {op}"
            shown = run.stdout + run.stderr
            if run.returncode != 0 or any(message in shown for message in MESSAGES) \
                    or "rror" in shown:
                fail(f"{what} did not accept the file: status {run.returncode}, {shown!r}")
                continue
            try:
                result = Image.open(target)
                result.load()
            except Exception as error:  # noqa: BLE001 - any decoder failure is the finding
                fail(f"{what}: Pillow cannot open the result: {error}")
                continue
            if result.size != size:
                fail(f"{what}: Pillow sees {result.size}, not {size}")
                continue
            if not grey:
                continue
            got = result.convert("L").load()
            src = source.load()
            for y in range(size[1]):
                for x in range(size[0]):
                    if op == "/1":
                        block = [src[2 * x + dx, 2 * y + dy] for dx in (0, 1) for dy in (0, 1)]
                        want = (sum(block) + 2) // 4
                    else:
                        want = src[x // 2, y // 2]
                    if got[x, y] != want:
                        fail(f"{what}: grey at ({x}, {y}) is {got[x, y]}, not {want}")
                        break
                else:
                    continue
                break


def check_refused(work, sources, checks):
    """The kinds of file the pages name as refused end with the data-error
    message: a 24-bit BMP, ImageMagick's default BMP, a compressed (RLE) one,
    a 4-bit one, a PNG; the check line says every edition refuses each."""
    photo = sources["Pillow RGB"]
    kinds = [("a 24-bit BMP", lambda out: Image.open(photo).convert("RGB").save(out, "BMP"))]
    kinds.append(("a PNG", lambda out: shutil.copy(photo, out)))
    if available["imagemagick"]:
        magick = TOOLS["imagemagick"]
        kinds += [
            ("ImageMagick's default BMP", lambda out: subprocess.run(
                [magick, photo, "-type", "Palette", "BMP:" + out], check=True)),
            ("a compressed (RLE) BMP", lambda out: subprocess.run(
                [magick, photo, "-type", "Palette", "-compress", "RLE", "BMP3:" + out],
                check=True)),
            ("a 4-bit BMP", lambda out: subprocess.run(
                [magick, photo, "-colors", "16", "-type", "Palette", "-compress", "none",
                 "BMP3:" + out], check=True)),
        ]
    for what, make in kinds:
        source = os.path.join(work, "refused.bmp")
        make(source)
        run = subprocess.run([os.path.join(BUILD, "haldup-a"), "/1", "refused.bmp", "out.bmp"],
                             cwd=work, capture_output=True, text=True, errors="replace",
                             stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
        if DATA_ERROR not in run.stdout:
            fail(f"{what} is not refused with the data-error message: {run.stdout!r}")
        for check in checks:
            done = subprocess.run(check.replace("photo.bmp", "refused.bmp"), shell=True, cwd=work,
                                  env=shell_env(os.path.join(work, "bin")), capture_output=True,
                                  text=True)
            verdicts = done.stdout.splitlines()
            if done.returncode != 1 or len(verdicts) != 3 or \
                    not all(": refused, " in v for v in verdicts):
                fail(f"{what}: the check shows {done.stdout!r} {done.stderr!r}, status "
                     f"{done.returncode}")


def main():
    commands = all_lines(GROFF, SOURCE, EDITIONS, fail)  # command -> where it is shown
    for command in commands:
        if tool_of(command) is None and kind_of(command) != "setting":
            fail(f"no tool known for the line {command!r} ({', '.join(commands[command])})")
    # The fitting lines and the lines that bring a result back are run by
    # odd_sizes_test.py, haldup-fit's and haldup-unfit's by
    # fit_commands_test.py; this test runs the conversions and the check.
    commands = {c: where for c, where in commands.items() if kind_of(c) in ("conversion", "check")}
    checks = [c for c in commands if kind_of(c) == "check"]
    if not checks:
        fail("no line shows how to check a file")
    conversions = [c for c in commands if kind_of(c) == "conversion" and tool_of(c) is not None]
    for tool in ("pillow", "imagemagick", "netpbm"):
        if not any(tool_of(c) == tool for c in conversions):
            fail(f"no conversion line for {tool}")

    with tempfile.TemporaryDirectory() as work:
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        os.symlink(TOOLS["pillow"], os.path.join(bindir, "python3"))
        os.symlink(TOOLS["imagemagick"], os.path.join(bindir, "convert"))
        sources = make_sources(work)
        check_refused(work, sources, checks)
        ran = 0
        for command in conversions:
            tool = tool_of(command)
            if not available[tool]:
                print(f"skipped, {tool} is not installed: {command}")
                continue
            for name, path in sources.items():
                label = f"{command!r} on an image made by {name}"
                case = os.path.join(work, "case")
                shutil.rmtree(case, ignore_errors=True)
                os.mkdir(case)
                shutil.copy(path, os.path.join(case, "photo.png"))
                run = subprocess.run(command, shell=True, cwd=case, env=shell_env(bindir),
                                     capture_output=True, text=True, timeout=600)
                if run.returncode != 0:
                    fail(f"{label}: status {run.returncode}: {run.stderr}")
                    continue
                bmp = os.path.join(case, "photo.bmp")
                info = header(bmp) if os.path.exists(bmp) else None
                colours = Image.open(path).convert("RGB").getcolors(256)
                if tool == "imagemagick" and "Gray" not in command and colours \
                        and len(colours) <= 16:
                    # The pages say: ImageMagick's colour line gives a 1- or
                    # 4-bit file for 16 colours or fewer, which is refused.
                    if info is None or info["bits"] == 8:
                        fail(f"{label}: 16 colours or fewer, yet not the 1- or 4-bit file "
                             "the pages warn of")
                    continue
                if info is None:
                    fail(f"{label}: no BMP photo.bmp")
                    continue
                if (info["bits"], info["offset"], info["compression"], info["info"]) != (8, 1078, 0, 40):
                    fail(f"{label}: {info['bits']} bits, offset {info['offset']}, compression "
                         f"{info['compression']}, information header {info['info']}")
                    continue
                for check in checks:
                    done = subprocess.run(check, shell=True, cwd=case, env=shell_env(bindir),
                                          capture_output=True, text=True)
                    verdicts = done.stdout.splitlines()
                    if done.returncode != 0 or len(verdicts) != 3 or \
                            not all(v.endswith(": takes it") for v in verdicts):
                        fail(f"{label}: the check shows {done.stdout!r} {done.stderr!r}, "
                             f"status {done.returncode}")
                grey = any(word in command for word in ("convert('L')", "Gray", "ppmtopgm"))
                if grey and not grey_ramp(info["data"]):
                    fail(f"{label}: the palette is not the grey ramp 0 = black ... 255 = white")
                    continue
                check_editions(label, case, bmp, grey)
                ran += 1
        print(f"{ran} conversions run and checked, {len(commands)} distinct lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
