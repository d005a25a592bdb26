#!/usr/bin/python3
"""Makes the built-in font "Arial.ttf" of the built-in resources from DejaVu Sans (fonts-dejavu-core):
the glyph atlas content/textures/Arial.png (white, coverage in alpha; the builder keeps the alpha as
an Alpha8 texture) and the Font asset's fields in content/defaultresources.json: one CharacterInfo
record per printable ASCII character, the kerning pairs and the line spacing, in pixels of a 16-pixel
font. Run from any folder after changing the recipe; the outputs are committed beside it.

Placement is PIL's own: a glyph's mask and offset come from getmask2, its advance from getlength,
and a pair's kerning is what getlength of the pair adds to the two advances, so text laid out
with this font matches PIL's rendering of it.
"""
import json
import os
import re

from PIL import Image, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.dirname(HERE)
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 16
ATLAS = 256
CHARACTERS = [chr(c) for c in range(32, 127)]

font = ImageFont.truetype(FONT_FILE, SIZE)
ascent, descent = font.getmetrics()
atlas = Image.new("LA", (ATLAS, ATLAS), (255, 0))

records = []
x, y, row_height = 1, 1, 0
for ch in CHARACTERS:
    mask, offset = font.getmask2(ch, mode="L")
    w, h = mask.size
    if ch == " ":
        w = h = 0
    if x + w + 1 > ATLAS:
        x, y, row_height = 1, y + row_height + 1, 0
    if w and h:
        glyph = Image.new("L", (w, h))
        glyph.putdata(list(mask))
        atlas.paste(Image.merge("LA", (Image.new("L", (w, h), 255), glyph)), (x, y))
    # uv: the texture's v grows upward from its bottom row; the glyph's bottom edge is row y + h.
    records.append({
        "index": ord(ch),
        "uv": {"x": x / ATLAS, "y": 1 - (y + h) / ATLAS, "width": w / ATLAS, "height": h / ATLAS},
        # vert: y up from the pen at the top of the line, so the quad hangs below its top edge.
        "vert": {"x": offset[0], "y": -offset[1], "width": w, "height": -h},
        "width": font.getlength(ch),
    })
    x += w + 1
    row_height = max(row_height, h)
atlas.convert("RGBA").save(os.path.join(CONTENT, "textures", "Arial.png"))

# Kerning: the engine compares pair keys by the low 8 bits of each character read as a signed
# byte; printable ASCII keeps its plain order.
kerning = []
for a in CHARACTERS:
    for b in CHARACTERS:
        k = font.getlength(a + b) - font.getlength(a) - font.getlength(b)
        if abs(k) >= 1 / 64:
            kerning.append({"first": {"first": ord(a), "second": ord(b)}, "second": k})

fields = {
    "m_AsciiStartOffset": 0,
    "m_Kerning": 1,
    "m_LineSpacing": ascent + descent,
    "m_ConvertCase": 0,
    "m_GridFont": False,
    "m_FontSize": SIZE,
    "m_Ascent": ascent,
    "m_DefaultMaterial": {"file": "zentro default resources", "name": "Arial.ttf"},
    "m_Texture": {"file": "zentro default resources", "name": "Arial.ttf"},
    "m_CharacterRects": records,
    "m_KerningValues": kerning,
}
entry = json.dumps({"class": "Font", "name": "Arial.ttf", "localIdentifier": 10102, "fields": fields},
                   separators=(", ", ": "))

# The font's line of the built-in resources is replaced (or added after the texture's line).
path = os.path.join(CONTENT, "defaultresources.json")
with open(path, encoding="utf-8") as f:
    lines = f.read().split("\n")
lines = [line for line in lines if not re.match(r'\s*\{"class": "Font", "name": "Arial.ttf"', line)]
at = next(i for i, line in enumerate(lines) if '"name": "Arial.ttf"' in line and '"Texture2D"' in line)
lines.insert(at + 1, "    " + entry + ",")
with open(path, "w", encoding="utf-8") as f:
    f.write("\n".join(lines))
