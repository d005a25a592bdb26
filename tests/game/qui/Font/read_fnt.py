#!/usr/bin/env python3
"""Reads a bitmap-font description in the text form of the BMFont format, by its key names (a tag
word, then key=value pairs, values quoted when they hold spaces), and writes what it defines as a table
of lines of numbers: "common" with the metrics, "glyph" with a character code and its seven values,
"kerning" with the first and second code and the amount. The managed font tests hold the kit's
reader against this one.
  read_fnt.py <description> <table out>
"""
import shlex
import sys

GLYPH_KEYS = ("x", "y", "width", "height", "xoffset", "yoffset", "xadvance")


def records(text):
    for line in text.splitlines():
        words = shlex.split(line)
        if not words:
            continue
        fields = {}
        for word in words[1:]:
            key, _, value = word.partition("=")
            fields[key] = value
        yield words[0], fields


def read(text):
    font = {"common": {}, "pages": {}, "glyphs": {}, "kernings": []}
    for tag, fields in records(text):
        if tag == "common":
            font["common"] = {key: int(fields[key]) for key in ("lineHeight", "base", "scaleW", "scaleH", "pages")}
        elif tag == "page":
            font["pages"][int(fields["id"])] = fields["file"]
        elif tag == "char":
            font["glyphs"][int(fields["id"])] = {key: int(fields[key]) for key in GLYPH_KEYS}
        elif tag == "kerning":
            font["kernings"].append([int(fields["first"]), int(fields["second"]), int(fields["amount"])])
    return font


def main(description, out):
    with open(description, encoding="utf-8") as source:
        font = read(source.read())
    common = font["common"]
    lines = ["common %d %d %d %d %d" % tuple(common[key] for key in ("lineHeight", "base", "scaleW", "scaleH", "pages"))]
    for code, glyph in sorted(font["glyphs"].items()):
        lines.append("glyph %d %s" % (code, " ".join(str(glyph[key]) for key in GLYPH_KEYS)))
    for first, second, amount in font["kernings"]:
        lines.append("kerning %d %d %d" % (first, second, amount))
    with open(out, "w", encoding="utf-8") as target:
        target.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
