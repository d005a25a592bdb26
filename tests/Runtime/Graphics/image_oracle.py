"""Oracles of the image conversion tests (run with Debian's /usr/bin/python3: numpy, PIL).

gamma OUT.png EXPECTED.rgba   an RGB PNG with a gAMA chunk of 1/2.2, and its pixels as a decoder
                              that corrects to a display gamma of 2.0 gives them (RGBA, top row first)
pil-dump IN.png OUT.rgba      the PNG's pixels as PIL reads them, RGBA, top row first
etc1 W H OUT.etc OUT.rgb      random ETC1 blocks for a W x H image (both modes, both flips) and
                              their decode by the published block layout, RGB in data order
"""
import struct
import sys
import zlib

import numpy


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def gamma(out_path, expected_path):
    width, height = 16, 4
    values = numpy.arange(width * height * 3, dtype=numpy.uint32).reshape(height, width, 3) * 7 % 256
    raw = b"".join(b"\0" + bytes(values[y].astype(numpy.uint8).tobytes()) for y in range(height))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"gAMA", struct.pack(">I", 45455))
    png += chunk(b"IDAT", zlib.compress(raw))
    png += chunk(b"IEND", b"")
    open(out_path, "wb").write(png)
    file_gamma = 45455 / 100000.0
    corrected = numpy.floor(255.0 * (values / 255.0) ** (1.0 / (file_gamma * 2.0)) + 0.5)
    rgba = numpy.concatenate([corrected, numpy.full((height, width, 1), 255.0)], axis=2)
    open(expected_path, "wb").write(rgba.astype(numpy.uint8).tobytes())


def pil_dump(in_path, out_path):
    from PIL import Image

    image = Image.open(in_path)
    image.load()
    open(out_path, "wb").write(image.convert("RGBA").tobytes())
    print(image.mode, image.size[0], image.size[1])


ETC1_MODIFIERS = [(2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183)]


def etc1_decode_block(block):
    """The 4 x 4 RGB pixels [y][x] of one 64-bit big-endian ETC1 block."""
    bits = int.from_bytes(block, "big")
    high, low = bits >> 32, bits & 0xFFFFFFFF
    diff, flip = (high >> 1) & 1, high & 1
    if diff:
        bases = []
        for shift in (27, 19, 11):
            value = (high >> shift) & 31
            delta = (high >> (shift - 3)) & 7
            delta = delta - 8 if delta >= 4 else delta
            bases.append((value, value + delta))
        extend = lambda v: (v << 3) | (v >> 2)
        colours = [[extend(bases[c][k]) for c in range(3)] for k in range(2)]
    else:
        colours = [[((high >> s) & 15) * 17 for s in (28, 20, 12)], [((high >> s) & 15) * 17 for s in (24, 16, 8)]]
    tables = [(high >> 5) & 7, (high >> 2) & 7]
    pixels = [[None] * 4 for _ in range(4)]
    for x in range(4):
        for y in range(4):
            i = x * 4 + y
            msb, lsb = (low >> (16 + i)) & 1, (low >> i) & 1
            sub = (y >= 2) if flip else (x >= 2)
            small, large = ETC1_MODIFIERS[tables[sub]]
            modifier = [small, large, -small, -large][msb * 2 + lsb]
            pixels[y][x] = [min(255, max(0, c + modifier)) for c in colours[sub]]
    return pixels


def etc1(width, height, out_blocks, out_rgb):
    import random

    width, height = int(width), int(height)
    rng = random.Random(24)
    blocks = []
    for n in range((width // 4) * (height // 4)):
        diff, flip = n % 2, (n // 2) % 2
        high = rng.getrandbits(32) & ~3
        if diff:
            # Base colours whose second one stays inside 0..31.
            high &= 0x000000FC
            for shift in (27, 19, 11):
                value = rng.randrange(4, 28)
                delta = rng.randrange(-4, 4)
                high |= value << shift | (delta & 7) << (shift - 3)
        high |= diff << 1 | flip
        blocks.append(((high << 32) | rng.getrandbits(32)).to_bytes(8, "big"))
    open(out_blocks, "wb").write(b"".join(blocks))
    rgb = bytearray(width * height * 3)
    for n, block in enumerate(blocks):
        bx, by = n % (width // 4), n // (width // 4)
        for y, row in enumerate(etc1_decode_block(block)):
            for x, pixel in enumerate(row):
                at = ((by * 4 + y) * width + bx * 4 + x) * 3
                rgb[at : at + 3] = bytes(pixel)
    open(out_rgb, "wb").write(bytes(rgb))


def etc1_decode(width, height, in_blocks, out_rgb):
    """Decodes a file of ETC1 blocks (row-major, whole 4 x 4 blocks) into width x height RGB bytes."""
    width, height = int(width), int(height)
    data = open(in_blocks, "rb").read()
    across = (width + 3) // 4
    rgb = bytearray(width * height * 3)
    for n in range(len(data) // 8):
        bx, by = n % across, n // across
        for y, row in enumerate(etc1_decode_block(data[n * 8 : n * 8 + 8])):
            for x, pixel in enumerate(row):
                px, py = bx * 4 + x, by * 4 + y
                if px < width and py < height:
                    at = (py * width + px) * 3
                    rgb[at : at + 3] = bytes(pixel)
    open(out_rgb, "wb").write(bytes(rgb))


if __name__ == "__main__":
    {"gamma": gamma, "pil-dump": pil_dump, "etc1": etc1, "etc1-decode": etc1_decode}[sys.argv[1]](*sys.argv[2:])
