"""The command lines that the README and the manual pages show under
"Preparing an image", as a reader copies them, sorted by what each does; and
the blocks of example lines that a page shows after a paragraph."""

import os
import re
import subprocess

def readme_lines(source):
    """The commands in the README's code blocks under "## Preparing an image"
    (its sub-sections included); None when the section is missing."""
    text = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    match = re.search(r"^## Preparing an image\n(.*?)(?=^## )", text, re.M | re.S)
    if not match:
        return None
    lines = []
    for block in re.findall(r"^```sh\n(.*?)^```", match.group(1), re.M | re.S):
        lines += [line for line in block.splitlines() if line.strip()]
    return lines


def page_lines(groff, source, page):
    """The commands, shown after "$ ", in a page's PREPARING AN IMAGE section,
    as a reader sees them (rendered in plain text); None when it is missing."""
    rendered = subprocess.run(
        [groff, "-t", "-man", "-Tascii", "-P-cbou", os.path.join(source, "man", page + ".1")],
        capture_output=True, text=True, check=True).stdout
    match = re.search(r"^PREPARING AN IMAGE\n(.*?)(?=^[A-Z])", rendered, re.M | re.S)
    if not match:
        return None
    return [line.strip()[2:] for line in match.group(1).splitlines()
            if line.strip().startswith("$ ")]


def kind_of(command):
    """'setting' (the n, a and b of the fitting lines), 'command' (runs
    haldup-fit and haldup-unfit), 'fitting' (makes photo-fit.png), 'back'
    (makes half.png of a result), 'check' (tells whether each edition takes
    photo.bmp), or 'conversion' (makes photo.bmp)."""
    if re.match(r"n=\d", command):
        return "setting"
    if "haldup-fit" in command or "haldup-unfit" in command:
        return "command"
    if "takes it" in command:
        return "check"
    if "photo-fit.png" in command:
        return "fitting"
    if "half.png" in command:
        return "back"
    return "conversion"


def tool_of(command):
    """The tool a line runs: haldup (haldup-fit, haldup-unfit), python (the
    check, Python's standard library), pillow, imagemagick, netpbm, or None."""
    if kind_of(command) == "command":
        return "haldup"
    if kind_of(command) == "check":
        return "python"
    if "PIL" in command:
        return "pillow"
    if "convert " in command or "identify" in command:
        return "imagemagick"
    if any(word in command for word in ("anytopnm", "pgmramp", "rawtopgm", "pnmtopng")):
        return "netpbm"
    return None


def all_lines(groff, source, editions, fail):
    """Every line shown in the README and the pages of haldup and of the
    editions (their programs), mapped to where it is shown; each missing
    section or empty one is reported through fail."""
    commands = {}
    lines = readme_lines(source)
    if lines is None:
        fail("README.md has no section \"## Preparing an image\"")
    for line in lines or []:
        commands.setdefault(line, []).append("README.md")
    for page in ["haldup"] + editions:
        lines = page_lines(groff, source, page)
        if not lines:
            fail(f"{page}.1 shows no command under PREPARING AN IMAGE")
        for line in lines or []:
            commands.setdefault(line, []).append(page + ".1")
    return commands


def blocks_after(lines, phrase):
    """The first block of example lines (indented deeper than the text) after
    the paragraph that holds `phrase`."""
    text = "\n".join(lines)
    # The rendered text may break and stretch the phrase anywhere.
    found = re.search(r"\s+".join(map(re.escape, phrase.split())), text)
    if not found:
        return None
    rest = text[found.start():].splitlines()
    block, started = [], False
    for line in rest[1:]:
        deep = line.startswith(" " * 11) and line.strip()
        if deep:
            started = True
            block.append(line[11:])
        elif started and line.strip():
            break
    return "\n".join(block) if block else None


def example_block(groff, source, page, phrase):
    """The block of example lines that a page's EXAMPLES section shows after
    the paragraph holding `phrase`, as a reader sees it; None when missing."""
    rendered = subprocess.run(
        [groff, "-t", "-man", "-Tascii", "-P-cbou", os.path.join(source, "man", page + ".1")],
        capture_output=True, text=True, check=True).stdout
    match = re.search(r"^EXAMPLES\n(.*?)(?=^[A-Z])", rendered, re.M | re.S)
    return blocks_after(match.group(1).splitlines(), phrase) if match else None
