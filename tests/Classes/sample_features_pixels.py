#!/usr/bin/python3
"""Checks the sample level's features camera in one screenshot of the player's run.
Usage: sample_features_pixels.py <screenshot.png> <frame number>

The features camera owns the top-right corner of the picture (x 160..319, rows 0..119): the six-pass
sky of the render settings, the LOD group, the line, the trail and the GUI texture of
content/levels/Start.json.
"""
import math
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
width, height = image.size
data = image.tobytes()
rows = [data[r * width * 3:(r + 1) * width * 3] for r in range(height)]

# The features camera: at (-100, 0, -10) looking along +z, 60 degrees, depth 1, viewport
# (0.5, 0.75, 0.5, 0.25) = 160 x 120 pixels from (160, 360), clear flags 1 with the six-pass sky of
# the render settings; its GUILayer draws the "Frame" GUI texture.
VIEW_X, VIEW_Y, VIEW_W, VIEW_H = 160, 360, 160, 120
def pixel(vx, vy):
    """The colour at a pixel of the features viewport (y up from its bottom edge)."""
    line = rows[height - 1 - (VIEW_Y + vy)]
    x = VIEW_X + vx
    return tuple(line[3 * x:3 * x + 3])
def project(world):
    """Viewport pixel of a world point seen by the features camera."""
    x, y, z = world[0] + 100, world[1], world[2] + 10
    t = math.tan(math.radians(30))
    return (int(VIEW_W / 2 + x / z / (t * VIEW_W / VIEW_H) * VIEW_W / 2),
            int(VIEW_H / 2 + y / z / t * VIEW_H / 2))
def near(a, b, step=2):
    return all(abs(p - q) <= step for p, q in zip(a, b))
def dominant(color, channel):
    return all(color[channel] > 2 * color[c] + 8 for c in range(3) if c != channel)
frame = int(sys.argv[2])
# The sky's front face (content/textures/SkyFront.png) where nothing covers it.
for at in [(20, 20), (150, 110), (5, 100)]:
    assert near(pixel(*at), (240, 150, 40)), "sky at %s is %s" % (at, pixel(*at))
# The LOD group (size 1 at scale 3, about 10.5 away): its screen height 0.25 is below level 0's
# 0.5 and above level 1's 0.1, so the coarse green sphere is drawn and the fine red one is not.
sphere = pixel(*project((-103, 1.5, 0)))
assert dominant(sphere, 1), "LOD sphere centre %s is not the coarse level's green" % (sphere,)
# The line renderer, (-99, 3, 0) to (-95, 3, 0), 0.6 wide, blue: the level stores only its first
# point and a hair-thin width; content/scripts/LineShaper.cs sets the rest from C#.
line = pixel(*project((-97, 3, 0)))
assert dominant(line, 2), "line at its middle is %s" % (line,)
# The trail of the mover that starts at (-99, -3, 0) and steps 0.4 along x each frame: by frame 5
# it reaches past x = -98.2, where its blue ribbon lies.
if frame >= 5:
    trail = pixel(*project((-98.4, -3, 0)))
    assert dominant(trail, 2), "trail at frame %d is %s" % (frame, trail)
# The GUI texture: the 32 x 32 "Frame" picture (texel (x, y) from the bottom is (8x + 4, 8y + 4, 96))
# at viewport (0.8, 0.45) with the pixel inset (-24, -16, 48, 32): x 104..151, y 38..69; 8-pixel
# borders show their texels one to one, and every row maps to its own texel row.
def texel(tx, ty):
    return (8 * tx + 4, 8 * ty + 4, 96)
for vx, vy, tx in [(105, 39, 1), (150, 68, 30), (106, 60, 2), (149, 45, 29)]:
    assert near(pixel(vx, vy), texel(tx, vy - 38)), "GUI texture at %s is %s, texel %s" % (
        (vx, vy), pixel(vx, vy), texel(tx, vy - 38))
assert near(pixel(103, 50), (240, 150, 40)), "left of the GUI texture %s" % (pixel(103, 50),)
