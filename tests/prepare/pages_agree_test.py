"""The four manual pages tell the same editions: read from the pages' roff
source, in the POSIX form, the Windows form and the DOS form
(cmake/man-for-host.awk),

- the tables that set the editions side by side (haldup(1) EDITIONS, each
  edition's NOTES, Editions) give each row they share the same cells;
- each edition's own Limits table gives the bounds and the halving width rule
  that those tables give for it;
- each edition's EXIT STATUS names the statuses those tables list for it, no
  more and no fewer, and says of Ctrl-C what they say.

Usage: pages_agree_test.py SOURCE_DIR BUILD_DIR (the editions are the build's)
Exit status 0: the pages agree; 1: they do not (each disagreement is named).
"""

import os
import re
import subprocess
import sys

import built_editions

SOURCE = sys.argv[1]
EDITIONS = built_editions.programs(sys.argv[2])
PAGES = ["haldup"] + EDITIONS
# Rows that every editions table must have: what a user compares first.
SHARED_ROWS = ["widest halving", "widest doubling", "exit statuses", "Ctrl-C"]
# A row of the editions tables and the cell of an edition's Limits table that
# gives the same bound: (row, Limits row, Limits column).
BOUNDS = [
    ("widest halving", "width", 0),
    ("tallest halving", "height", 0),
    ("widest doubling", "width", 1),
    ("tallest doubling", "height", 1),
]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def forms(page):
    """The page's text in each host's form: {"POSIX": text, "Windows": text, "DOS": text}."""
    path = os.path.join(SOURCE, "man", page + ".1")

    def form(host):
        return subprocess.run(["awk", "-v", "host=" + host, "-f", os.path.join(SOURCE, "cmake", "man-for-host.awk"),
                               path], capture_output=True, text=True, check=True).stdout
    return {"POSIX": open(path, encoding="utf-8").read(), "Windows": form("windows"), "DOS": form("dos")}


def plain(cell):
    return cell.replace("\\-", "-").strip()


def tables(text):
    """Every tbl table of the text as a list of rows (lists of cells); a row
    whose first cell is empty below the head row continues the row above."""
    found = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i] != ".TS":
            i += 1
            continue
        i += 1
        while not lines[i].rstrip().endswith("."):  # options and the format lines
            i += 1
        i += 1
        rows = []
        while lines[i] != ".TE":
            line = lines[i]
            i += 1
            if line.startswith("."):  # a comment or a request, such as a host mark
                continue
            cells = [plain(c) for c in line.split("\t")]
            if rows and cells[0] == "":
                cells += [""] * (len(rows[-1]) - len(cells))
                rows[-1] = [f"{a} {b}".strip() for a, b in zip(rows[-1], cells)]
            else:
                rows.append(cells)
        found.append(rows)
    return found


def table_with_head(text, head):
    """The table whose head row (its first cell empty) is `head`, as
    {row label: cells after the label}; None when there is none."""
    for rows in tables(text):
        if rows and rows[0][1:] == head:
            return {row[0]: row[1:] for row in rows[1:]}
    return None


def section(text, name):
    """A section's lines, without comments (the host marks among them)."""
    match = re.search(rf"^\.SH {re.escape(name)}\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
    lines = match.group(1).splitlines() if match else []
    return "".join(line + "\n" for line in lines if not line.startswith('.\\"'))


def paragraphs(text):
    """The paragraphs of a section: (tag of a .TP, body text without requests)."""
    found = []
    for block in re.split(r"^\.(?:PP|IP|TP)\b.*\n", text, flags=re.M):
        words = [re.sub(r"^\.(?:B|I|BR|IR|RB)\s+", "", line) for line in block.splitlines()]
        found.append(" ".join(words))
    tags = re.findall(r"^\.TP\n(?:\.[BI] )?(.*)\n", text, re.M)
    return found, [plain(tag) for tag in tags]


def bound(cell):
    """The upper bound a Limits cell gives ("4096", "about 26112"), or None."""
    match = re.search(r"(?:at most|up to) ((?:about )?\d+)", cell)
    return match.group(1) if match else None


def agree_across(form, pages):
    """The editions tables of all pages, merged: {row: cells}; each row that
    two tables give differently is a failure."""
    merged, where = {}, {}
    for page, text in pages.items():
        table = table_with_head(text, EDITIONS)
        if table is None:
            fail(f"{form} {page}(1): no table with the columns {', '.join(EDITIONS)}")
            continue
        for row in SHARED_ROWS:
            if row not in table:
                fail(f"{form} {page}(1): the editions table has no row '{row}'")
        for row, cells in table.items():
            if row in merged and merged[row] != cells:
                fail(f"{form}: the row '{row}' reads {' | '.join(cells)} in {page}(1) but "
                     f"{' | '.join(merged[row])} in {where[row]}(1)")
            merged.setdefault(row, cells)
            where.setdefault(row, page)
    return merged


def limits_agree(form, edition, text, merged):
    column = EDITIONS.index(edition)
    limits = table_with_head(text, ["halving", "doubling"])
    if limits is None:
        fail(f"{form} {edition}(1): no Limits table (columns halving, doubling)")
        return
    for row, limit_row, limit_column in BOUNDS:
        if row not in merged:
            continue
        cell = limits.get(limit_row, ["", ""])[limit_column]
        if bound(cell) != merged[row][column]:
            fail(f"{form} {edition}(1): its Limits table gives the {limit_row} of "
                 f"{('halving', 'doubling')[limit_column]} as '{cell}', the editions tables "
                 f"{row} {merged[row][column]}")
    rule = merged.get("halving width", [None] * 3)[column]
    if rule is not None and rule not in limits.get("width", [""])[0]:
        fail(f"{form} {edition}(1): its Limits table gives the halving width as "
             f"'{limits.get('width', [''])[0]}', the editions tables '{rule}'")


def statuses_agree(form, edition, text, merged):
    column = EDITIONS.index(edition)
    bodies, tags = paragraphs(section(text, "EXIT STATUS"))
    listed = merged["exit statuses"][column].split(", ")
    if sorted(tags) != sorted(listed):
        fail(f"{form} {edition}(1): EXIT STATUS names {', '.join(tags)}, the editions tables "
             f"{', '.join(listed)}")
    said = merged["Ctrl-C"][column]
    told = [body for body in bodies if "Ctrl-C" in body]
    needed = re.findall(r"0x[0-9A-F]+|\d+|signal", said)
    if not told or not any(all(word in body for word in needed) for body in told):
        fail(f"{form} {edition}(1): EXIT STATUS does not say of Ctrl-C what the editions "
             f"tables say, '{said}': {told}")


def main():
    texts = {page: forms(page) for page in PAGES}
    for form in ("POSIX", "Windows", "DOS"):
        pages = {page: texts[page][form] for page in PAGES}
        merged = agree_across(form, pages)
        for edition in EDITIONS:
            limits_agree(form, edition, pages[edition], merged)
            if "exit statuses" in merged and "Ctrl-C" in merged:
                statuses_agree(form, edition, pages[edition], merged)
    print(f"{len(PAGES)} pages in 3 forms compared: "
          + ("they agree" if not failures else f"{len(failures)} disagreements"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
