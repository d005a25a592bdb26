#!/usr/bin/env python3
"""Makes the QUI test screen's atlas: small generated frame pictures packed into a standard page
and a high-resolution page (every frame at twice the size), and the atlas description, an
OutputParam record as the XML serializer writes it.
  make_atlas.py <content folder>
writes atlas/quitest.png, atlas/quitest@2x.png, atlas/atlas.xml and, for the pixel checks,
atlas/frames.json (each frame's colour or quadrant colours and its standard size).
"""
import json
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "game", "qui", "tools"))
from atlas_xml import pages_xml  # noqa: E402

# name: (width, height, colour) at the standard size; a pattern frame has four quadrant colours
# (top-left, top-right, bottom-left, bottom-right) instead of one.
FRAMES = [
    ("red", 64, 32, (230, 30, 30)),
    ("pattern", 32, 32, [(250, 40, 40), (40, 220, 40), (40, 40, 250), (245, 245, 245)]),
    ("green", 32, 32, (30, 200, 60)),
    ("blue", 48, 48, (40, 80, 240)),
    ("yellow", 48, 48, (250, 220, 20)),
    ("cyan", 48, 48, (20, 220, 220)),
    ("button_up", 64, 32, (200, 200, 200)),
    ("button_down", 64, 32, (90, 90, 90)),
    ("toggle_off", 32, 32, (120, 0, 120)),
    ("toggle_on", 32, 32, (255, 60, 255)),
    ("radio_off", 24, 24, (110, 70, 0)),
    ("radio_on", 24, 24, (255, 160, 0)),
    ("stick_base", 64, 64, (60, 60, 170)),
    ("stick_knob", 24, 24, (230, 230, 255)),
    ("knob", 48, 48, (0, 130, 70)),
]
# Frames of the standard set only.
STANDARD_ONLY = {"green"}
PADDING = 4
STANDARD_PAGE = 256


def picture(width, height, colour):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    if isinstance(colour, list):
        half_w, half_h = width // 2, height // 2
        boxes = [(0, 0, half_w, half_h), (half_w, 0, width, half_h), (0, half_h, half_w, height),
                 (half_w, half_h, width, height)]
        for box, quadrant in zip(boxes, colour):
            image.paste(quadrant + (255,), box)
    else:
        image.paste(colour + (255,), (0, 0, width, height))
    return image


def pack(scale):
    """Shelf packing, in list order: {name: (x, y, w, h)} on a page of STANDARD_PAGE * scale."""
    size = STANDARD_PAGE * scale
    page = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    placed = {}
    x = y = shelf = PADDING
    for name, width, height, colour in FRAMES:
        if scale > 1 and name in STANDARD_ONLY:
            continue
        w, h = width * scale, height * scale
        if x + w + PADDING > size:
            x, y = PADDING, y + shelf + PADDING
            shelf = 0
        if y + h + PADDING > size:
            sys.exit("make_atlas.py: the frames do not fit a %d page" % size)
        page.paste(picture(w, h, colour), (x, y))
        placed[name] = (x, y, w, h)
        x += w + PADDING
        shelf = max(shelf, h)
    return page, placed


def main(content):
    folder = os.path.join(content, "atlas")
    os.makedirs(folder, exist_ok=True)
    standard, standard_frames = pack(1)
    high, high_frames = pack(2)
    standard.save(os.path.join(folder, "quitest.png"))
    high.save(os.path.join(folder, "quitest@2x.png"))
    xml = ['<?xml version="1.0" encoding="utf-8"?>',
           '<OutputParam xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
           'xmlns:xsd="http://www.w3.org/2001/XMLSchema">']
    xml += pages_xml("pages", "quitest", standard_frames)
    xml += pages_xml("highResPages", "quitest@2x", high_frames)
    xml.append("</OutputParam>")
    with open(os.path.join(folder, "atlas.xml"), "w", encoding="utf-8") as out:
        out.write("\n".join(xml) + "\n")
    frames = {name: {"width": width, "height": height, "colour": colour, "standard": standard_frames[name],
                     "high": high_frames.get(name)}
              for name, width, height, colour in FRAMES}
    with open(os.path.join(folder, "frames.json"), "w", encoding="utf-8") as out:
        json.dump(frames, out, indent=1, sort_keys=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
