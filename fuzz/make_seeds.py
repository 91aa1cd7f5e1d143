#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into corpus/<target>/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def info_header(width, height, bit_count=8, off_bits=1078):
    """The first 54 bytes of an image file's header block."""
    size_image = (width * height) & 0xFFFFFFFF
    return (b"BM" + struct.pack("<IHHI", (size_image + off_bits) & 0xFFFFFFFF, 0, 0, off_bits) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0, size_image, 2835, 2835, 256, 0))


def palette():
    return bytes(b for i in range(256) for b in (i, i, i, 0))


def pixels(width, height):
    return bytes((x * 7 + y * 31) & 0xFF for y in range(max(height, 0)) for x in range(max(width, 0)))


def pass_input(selector, width, height, rows=None):
    rows = height if rows is None else rows
    return bytes([selector]) + info_header(width, height) + pixels(width, rows)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    write("fuzz_header", "halving_640x480", struct.pack("<ii", 320, 240) + info_header(640, 480) + palette())
    write("fuzz_header", "wrapping_size", struct.pack("<ii", 65536, 65536) + info_header(2, 2) + palette())
    write("fuzz_header", "refused_bit_count", struct.pack("<ii", 2, 2) + info_header(4, 4, bit_count=24))

    write("fuzz_command_line_a", "halving", b"/2\0in.bmp\0out.bmp")
    write("fuzz_command_line_a", "doubling_dots", b"*9\0a.b.c\0dir.v/x.y.bmp")
    write("fuzz_command_line_a", "four_arguments", b"/1\0a\0b\0c")

    # Selector: bit 0 doubling, (bits 1 up) % 3 + 1 passes.
    for target in ("fuzz_pass_a", "fuzz_pass_b", "fuzz_pass_c"):
        write(target, "halving_16x4", pass_input(0, 16, 4))
        write(target, "doubling_3_passes", pass_input(1 + 4, 4, 2))
        write(target, "message_in_pass_2", pass_input(2, 24, 4))
        write(target, "short_pixel_data", pass_input(0, 16, 8, rows=3))
        write(target, "negative_height", pass_input(1, 8, -4, rows=0))
        write(target, "shorter_than_header", bytes([0]) + info_header(8, 2)[:40])
        # The 16-bit row limits of the editions (a halving's source of 32768
        # rows, a doubling's of 32767, each one row past it too), over a few
        # rows of pixels.
        for rows, selector in ((32767, 1), (32768, 1), (32768, 0), (32770, 0)):
            write(target, f"rows_{rows}_{'doubling' if selector else 'halving'}", pass_input(selector, 2, rows, rows=2))
        # The widest halving that fits edition C's string space, and a step past it
        # (the header block and a few pixels: the fuzzers take inputs of 4 KiB).
        for width in (26112, 26120):
            write(target, f"halving_{width}_wide", pass_input(0, width, 2, rows=0) + bytes(64))

    write("fuzz_command_line_b", "halving", b"/2\0in.bmp\0out.bmp")
    write("fuzz_command_line_b", "tabs_and_quotes", b"\t*3 \"a b\".bmp\0out.bmp  ")
    write("fuzz_command_line_b", "long_name", b"/1\0" + b"n" * 90 + b".bmp\0out")

    write("fuzz_command_line_c", "halving", b"/2 in.bmp out.bmp")
    write("fuzz_command_line_c", "target_with_blanks", b"  *1 a.bmp b.bmp extra ")
    write("fuzz_command_line_c", "two_blanks", b"/2  a.bmp b.bmp")

    write("fuzz_number_parse_c", "integer", b"12")
    write("fuzz_number_parse_c", "exponent", b" \t\n-1.5D+3x")
    write("fuzz_number_parse_c", "huge", b"9" * 60 + b"E999")

    write("fuzz_strings_c", "search", b"\x01\x01pic.bmp\0.")
    write("fuzz_strings_c", "overwrite", b"\x03\x02abcdef\0XY")
    write("fuzz_strings_c", "pack", b"\x07\xffABCD\0")


if __name__ == "__main__":
    main()
