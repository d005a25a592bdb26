#!/usr/bin/env python3
"""Lays out the sprite-kit test level's content folder for the data builder: a copy of SpriteLevel/
with the sprite atlas (drawn by ImageMagick), the DejaVu Sans bitmap font's atlas (rasterised with
Pillow from fonts-dejavu-core) and the font's description text asset added to the level's assets.
    make_sprite_level.py <SpriteLevel folder> <output content folder>"""
import json
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The font's grid: 16 x 16 cells, 16 a row, characters 32 to 126, one pixel of margin each side.
ATLAS_WIDTH, ATLAS_HEIGHT, CELL, MARGIN = 256, 128, 16, 1
FIRST, LAST = 32, 126

# The sprite atlas: 128 x 64, cells of 32 x 32. Row 0: red, green, blue and half-transparent
# yellow, each with a white mark in its top-left corner (so flips and turns show); row 1: the four
# frames of the animation and the buttons' states, each with its own number of dots.
ATLAS_CELLS = [
    ("#e02020ff", 0), ("#20c040ff", 0), ("#2040e0ff", 0), ("#f0e02080", 0),
    ("#c020c0ff", 1), ("#20c0c0ff", 2), ("#c08020ff", 3), ("#808080ff", 4),
]


def draw_atlas(path):
    command = ["convert", "-size", "128x64", "xc:none"]
    for index, (colour, dots) in enumerate(ATLAS_CELLS):
        x, y = (index % 4) * 32, (index // 4) * 32
        command += ["-fill", colour, "-draw", f"rectangle {x},{y} {x + 31},{y + 31}"]
        command += ["-fill", "white", "-draw", f"rectangle {x + 2},{y + 2} {x + 9},{y + 9}"]
        for dot in range(dots):
            command += ["-fill", "black", "-draw", f"rectangle {x + 4 + dot * 6},{y + 24} {x + 7 + dot * 6},{y + 27}"]
    command += ["-define", "png:color-type=6", path]
    subprocess.run(command, check=True)


def draw_font(path):
    font = ImageFont.truetype(FONT_FILE, 13)
    image = Image.new("RGBA", (ATLAS_WIDTH, ATLAS_HEIGHT), (255, 255, 255, 0))
    draw = ImageDraw.Draw(image)
    columns = ATLAS_WIDTH // CELL
    widths = []
    for code in range(FIRST, LAST + 1):
        k = code - FIRST
        x, y = (k % columns) * CELL, (k // columns) * CELL
        draw.text((x + MARGIN, y + 1), chr(code), font=font, fill=(255, 255, 255, 255))
        # Half pixels, so the description has decimal widths; at most a cell less the margins.
        widths.append(min(round(font.getlength(chr(code)) * 2) / 2, CELL - 2 * MARGIN))
    image.save(path)
    header = f"{ATLAS_WIDTH} {ATLAS_HEIGHT} {CELL} {CELL} {MARGIN} 0"
    return header + "\n" + " ".join(f"{w:g}" for w in widths) + "\n"


def main():
    source, out = sys.argv[1:3]
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(source, out)
    os.makedirs(os.path.join(out, "textures"), exist_ok=True)
    draw_atlas(os.path.join(out, "textures", "atlas.png"))
    metrics = draw_font(os.path.join(out, "textures", "dejavu.png"))
    assets_path = os.path.join(out, "assets", "Sprites.json")
    with open(assets_path) as f:
        assets = json.load(f)
    assets["assets"].append({"class": "TextAsset", "name": "DejaVu Metrics", "fields": {"m_Script": metrics}})
    with open(assets_path, "w") as f:
        json.dump(assets, f, indent=1)


main()
