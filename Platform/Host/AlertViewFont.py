#!/usr/bin/python3
"""Writes the alert view's font: the printable ASCII characters of DejaVu Sans (the Debian package
fonts-dejavu-core) at a fixed pixel size, each as a cell of one line's height and its advance's
width holding the glyph's coverage (0-255), as a C++ header.
  AlertViewFont.py OUTPUT.h
"""
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 14
FIRST, LAST = 32, 126


def main(output):
    font = ImageFont.truetype(FONT_FILE, SIZE, layout_engine=ImageFont.Layout.BASIC)
    ascent, descent = font.getmetrics()
    height = ascent + descent
    cells, coverage = [], []
    for code in range(FIRST, LAST + 1):
        width = max(1, round(font.getlength(chr(code))))
        image = Image.new("L", (width, height), 0)
        ImageDraw.Draw(image).text((0, 0), chr(code), font=font, fill=255)
        cells.append((width, len(coverage)))
        coverage += list(image.getdata())
    with open(output, "w", encoding="ascii") as out:
        out.write("// Written by Platform/Host/AlertViewFont.py from DejaVu Sans at %d px: do not edit.\n" % SIZE)
        out.write("#pragma once\n#include <cstdint>\n\nnamespace Host::AlertFont\n{\n")
        out.write("constexpr int kFirst = %d, kLast = %d, kLineHeight = %d;\n" % (FIRST, LAST, height))
        out.write("// Each character's cell: its width (the advance) and where its coverage starts, row by row.\n")
        out.write("constexpr struct { uint8_t width; uint32_t offset; } kCells[] = {\n")
        out.write(",\n".join("    {%d, %d}" % cell for cell in cells) + "};\n")
        out.write("constexpr uint8_t kCoverage[] = {\n")
        for start in range(0, len(coverage), 24):
            out.write("    " + ", ".join(str(value) for value in coverage[start:start + 24]) + ",\n")
        out.write("};\n}\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
