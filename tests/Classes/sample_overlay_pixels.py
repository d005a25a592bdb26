#!/usr/bin/python3
"""Checks the sample level's screen texts, halos and lens flares in one screenshot of the player.
Usage: sample_overlay_pixels.py <screenshot.png> <frame number>

The features camera (top-right corner, x 160..319, rows 0..119) draws the two GUI texts of
content/levels/Start.json with the built-in font; the flare camera (bottom-left corner, x 0..159,
rows 420..479) sees the halo lamp, the moving halo and the two flare sources, one of them behind
a collider. The built-in font is DejaVu Sans at 16 pixels (content/fonts/make_builtin_font.py), so
the pixel-correct label's ink columns must match PIL's own rendering of the same text.
"""
import math
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
image = Image.open(sys.argv[1]).convert("RGB")
frame = int(sys.argv[2])
width, height = image.size
pixels = image.load()


def at(view, vx, vy):
    """The colour at a pixel of a viewport (x, y, w, h with y up from the picture's bottom)."""
    return pixels[view[0] + vx, height - 1 - (view[1] + vy)]


def brightness(color):
    return sum(color)


# ---- Screen text in the features viewport: 160 x 120 from (160, 360), over the orange sky ----
FEATURES = (160, 360, 160, 120)


def ink(color):
    # White text over the sky (240, 150, 40): the blue channel rises only under the text.
    return color[2] > 150


# "Zentro 42": anchor 6 (lower left), pixel-correct at (0.03, 0.02): the pen starts at
# floor(0.03 * 160 + 0.5) = 5 and the block's bottom edge at floor(0.02 * 120 + 0.5) = 2; the block
# is one line of 19 pixels.
LABEL = "Zentro 42"
X0, BOTTOM, LINE = 5, 2, 19
font = ImageFont.truetype(FONT_FILE, 16)
reference = Image.new("L", (200, LINE + 4), 0)
ImageDraw.Draw(reference).text((0, 0), LABEL, font=font, fill=255)
ref = reference.load()
expected = sorted({x for x in range(200) for y in range(LINE + 4) if ref[x, y] >= 128})
assert expected, "PIL drew no ink for the label"
seen = sorted({x for x in range(0, 86) for y in range(BOTTOM, BOTTOM + LINE)
               if ink(at(FEATURES, X0 + x, y))})
assert seen, "no ink of the label %r in the screenshot" % LABEL


def runs(columns):
    out, start = [], None
    for i, c in enumerate(columns):
        if start is None:
            start = c
        if i + 1 == len(columns) or columns[i + 1] != c + 1:
            out.append((start, c))
            start = None
    return out


# Every inked column of one rendering lies within a pixel of an inked column of the other, and the
# text spans the same columns to within a pixel (the scaled label begins right of column 90).
for a, b, name in [(expected, seen, "the screenshot"), (seen, expected, "PIL's rendering")]:
    missing = [c for c in a if not any(abs(c - d) <= 1 for d in b)]
    assert not missing, "label columns %s have no ink in %s (PIL %s, screenshot %s)" % (
        missing, name, runs(expected), runs(seen))
assert abs(expected[0] - seen[0]) <= 1 and abs(expected[-1] - seen[-1]) <= 1, (runs(expected), runs(seen))
# The letters' gaps: as many runs of ink, give or take the one a pixel can close.
assert abs(len(runs(expected)) - len(runs(seen))) <= 1, (runs(expected), runs(seen))

# "scaled": scaled mode at (0.6, 0.03): somewhere right of x 96 near the bottom.
scaled = sum(ink(at(FEATURES, x, y)) for x in range(90, 160) for y in range(0, 30))
assert scaled > 15, "the scaled label shows only %d ink pixels" % scaled

# ---- Halos and flares in the flare viewport: 160 x 60 from (0, 0) ----
FLARES = (0, 0, 160, 60)
BACKGROUND = (13, 13, 26)  # the flare camera's clear colour (0.05, 0.05, 0.1)
T = math.tan(math.radians(30))


def project(world):
    """Viewport pixel of a world point seen by the flare camera at (200, 0, -10), 60 degrees."""
    x, y, z = world[0] - 200, world[1], world[2] + 10
    return (FLARES[2] / 2 + x / z / (T * FLARES[2] / FLARES[3]) * FLARES[2] / 2,
            FLARES[3] / 2 + y / z / T * FLARES[3] / 2)


def lit(vx, vy):
    return brightness(at(FLARES, int(vx), int(vy))) - brightness(BACKGROUND)


drawn = sum(lit(x, y) > 24 for x in range(FLARES[2]) for y in range(FLARES[3]))
assert drawn > 100, "the flare view is blank (%d lit pixels)" % drawn
# The halo lamp: a point light of range 4 with its halo at (208, -0.5, 0), colour (1, 0.6, 0.2).
lamp = at(FLARES, *map(int, project((208, -0.5, 0))))
assert brightness(lamp) > brightness(BACKGROUND) + 60 and lamp[0] > lamp[2] + 30, \
    "the lamp's halo is %s" % (lamp,)
# The moving halo: from (192, -1, 0), 0.3 along x per update; blue. Its lit centre lies where its
# updates so far put it (give or take the updates around the screenshot in the frame loop). Only the
# columns near that place count: the open flare's pale blue element lies further right, and how much
# of it shows depends on how far its fade-in has come in real time.
low = project((192 + 0.3 * max(frame - 1, 0), -1, 0))[0]
high = project((192 + 0.3 * (frame + 3), -1, 0))[0]
band = [(x, lit(x, y)) for x in range(max(int(low) - 12, 0), int(high) + 13) for y in range(15, 35)
        if at(FLARES, x, y)[2] > at(FLARES, x, y)[0] + 40]
assert band, "no blue halo in the flare view"
centre = sum(x * w for x, w in band) / sum(w for _, w in band)
assert low - 2 <= centre <= high + 2, "the moving halo's centre %.1f at frame %d is outside %.1f..%.1f" % (
    centre, frame, low, high)
# The open flare source at (203, 1, 5) fades in over a third of a second; the one at (196, 1, 5)
# sits behind the box collider at (197.33, 0.67, 0) and never shows.
open_source = project((203, 1, 5))
hidden_source = project((196, 1, 5))
assert lit(*hidden_source) <= 12, "the hidden flare shows: %s" % (at(FLARES, *map(int, hidden_source)),)
if frame >= 5:
    assert lit(*open_source) > 90, "the open flare at frame %d is %s" % (frame, at(FLARES, *map(int, open_source)))
print("overlays ok: label columns %s, halo centre %.1f" % (runs(seen), centre))
