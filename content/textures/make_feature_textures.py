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
