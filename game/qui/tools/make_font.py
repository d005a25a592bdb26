#!/usr/bin/env python3
"""Makes the kit's bitmap font: the printable ASCII characters of DejaVu Sans (fonts-dejavu-core)
rasterised white on a transparent page, the description in the text form of the BMFont format with
one page and the font's kerning pairs among those characters.
  make_font.py <out folder>
writes <out>/kitfont.png and <out>/kitfont.fnt.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 20
PAGE = 256
PADDING = 2
CHARACTERS = [chr(code) for code in range(32, 127)]
# Pairs whose kerning the font is asked for; those with a non-zero amount are written.
PAIRS = ["AV", "AW", "AY", "AT", "VA", "WA", "YA", "TA", "LT", "LV", "LY", "Te", "To", "Ta", "Yo", "Vo", "P.",
         "F.", "T.", "Y.", "V."]


def ink(font, c):
    """The glyph's inked box relative to the pen (left edge, top of the line): left, top, right, bottom."""
    canvas = Image.new("L", (SIZE * 3, SIZE * 3), 0)
    ImageDraw.Draw(canvas).text((SIZE, SIZE), c, font=font, fill=255, anchor="la")
    box = canvas.getbbox()
    if box is None:
        return 0, 0, 0, 0
    return box[0] - SIZE, box[1] - SIZE, box[2] - SIZE, box[3] - SIZE


def main(out):
    font = ImageFont.truetype(FONT_FILE, SIZE, layout_engine=ImageFont.Layout.BASIC)
    # The shaping layout applies the font's pair kerning, which the pairs are measured with.
    shaped = ImageFont.truetype(FONT_FILE, SIZE, layout_engine=ImageFont.Layout.RAQM)
    ascent, descent = font.getmetrics()
    page = Image.new("RGBA", (PAGE, PAGE), (255, 255, 255, 0))
    draw = ImageDraw.Draw(page)
    x = y = PADDING
    shelf = 0
    glyphs = []
    for c in CHARACTERS:
        left, top, right, bottom = ink(font, c)
        width, height = max(0, right - left), max(0, bottom - top)
        if x + width + PADDING > PAGE:
            x, y, shelf = PADDING, y + shelf + PADDING, 0
        if width and height:
            draw.text((x - left, y - top), c, font=font, fill=(255, 255, 255, 255))
        glyphs.append((ord(c), x, y, width, height, left, top, round(font.getlength(c))))
        x += width + PADDING
        shelf = max(shelf, height)
    if y + shelf + PADDING > PAGE:
        sys.exit("make_font.py: the glyphs do not fit a %d page" % PAGE)
    kernings = []
    for pair in PAIRS:
        amount = round(shaped.getlength(pair) - shaped.getlength(pair[0]) - shaped.getlength(pair[1]))
        if amount:
            kernings.append((ord(pair[0]), ord(pair[1]), amount))
    if not kernings:
        sys.exit("make_font.py: the font gave no kerning pairs")
    lines = ['info face="DejaVu Sans" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
             'padding=0,0,0,0 spacing=%d,%d' % (SIZE, PADDING, PADDING),
             "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0" % (ascent + descent, ascent, PAGE, PAGE),
             'page id=0 file="kitfont.png"',
             "chars count=%d" % len(glyphs)]
    for code, gx, gy, w, h, xo, yo, advance in glyphs:
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15"
                     % (code, gx, gy, w, h, xo, yo, advance))
    lines.append("kernings count=%d" % len(kernings))
    for first, second, amount in kernings:
        lines.append("kerning first=%d second=%d amount=%d" % (first, second, amount))
    os.makedirs(out, exist_ok=True)
    page.save(os.path.join(out, "kitfont.png"))
    with open(os.path.join(out, "kitfont.fnt"), "w", encoding="utf-8", newline="\n") as description:
        description.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
