"""Takes images of odd sizes (498 x 333, 161 x 97, 1 x 1, made by Pillow,
ImageMagick and netpbm, colour and grey, and an animated GIF) through every line that the
README and the manual pages show under "Preparing an image" and through every
edition, and checks each run against a reference computed here with numpy
from the bytes of the BMP the run was given:

- a conversion line straight on an odd size: every run is refused with the
  data-error or the size message (the data-error message wherever the BMP's
  rows are padded), or its result opens in Pillow and equals the reference;
- a fitting line (cut or pad to the sizes the pages give, for /2 and *1), then
  a conversion line: the fitted image is the source cut or padded around its
  centre, every edition accepts the BMP, and its result opens in Pillow,
  equals the reference, and is a multiple of 4 wide;
- the lines that bring a result back, on those results and on results 6 and 3
  pixels wide (packed rows no other program reads): Pillow's keeps the
  colours, netpbm's the grey levels of a grey file;
- haldup(1)'s example from a PNG to a halved PNG, as shown, with each edition
  under the name haldup, on those sizes and on 68 x 46 (a multiple of 4 whose
  half is not): half.png is the grey image, padded with black to a width of
  a multiple of 8 and an even height, halved, and cut to half its size.
- the check line, on every BMP given to the editions, for each operation:
  what it says of each edition is what that edition does (takes the file and
  ends with its result, or refuses it with a message).

No run may end with status 0 and a result that is not the reference.

Usage: odd_sizes_test.py BUILD_DIR SOURCE_DIR GROFF
Exit status 0: all passed; 1: a failure; 77: a tool is missing (said why).
"""

import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

import built_editions
from shown_lines import all_lines, example_block, kind_of, tool_of
from shown_texts import MESSAGES

try:
    import numpy as np
    from PIL import Image
except ImportError as missing:
    print(f"skipped: {missing.name} is missing (tools/install-test-deps.sh installs "
          "python3-pil and python3-numpy)")
    sys.exit(77)

BUILD, SOURCE, GROFF = sys.argv[1:4]
EDITIONS = built_editions.programs(BUILD)
NEEDED = ["/usr/bin/convert", "/usr/bin/identify", "/usr/bin/pnmpad", "/usr/bin/pamcut",
          "/usr/bin/rawtopgm", "/usr/bin/pamflip", "/usr/bin/ppmpat"]
SIZES = [(498, 333), (161, 97), (1, 1)]
GIF_FRAMES = 40

failures = []
lock = threading.Lock()
counts = {"refused": 0, "checked": 0, "brought back": 0, "examples": 0, "check agrees": 0}
CHECKS = []  # the check lines, set by main


def fail(text):
    with lock:
        failures.append(text)
        print("FAIL: " + text, flush=True)


def count(what):
    with lock:
        counts[what] += 1


BINDIR = None  # python3 (the one with Pillow) and convert (ImageMagick's own), set by main


def env():
    e = dict(os.environ)
    e["PATH"] = BINDIR + ":/usr/bin:/bin"
    return e


def shell(command, case):
    return subprocess.run(["/bin/bash", "-c", command], cwd=case, env=env(), capture_output=True,
                          text=True, errors="replace", stdin=subprocess.DEVNULL, timeout=600)


# --- the BMP bytes, read here without Pillow ---------------------------------

def read_bmp(path):
    """(indices in file order, bottom row first; palette as RGB rows; bits) of
    an uncompressed BMP of 8 bits with 40-byte information header, or None."""
    data = open(path, "rb").read()
    if len(data) < 54 or data[:2] != b"BM":
        return None, None, None
    offset, info, w, h, _, bits, compression = struct.unpack_from("<IIiiHHI", data, 10)
    if bits != 8 or compression != 0 or info != 40 or w < 1 or h < 1:
        return None, None, bits
    stride = (w + 3) // 4 * 4  # other programs pad each row to 4 bytes
    rows = np.frombuffer(data, np.uint8, count=stride * h, offset=offset).reshape(h, stride)[:, :w]
    palette = np.frombuffer(data, np.uint8, count=1024, offset=54).reshape(256, 4)[:, 2::-1]
    return rows, palette, bits


def read_packed(path):
    """The tool's own result: packed rows from byte 1078."""
    data = open(path, "rb").read()
    w, h = struct.unpack_from("<ii", data, 18)
    rows = np.frombuffer(data, np.uint8, count=w * h, offset=1078).reshape(h, w)
    palette = np.frombuffer(data, np.uint8, count=1024, offset=54).reshape(256, 4)[:, 2::-1]
    return rows, palette


def reference(rows, op):
    """The expected indices after op, in file order."""
    out = rows.astype(np.uint16)
    if op.startswith("*"):
        for _ in range(int(op[1:])):
            out = out.repeat(2, axis=0).repeat(2, axis=1)
        return out.astype(np.uint8)
    for _ in range(int(op[1:])):
        out = (out[0::2, 0::2] + out[1::2, 0::2] + out[0::2, 1::2] + out[1::2, 1::2] + 2) // 4
    return out.astype(np.uint8)


def as_shown(indices, palette):
    """RGB pixels top row first, as a decoder shows them."""
    return palette[indices[::-1]]


# --- the runs ----------------------------------------------------------------

def run_edition(edition, op, case):
    for name in ("out.bmp", "out.tmp"):
        if os.path.exists(os.path.join(case, name)):
            os.remove(os.path.join(case, name))
    run = subprocess.run([os.path.join(BUILD, edition), op, "photo.bmp", "out.bmp"], cwd=case,
                         capture_output=True, text=True, errors="replace",
                         stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
    return run, run.stdout + run.stderr


def check_result(what, case, op, source_rows, palette, grey, back_lines):
    """The result out.bmp opens in Pillow and equals the reference; so does
    what each line that brings it back makes of it."""
    want = reference(source_rows, op)
    path = os.path.join(case, "out.bmp")
    try:
        with Image.open(path) as im:
            got = np.asarray(im.convert("RGB"))
    except Exception as error:  # noqa: BLE001 - any decoder failure is the finding
        fail(f"{what}: status 0, but Pillow cannot open the result: {error}")
        return
    if got.shape[:2] != want.shape or not np.array_equal(got, as_shown(want, palette)):
        fail(f"{what}: status 0, but the result ({got.shape[1]} x {got.shape[0]}) is not the "
             f"reference ({want.shape[1]} x {want.shape[0]}): sheared or wrong")
        return
    count("checked")
    bring_back(what, case, want, palette, grey, back_lines)


def bring_back(what, case, want, palette, grey, back_lines):
    shutil.copy(os.path.join(case, "out.bmp"), os.path.join(case, "half.bmp"))
    for line in back_lines:
        netpbm = tool_of(line) == "netpbm"
        if netpbm and not grey:
            continue  # it drops the palette: for grey files only
        out = os.path.join(case, "half.png")
        if os.path.exists(out):
            os.remove(out)
        run = shell(line, case)
        if run.returncode != 0 or not os.path.exists(out):
            fail(f"{what}, brought back by {line[:40]!r}...: status {run.returncode}: {run.stderr}")
            continue
        with Image.open(out) as im:
            if netpbm:
                got, expected = np.asarray(im.convert("L")), want[::-1]
            else:
                got, expected = np.asarray(im.convert("RGB")), as_shown(want, palette)
        if got.shape[:2] != want.shape or not np.array_equal(got, expected):
            fail(f"{what}, brought back by {line[:40]!r}...: not the reference")
        else:
            count("brought back")


def check_verdicts(case, op):
    """What the check lines say of photo.bmp for op: a list of {edition:
    takes it}, one per check line."""
    verdicts = []
    for check in CHECKS:
        run = shell(re.sub(r" [/*]\d photo\.bmp$", f" {op} photo.bmp", check), case)
        said = {}
        for line in run.stdout.splitlines():
            name, _, verdict = line.partition(f" {op} photo.bmp: ")
            said[name] = verdict == "takes it"
        if run.returncode != (0 if said and all(said.values()) else 1):
            said["status"] = run.returncode
        verdicts.append(said)
    return verdicts


def through_editions(what, case, ops, grey, back_lines, must_accept, data_error=False):
    bmp = os.path.join(case, "photo.bmp")
    rows, palette, bits = read_bmp(bmp) if os.path.exists(bmp) else (None, None, None)
    verdicts = {op: check_verdicts(case, op) for op in ops} if os.path.exists(bmp) else {}
    for edition in EDITIONS:
        for op in ops:
            label = f"{what}: {edition} {op}"
            run, shown = run_edition(edition, op, case)
            refused = any(message in shown for message in MESSAGES)
            if verdicts:
                for said in verdicts[op]:
                    if said.get(edition) != (not refused) or "status" in said:
                        fail(f"{label}: the check line says {said}, but the edition "
                             f"{'refuses' if refused else 'takes'} it")
                    else:
                        count("check agrees")
            if run.returncode != 0 or (not refused and shown.strip() and "100" not in shown):
                fail(f"{label}: status {run.returncode}, {shown!r}")
                continue
            if data_error and MESSAGES[0] not in shown:
                fail(f"{label}: rows padded to 4 bytes, yet not the data-error message: {shown!r}")
                continue
            if refused:
                count("refused")
                # A file the pages call refused (not 8 bits) may be; a fitted
                # 8-bit image must not be.
                if must_accept and bits == 8:
                    fail(f"{label}: the fitted image is refused: {shown.strip()!r}")
                continue
            if rows is None:
                fail(f"{label}: status 0 and no message on a file that is no 8-bit BMP")
                continue
            # The editions' results are checked alike; the lines that bring one
            # back (a Python or a pipeline each) run on edition A's, to keep
            # the time of the test down.
            check_result(label, case, op, rows, palette, grey,
                         back_lines if edition == "haldup-a" else [])


def is_grey(command):
    return any(word in command for word in ("convert('L')", "Gray", "ppmtopgm"))


def fitted_reference(photo, n, cut):
    """The first frame of photo, cut down or padded with black around its
    centre to multiples of a = 4 x 2^n and b = 2^n: the candidates for the
    two ways of rounding an odd margin."""
    with Image.open(photo) as im:
        im.seek(0)
        src = np.asarray(im.convert("RGB"))
    h, w = src.shape[:2]
    a, b = 4 << n, 1 << n
    if cut:
        fw, fh = w // a * a, h // b * b
    else:
        fw, fh = -(-w // a) * a, -(-h // b) * b
    if fw == 0 or fh == 0:
        return []
    candidates = []
    for dl in {abs(w - fw) // 2, (abs(w - fw) + 1) // 2}:
        for dt in {abs(h - fh) // 2, (abs(h - fh) + 1) // 2}:
            if cut:
                candidates.append(src[dt:dt + fh, dl:dl + fw])
            else:
                out = np.zeros((fh, fw, 3), np.uint8)
                out[dt:dt + h, dl:dl + w] = src
                candidates.append(out)
    return candidates


def straight(name, photo, work, conversions, back_lines):
    """Each conversion line on the odd size itself."""
    for index, conversion in enumerate(conversions):
        case = os.path.join(work, f"{name}-straight-{index}")
        os.mkdir(case)
        shutil.copy(photo, os.path.join(case, "photo.png"))
        run = shell(conversion, case)
        what = f"{name}, {conversion[:50]!r}..."
        if run.returncode != 0:
            fail(f"{what}: status {run.returncode}: {run.stderr}")
            continue
        frames = sorted(f for f in os.listdir(case) if re.fullmatch(r"photo-\d+\.bmp", f))
        if name.startswith("a GIF") and tool_of(conversion) == "imagemagick":
            # The pages: without [0], ImageMagick's colour line writes one BMP
            # per frame, its grey line one of all frames stacked.
            bmp = os.path.join(case, "photo.bmp")
            if is_grey(conversion):
                size = struct.unpack_from("<ii", open(bmp, "rb").read(), 18) \
                    if os.path.exists(bmp) else None
                if size != (161, 97 * GIF_FRAMES):
                    fail(f"{what}: not the one BMP of all frames stacked that the pages tell of: {size}")
            elif os.path.exists(bmp) or len(frames) != GIF_FRAMES:
                fail(f"{what}: not the one BMP per frame the pages tell of: {sorted(os.listdir(case))}")
            shutil.rmtree(case)
            continue
        bmp = os.path.join(case, "photo.bmp")
        _, _, bits = read_bmp(bmp)
        # What the tool writes, with rows padded to 4 bytes: the data-error
        # message, in every edition, whatever the operation.
        padded = bits == 8 and Image.open(photo).width % 4 != 0
        through_editions(what, case, ["/1", "*1"], is_grey(conversion), back_lines, False,
                         data_error=padded)
        shutil.rmtree(case)


def fitted(name, photo, work, setting, fitting, conversions, back_lines, n):
    """A fitting line for n halvings (n = 0: doubling), then each conversion."""
    op = f"/{n}" if n else "*1"
    for f_index, fit in enumerate(fitting):
        cut = "-extent $(($1 / a" in fit or ".crop(" in fit or "pamcut" in fit
        case = os.path.join(work, f"{name}-fit-{n}-{f_index}")
        os.mkdir(case)
        shutil.copy(photo, os.path.join(case, "photo.png"))
        line = re.sub(r"^n=\d+", f"n={n}", setting) + "\n" + fit
        what = f"{name}, n={n}, {fit[:60]!r}..."
        run = shell(line, case)
        candidates = fitted_reference(photo, n, cut)
        made = os.path.join(case, "photo-fit.png")
        if not candidates:
            # Cut narrower than a or lower than b: the pages say no fitted image
            # comes of it (the line fails, or a side stays as it was).
            fitted_size = None
            if run.returncode == 0 and os.path.exists(made) and os.path.getsize(made) > 0:
                with Image.open(made) as im:
                    fitted_size = im.size
            a, b = 4 << n, 1 << n
            if fitted_size is not None and fitted_size[0] % a == 0 and fitted_size[1] % b == 0:
                fail(f"{what}: cut below {a} x {b}, yet a fitted {fitted_size}")
            shutil.rmtree(case)
            continue
        if run.returncode != 0 or not os.path.exists(made):
            fail(f"{what}: status {run.returncode}: {run.stderr}")
            continue
        with Image.open(made) as im:
            frames = getattr(im, "n_frames", 1)
            got = np.asarray(im.convert("RGB"))
        if frames != 1 or not any(got.shape == c.shape and np.array_equal(got, c)
                                  for c in candidates):
            fail(f"{what}: photo-fit.png ({got.shape[1]} x {got.shape[0]}, {frames} frames) is not "
                 f"the first frame cut or padded around its centre to {candidates[0].shape[1]} x "
                 f"{candidates[0].shape[0]}")
            continue
        for c_index, conversion in enumerate(conversions):
            sub = os.path.join(case, f"c{c_index}")
            os.mkdir(sub)
            shutil.copy(made, os.path.join(sub, "photo-fit.png"))
            run = shell(conversion.replace("photo.png", "photo-fit.png"), sub)
            label = f"{what} then {conversion[:40]!r}..."
            if run.returncode != 0:
                fail(f"{label}: status {run.returncode}: {run.stderr}")
                continue
            through_editions(label, sub, [op], is_grey(conversion), back_lines, True)
            path = os.path.join(sub, "out.bmp")
            data = open(path, "rb").read() if os.path.exists(path) else b""
            if len(data) >= 22 and struct.unpack_from("<i", data, 18)[0] % 4:
                fail(f"{label}: a result that is not a multiple of 4 wide")
        shutil.rmtree(case)


def narrow_results(work, conversions, back_lines):
    """Results 6 and 3 pixels wide (packed rows, legitimately from the tool's
    own packed files) are brought back by the lines, equal to the reference."""
    pillow_grey = [c for c in conversions if tool_of(c) == "pillow" and is_grey(c)][0]
    case = os.path.join(work, "narrow")
    os.mkdir(case)
    im = Image.new("L", (12, 8))
    im.putdata([(x * 37 + y * 11) % 256 for y in range(8) for x in range(12)])
    im.save(os.path.join(case, "photo.png"))
    shell(pillow_grey, case)
    rows, palette, _ = read_bmp(os.path.join(case, "photo.bmp"))
    for edition in ("haldup-a", "haldup-b"):
        for op in ("/1", "/2"):
            run, shown = run_edition(edition, op, case)
            label = f"a 12 x 8 grey image, {edition} {op}"
            if run.returncode != 0 or any(m in shown for m in MESSAGES):
                fail(f"{label}: status {run.returncode}, {shown!r}")
                continue
            want = reference(rows, op)
            got, _ = read_packed(os.path.join(case, "out.bmp"))
            if not np.array_equal(got, want):
                fail(f"{label}: the packed rows are not the reference")
                continue
            bring_back(label, case, want, palette, True, back_lines)


EXAMPLE_PHRASE = "to a halved PNG"
EXAMPLE_SIZES = [(68, 46)] + SIZES


def png_to_png(work, block):
    """haldup(1)'s example from a PNG to a halved PNG, run as shown."""
    for w, h in EXAMPLE_SIZES:
        y, x = np.mgrid[0:h, 0:w]
        colour = np.stack([(x * 7) % 256, (y * 3) % 256, ((x + y) * 5) % 256], -1).astype(np.uint8)
        photo = Image.fromarray(colour, "RGB")
        grey = np.zeros((-(-h // 2) * 2, -(-w // 8) * 8), np.uint16)
        grey[:h, :w] = np.asarray(photo.convert("L"))
        half = (grey[0::2, 0::2] + grey[1::2, 0::2] + grey[0::2, 1::2] + grey[1::2, 1::2] + 2) // 4
        want = half[:(h + 1) // 2, :(w + 1) // 2]
        for edition in EDITIONS:
            case = os.path.join(work, f"example-{w}x{h}-{edition}")
            os.makedirs(os.path.join(case, "bin"))
            os.symlink(os.path.abspath(os.path.join(BUILD, edition)), os.path.join(case, "bin", "haldup"))
            photo.save(os.path.join(case, "photo.png"))
            e = env()
            e["PATH"] = os.path.join(case, "bin") + ":" + e["PATH"]
            run = subprocess.run(["/bin/bash", "-e", "-c", block], cwd=case, env=e,
                                 capture_output=True, text=True, errors="replace",
                                 stdin=subprocess.DEVNULL, start_new_session=True, timeout=600)
            what = f"haldup(1)'s example {EXAMPLE_PHRASE!r}, {w} x {h}, {edition} as haldup"
            out = os.path.join(case, "half.png")
            if run.returncode != 0 or not os.path.exists(out):
                last = (run.stderr.strip().splitlines() or [""])[-1]
                fail(f"{what}: status {run.returncode}: {last}")
                continue
            with Image.open(out) as im:
                got = np.asarray(im.convert("L"))
            if got.shape != want.shape or not np.array_equal(got, want):
                fail(f"{what}: half.png ({got.shape[1]} x {got.shape[0]}) is not the grey image "
                     f"padded, halved and cut to {want.shape[1]} x {want.shape[0]}")
            else:
                count("examples")
            shutil.rmtree(case)


def make_sources(work):
    """name -> path: a colour image of each odd size by each tool, a grey one
    of 161 x 97 by each, and a GIF whose frames differ."""
    sources = {}
    for w, h in SIZES:
        y, x = np.mgrid[0:h, 0:w]
        colour = np.stack([(x * 3) % 256, (y * 5) % 256, ((x ^ y) * 7) % 256], -1).astype(np.uint8)
        path = os.path.join(work, f"pillow-{w}x{h}.png")
        Image.fromarray(colour, "RGB").save(path)
        sources[f"Pillow {w} x {h}"] = path
        path = os.path.join(work, f"magick-{w}x{h}.png")
        subprocess.run(["/usr/bin/convert", "-size", f"{w}x{h}", "gradient:red-blue", "-swirl", "90",
                        path], check=True)
        sources[f"ImageMagick {w} x {h}"] = path
        path = os.path.join(work, f"netpbm-{w}x{h}.png")
        subprocess.run(f"ppmpat -gingham3 -color=red,green,blue {w} {h} | pnmtopng >{path}",
                       shell=True, check=True, stderr=subprocess.DEVNULL)
        sources[f"netpbm {w} x {h}"] = path
        if (w, h) == (161, 97):
            # Grey images too, from each tool.
            grey = ((x * 3 + y * 5) % 256).astype(np.uint8)
            path = os.path.join(work, f"pillow-grey-{w}x{h}.png")
            Image.fromarray(grey, "L").save(path)
            sources[f"Pillow grey {w} x {h}"] = path
            path = os.path.join(work, f"magick-grey-{w}x{h}.png")
            subprocess.run(["/usr/bin/convert", "-size", f"{w}x{h}", "gradient:black-white",
                            "-swirl", "90", "-colorspace", "Gray", path], check=True)
            sources[f"ImageMagick grey {w} x {h}"] = path
            path = os.path.join(work, f"netpbm-grey-{w}x{h}.png")
            subprocess.run(f"pgmramp -ellipse {w} {h} | pnmtopng >{path}", shell=True, check=True,
                           stderr=subprocess.DEVNULL)
            sources[f"netpbm grey {w} x {h}"] = path
    frames = [Image.fromarray(((np.mgrid[0:97, 0:161][1] * (k + 1)) % 256).astype(np.uint8), "L")
              for k in range(GIF_FRAMES)]
    path = os.path.join(work, "animation.gif")
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=40, loop=0)
    sources[f"a GIF of {GIF_FRAMES} frames, 161 x 97"] = path
    return sources


def main():
    missing = [tool for tool in NEEDED if not os.access(tool, os.X_OK)]
    if missing:
        print(f"skipped: {', '.join(missing)} missing (tools/install-test-deps.sh installs "
              "imagemagick and netpbm)")
        return 77
    commands = all_lines(GROFF, SOURCE, EDITIONS, fail)
    by_kind = {}
    for command in commands:
        by_kind.setdefault(kind_of(command), []).append(command)
    settings = by_kind.get("setting", [])
    fitting, back = by_kind.get("fitting", []), by_kind.get("back", [])
    conversions = by_kind.get("conversion", [])
    CHECKS.extend(by_kind.get("check", []))
    if not CHECKS:
        fail("the pages show no check line")
    if len(settings) != 1:
        fail(f"the pages give {len(settings)} different settings of n, a and b: {settings}")
        return 1
    for tool in ("pillow", "imagemagick", "netpbm"):
        if not any(tool_of(c) == tool for c in fitting):
            fail(f"no fitting line for {tool}")
    for tool in ("pillow", "netpbm"):
        if not any(tool_of(c) == tool for c in back):
            fail(f"no line that brings a result back with {tool}")

    example = example_block(GROFF, SOURCE, "haldup", EXAMPLE_PHRASE)
    if example is None or "haldup /1" not in example:
        fail(f"haldup.1 shows no example {EXAMPLE_PHRASE!r} under EXAMPLES")

    global BINDIR
    with tempfile.TemporaryDirectory() as work:
        BINDIR = os.path.join(work, "bin")
        os.mkdir(BINDIR)
        os.symlink(sys.executable, os.path.join(BINDIR, "python3"))
        os.symlink("/usr/bin/convert", os.path.join(BINDIR, "convert"))
        cases = os.path.join(work, "cases")
        os.mkdir(cases)
        sources = make_sources(work)
        tasks = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            for index, (name, path) in enumerate(sources.items()):
                tasks.append(pool.submit(straight, name, path, cases, conversions, back))
                for n in (2, 0):
                    tasks.append(pool.submit(fitted, name, path, cases, settings[0], fitting,
                                             conversions, back, n))
            tasks.append(pool.submit(narrow_results, cases, conversions, back))
            if example is not None:
                tasks.append(pool.submit(png_to_png, cases, example))
            for task in concurrent.futures.as_completed(tasks):
                try:
                    task.result()
                except subprocess.TimeoutExpired as late:
                    fail(f"no end after {late.timeout} s: {late.cmd}")
    print(f"{counts['checked']} results equal to the reference, {counts['refused']} runs refused "
          f"with a message, {counts['brought back']} results brought back, "
          f"{counts['examples']} runs of the PNG to PNG example, the check line agreeing with "
          f"the edition {counts['check agrees']} times; "
          f"{len(sources)} sources, {len(conversions)} conversion lines, {len(fitting)} fitting lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
