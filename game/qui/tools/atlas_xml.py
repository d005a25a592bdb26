"""A QUI atlas of flat-coloured frames: the page descriptions of its atlas file (one <PageInfo> with
its texture's name and the frames placed on it, each frame's name and its rectangle in the page's
pixels), the shelf packing of its pages and the writing of its two pages and description."""
import os

from PIL import Image, ImageDraw


def pages_xml(element, texture, placed):
    lines = ["  <%s>" % element, "    <PageInfo>", "      <textureName>%s</textureName>" % texture, "      <frames>"]
    for name, (x, y, w, h) in placed.items():
        lines += ["        <FrameInfo>", "          <name>%s</name>" % name, "          <x>%d</x>" % x,
                  "          <y>%d</y>" % y, "          <width>%d</width>" % w, "          <height>%d</height>" % h,
                  "        </FrameInfo>"]
    lines += ["      </frames>", "    </PageInfo>", "  </%s>" % element]
    return lines


def chevrons(draw, box, count, colour):
    """COUNT chevrons pointing up, stacked in the box, each a band an eighth of the box high."""
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    band = height / 8.0
    step = (height - 3 * band) / max(1, count)
    for i in range(count):
        apex = top + band + i * step
        tip = apex + height / 4.0
        draw.polygon([(left, tip), ((left + right - 1) / 2.0, apex), (right - 1, tip), (right - 1, tip + band),
                      ((left + right - 1) / 2.0, apex + band), (left, tip + band)], fill=colour)


def star(draw, box, colour):
    """A five-pointed star filling the box."""
    import math
    left, top, right, bottom = box
    mx, my = (left + right - 1) / 2.0, (top + bottom - 1) / 2.0
    outer, inner = min(right - left, bottom - top) / 2.0, min(right - left, bottom - top) / 5.0
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = math.pi / 2 + i * math.pi / 5
        points.append((mx + radius * math.cos(angle), my - radius * math.sin(angle)))
    draw.polygon(points, fill=colour)


def cross(draw, box, colour):
    """A plus sign filling the box, its arms a third of the box thick."""
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    draw.rectangle((left + width // 3, top, right - 1 - width // 3, bottom - 1), fill=colour)
    draw.rectangle((left, top + height // 3, right - 1, bottom - 1 - height // 3), fill=colour)


def shield(draw, box, colour):
    """A shield filling the box: a flat top, straight sides down to half its height, then a point."""
    left, top, right, bottom = box
    middle = (left + right - 1) / 2.0
    draw.polygon([(left, top), (right - 1, top), (right - 1, top + (bottom - top) / 2.0), (middle, bottom - 1),
                  (left, top + (bottom - top) / 2.0)], fill=colour)


def grenade(draw, box, colour):
    """A grenade filling the box: a round body under a small lever."""
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    draw.ellipse((left, top + height // 4, right - 1, bottom - 1), fill=colour)
    draw.rectangle((left + width * 3 // 8, top, right - 1 - width * 3 // 8, top + height // 4), fill=colour)


# A frame drawn as "tile-<shape>" is its box filled with its colour and the shape on it in this ink,
# in a square of this share of the box's smaller side, centred.
TILE_INK = (240, 244, 248, 255)
TILE_SHARE = 0.7


def fill(page, box, colour, shape):
    """A frame's box filled with its colour (RGB, or RGBA for a translucent frame), or with the
    shape drawn in it on a transparent ground: "disc", "diamond", "star", "cross", "shield",
    "grenade" or "chevrons<N>" (a rank's N stacked chevrons); "tile-<shape>" fills the box and
    draws the shape on it in a light ink (an icon told apart by its picture)."""
    colour = tuple(colour) + (255,) if len(colour) == 3 else tuple(colour)
    if shape is None:
        page.paste(colour, box)
        return
    left, top, right, bottom = box
    if shape.startswith("tile-"):
        page.paste(colour, box)
        side = int(min(right - left, bottom - top) * TILE_SHARE)
        x, y = left + (right - left - side) // 2, top + (bottom - top - side) // 2
        fill(page, (x, y, x + side, y + side), TILE_INK, shape[len("tile-"):])
        return
    draw = ImageDraw.Draw(page)
    if shape == "disc":
        draw.ellipse((left, top, right - 1, bottom - 1), fill=colour)
    elif shape == "cross":
        cross(draw, box, colour)
    elif shape == "shield":
        shield(draw, box, colour)
    elif shape == "grenade":
        grenade(draw, box, colour)
    elif shape == "diamond":
        mx, my = (left + right - 1) / 2, (top + bottom - 1) / 2
        draw.polygon([(mx, top), (right - 1, my), (mx, bottom - 1), (left, my)], fill=colour)
    elif shape == "star":
        star(draw, box, colour)
    elif shape.startswith("chevrons") and shape[len("chevrons"):].isdigit():
        chevrons(draw, box, int(shape[len("chevrons"):]), colour)
    else:
        raise ValueError("no shape '%s'" % shape)


def pack_page(frames, scale, page_size, padding, shapes=None):
    """Shelf packing of (name, width, height, colour) frames in their order, each filled with its
    colour (or drawn as its shape of shapes, {name: shape}): a frame goes on the first shelf with
    room left for it, else on a new shelf below (in order of falling height this wastes little of
    the page). The page of page_size * scale pixels and {name: (x, y, w, h)}; ValueError when they
    do not fit."""
    size = page_size * scale
    page = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    placed = {}
    shelves = []  # [y, height, next x]
    bottom = padding
    for name, width, height, colour in frames:
        w, h = width * scale, height * scale
        shelf = next((s for s in shelves if h <= s[1] and s[2] + w + padding <= size), None)
        if shelf is None:
            if bottom + h + padding > size or padding + w + padding > size:
                raise ValueError("the frames do not fit a %d page" % size)
            shelf = [bottom, h, padding]
            shelves.append(shelf)
            bottom += h + padding
        x, y = shelf[2], shelf[0]
        fill(page, (x, y, x + w, y + h), colour, (shapes or {}).get(name))
        placed[name] = (x, y, w, h)
        shelf[2] = x + w + padding
    return page, placed


def write_atlas(folder, atlas, frames, page_size, padding, shapes=None):
    """The standard page <atlas>.png, the high-resolution page <atlas>@2x.png and atlas.xml in folder."""
    os.makedirs(folder, exist_ok=True)
    standard, standard_frames = pack_page(frames, 1, page_size, padding, shapes)
    high, high_frames = pack_page(frames, 2, page_size, padding, shapes)
    standard.save(os.path.join(folder, atlas + ".png"))
    high.save(os.path.join(folder, atlas + "@2x.png"))
    xml = ['<?xml version="1.0" encoding="utf-8"?>',
           '<OutputParam xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
           'xmlns:xsd="http://www.w3.org/2001/XMLSchema">']
    xml += pages_xml("pages", atlas, standard_frames) + pages_xml("highResPages", atlas + "@2x", high_frames)
    xml.append("</OutputParam>")
    with open(os.path.join(folder, "atlas.xml"), "w", encoding="utf-8") as out:
        out.write("\n".join(xml) + "\n")
