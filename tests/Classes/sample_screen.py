"""Screenshots of the player's sample level: PNG decoding (RGB, 8 bits, every row filter) and the
screen rectangles of the sample level's drawn objects, projected through the level's view camera
(content/levels/Start.json: at (0, 3, -10), pitched down 15 degrees, 60 degrees of vertical field
of view, on the 320 x 480 surface)."""

import math
import struct
import zlib

WIDTH, HEIGHT = 320, 480
CAMERA = (0.0, 3.0, -10.0)
PITCH = math.radians(15.0)
FOV = math.radians(60.0)

# World boxes (min corner, max corner) of what the animation sample draws, with the room its
# bending bones give it: the skinned character (a column of 1 x 3 at (-1.8, 0, 0) whose upper
# bones rotate up to 60 degrees) and the pulsing cube (size 1 at (1.8, 0.5, 0)).
CHARACTER_BOX = ((-4.3, -0.2, -0.2), (0.7, 3.2, 0.2))
CUBE_BOX = ((1.2, -0.1, -0.6), (2.4, 1.1, 0.6))


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    width, height = struct.unpack(">II", data[16:24])
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    assert len(raw) == height * (1 + stride), "pixel data"
    previous = bytearray(stride)
    rows = []
    for r in range(height):
        kind = raw[r * (1 + stride)]
        line = bytearray(raw[r * (1 + stride) + 1:(r + 1) * (1 + stride)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def project(point):
    """Pixel column and row (from the top) of a world point."""
    d = [p - c for p, c in zip(point, CAMERA)]
    x = d[0]
    y = d[1] * math.cos(PITCH) + d[2] * math.sin(PITCH)
    z = -d[1] * math.sin(PITCH) + d[2] * math.cos(PITCH)
    t = math.tan(FOV / 2)
    sx = x / z / (t * WIDTH / HEIGHT)
    sy = y / z / t
    return (sx + 1) / 2 * WIDTH, (1 - sy) / 2 * HEIGHT


def screen_rect(box, margin=3):
    """(left, top, right, bottom) pixels, inclusive, of a world box."""
    lo, hi = box
    corners = [(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
    points = [project(c) for c in corners]
    left = max(0, int(min(p[0] for p in points)) - margin)
    right = min(WIDTH - 1, int(max(p[0] for p in points)) + margin)
    top = max(0, int(min(p[1] for p in points)) - margin)
    bottom = min(HEIGHT - 1, int(max(p[1] for p in points)) + margin)
    return left, top, right, bottom


def inside(rect, column, row):
    return rect[0] <= column <= rect[2] and rect[1] <= row <= rect[3]


def sample_rects():
    return [screen_rect(CHARACTER_BOX), screen_rect(CUBE_BOX)]
