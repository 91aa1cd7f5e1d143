"""Runs the script recipes that the README and each edition's manual page give
(how a script tells success from failure, and the batch loops) as the pages
show them, and checks that each tells a done job from every kind of failed
one: a size message in a later pass, a refused header, a missing source, a
source cut short inside its rows, a read-only file under the temp name (the
result of pass 1 then stays under the target name); and that the loop and the parallel line each halve every good
image of a folder and name each bad one (rows padded by another program, an
odd size, a name whose file is missing) and nothing else.

Usage: recipes_test.py BUILD_DIR SOURCE_DIR GROFF
Exit status 0: all passed; 1: a failure.
"""

import os
import re
import stat
import struct
import subprocess
import sys
import tempfile

import built_editions
from shown_lines import blocks_after

BUILD, SOURCE, GROFF = sys.argv[1:4]
EDITIONS = built_editions.programs(BUILD)
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def bmp(width, height):
    """An 8-bit BMP with a grey palette and packed rows of value 7."""
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    return header + palette + bytes([7]) * (width * height)


def page_examples(edition):
    rendered = subprocess.run(
        [GROFF, "-t", "-man", "-Tascii", "-P-cbou", os.path.join(BUILD, "man", edition + ".1")],
        capture_output=True, text=True, check=True).stdout
    match = re.search(r"^EXAMPLES\n(.*?)(?=^[A-Z])", rendered, re.M | re.S)
    if not match:
        fail(f"{edition}.1 has no section EXAMPLES")
        return None, []
    lines = match.group(1).splitlines()
    recipe = blocks_after(lines, "Checking the result in a script")
    batch = blocks_after(lines, "A batch loop")
    parallel = blocks_after(lines, "The same in parallel with")
    if recipe is None:
        fail(f"{edition}.1: no recipe after \"Checking the result in a script\"")
    if batch is None:
        fail(f"{edition}.1: no batch loop after \"A batch loop\"")
    if parallel is None:
        fail(f"{edition}.1: no parallel line after \"The same in parallel with\"")
    return recipe, [batch, parallel]


def readme_scripts():
    """The README's recipe lines, one per edition, and its two batch blocks
    (the loop, the parallel line)."""
    text = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    match = re.search(r"^## Scripts and batches\n(.*?)(?=^## )", text, re.M | re.S)
    if not match:
        fail("README.md has no section \"## Scripts and batches\"")
        return {}, []
    blocks = re.findall(r"^```sh\n(.*?)^```", match.group(1), re.M | re.S)
    if len(blocks) != 3:
        fail("README.md: Scripts and batches wants a block of recipes, a loop and a parallel line")
        return {}, []
    recipes = {}
    for line in blocks[0].splitlines():
        for edition in EDITIONS:
            if re.search(rf"\b{edition}\b", line):
                recipes[edition] = line
    for edition in EDITIONS:
        if edition not in recipes:
            fail(f"README.md gives no recipe for {edition}")
    return recipes, blocks[1:]


def env():
    e = dict(os.environ)
    e["PATH"] = BUILD + ":/usr/bin:/bin"
    return e


def run(script, cwd):
    return subprocess.run(["/bin/sh", "-c", script], cwd=cwd, env=env(), capture_output=True,
                          text=True, errors="replace", stdin=subprocess.DEVNULL, timeout=600,
                          start_new_session=True)


# Situations for a recipe that runs `/2 in.bmp out.bmp`, and whether the job
# is done in each.
CASES = [
    ("a good image", True),
    ("a size message in pass 2", False),
    ("a refused header", False),
    ("a missing source", False),
    ("a source cut short", False),
    ("a read-only file under the temp name", False),
    ("an old target and a refused header", False),
]


def prepare(case, work):
    if case == "a good image":
        open(os.path.join(work, "in.bmp"), "wb").write(bmp(16, 8))
    elif case == "a size message in pass 2":
        open(os.path.join(work, "in.bmp"), "wb").write(bmp(16, 6))
    elif case == "a source cut short":
        open(os.path.join(work, "in.bmp"), "wb").write(bmp(16, 8)[:1078 + 16 * 5 + 3])
    elif case == "a refused header":
        open(os.path.join(work, "in.bmp"), "wb").write(b"BM" + bytes(2000))
    elif case == "a read-only file under the temp name":
        open(os.path.join(work, "in.bmp"), "wb").write(bmp(16, 8))
        path = os.path.join(work, "out.tmp")
        open(path, "wb").write(b"kept")
        os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    elif case == "an old target and a refused header":
        open(os.path.join(work, "in.bmp"), "wb").write(b"BM" + bytes(2000))
        open(os.path.join(work, "out.bmp"), "wb").write(bmp(4, 2))


def check_recipe(where, edition, recipe):
    for case, done in CASES:
        with tempfile.TemporaryDirectory() as work:
            prepare(case, work)
            result = run(recipe, work)
            said = result.returncode == 0
            if said != done:
                fail(f"{where}, {edition}: with {case} the recipe says "
                     f"{'done' if said else 'failed'} (status {result.returncode})")
            elif done:
                data = open(os.path.join(work, "out.bmp"), "rb").read()
                if struct.unpack_from("<ii", data, 18) != (4, 2):
                    fail(f"{where}, {edition}: the recipe said done, but out.bmp is not 4 x 2")


def padded(width, height):
    """A BMP as other programs write it: each row padded to 4 bytes."""
    row = (width + 3) // 4 * 4
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + row * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, 0, 0, 0, 256, 256)
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    return header + palette + bytes([7]) * (row * height)


GOOD = ("a.bmp", "b b.bmp")
BAD = ("padded.bmp", "odd.bmp", "missing.bmp")


def check_batch(where, edition, batch):
    """A folder of two good images, one with padded rows, one of an odd size
    and a name whose file is missing (a dangling link): the good ones are
    halved, and the three bad ones, no other, are named."""
    with tempfile.TemporaryDirectory() as work:
        # Only edition A takes a source name with a blank (B splits the line at
        # every blank; C's source ends at the first one).
        good = GOOD if edition == "haldup-a" else ("a.bmp", "b.bmp")
        for name in good:
            open(os.path.join(work, name), "wb").write(bmp(16, 8))
        open(os.path.join(work, "padded.bmp"), "wb").write(padded(6, 4))
        open(os.path.join(work, "odd.bmp"), "wb").write(bmp(15, 9))
        os.symlink("gone.bmp", os.path.join(work, "missing.bmp"))
        if not batch.lstrip().startswith("mkdir"):
            batch = "mkdir -p half\n" + batch
        result = run(batch, work)
        for name in good:
            path = os.path.join(work, "half", name)
            if not os.path.exists(path) or struct.unpack_from("<ii", open(path, "rb").read(), 18) \
                    != (8, 4):
                fail(f"{where}, {edition}: the batch left no 8 x 4 half/{name}")
        # Parallel runs share standard error, and a program's message may end
        # without a line end: the names are looked for anywhere in it.
        named = sorted(name for name in good + BAD if f"{name}: not halved" in result.stderr)
        if named != sorted(BAD):
            fail(f"{where}, {edition}: the batch names {named}, not {sorted(BAD)}: {result.stderr!r}")
        left = [n for n in os.listdir(os.path.join(work, "half")) if n.endswith(".tmp")] \
            if os.path.isdir(os.path.join(work, "half")) else []
        if left:
            fail(f"{where}, {edition}: the batch left temp files {left}")


def main():
    checked = 0
    for edition in EDITIONS:
        recipe, batches = page_examples(edition)
        if recipe:
            check_recipe(f"{edition}.1", edition, recipe)
            checked += 1
        for batch in batches or []:
            if batch:
                check_batch(f"{edition}.1", edition, batch)
                checked += 1
    recipes, batches = readme_scripts()
    for edition, recipe in recipes.items():
        check_recipe("README.md", edition, recipe)
        checked += 1
    for batch in batches:
        check_batch("README.md", re.search(r"haldup-[abc]", batch).group(0), batch)
        checked += 1
    print(f"{checked} recipes and loops run and checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
