#!/usr/bin/python3
# The sample level's frame picture for its GUI texture (32 x 32, every texel its own colour: red
# grows with x, green with y counted from the bottom row, so a read-back pixel names the texel it
# shows) and the sky's front face (8 x 8 of one colour). Writes Frame.png and SkyFront.png here.
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = b""
    for row in range(height):
        # PNG rows run top-down; y counts from the bottom.
        y = height - 1 - row
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                  chunk(b"IEND", b""))


write_png("Frame.png", 32, 32, lambda x, y: (x * 8 + 4, y * 8 + 4, 96, 255))
write_png("SkyFront.png", 8, 8, lambda x, y: (240, 150, 40, 255))


# The lens flare's texture (64 x 64, texture layout 3: a 2 x 2 grid of 32 x 32 images, image k at
# column k mod 2 and row k div 2 from the top): a soft white disc, a ring, a soft warm disc and a
# small hard dot, each white in colour with its shape in alpha and dimmed colour, on black.
def flare(x, y):
    column, row = x // 32, (63 - y) // 32
    dx, dy = (x % 32) - 15.5, (y % 32) - 15.5
    r = (dx * dx + dy * dy) ** 0.5 / 16.0
    image = row * 2 + column
    if image == 0:
        v = max(0.0, 1.0 - r)
    elif image == 1:
        v = max(0.0, 1.0 - abs(r - 0.7) * 6)
    elif image == 2:
        v = max(0.0, 1.0 - r) ** 2
    else:
        v = 1.0 if r < 0.3 else 0.0
    c = int(v * 255 + 0.5)
    return (c, c, c, c)


write_png("Flare.png", 64, 64, flare)
