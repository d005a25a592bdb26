"""ETC1 and PVRTC blocks of the sample textures, built from the formats' published layouts.

Moss.etc1     16 x 16 ETC1: one differential block per 4 x 4 tile, greens that vary across the tile
Bark.pvrtc4   16 x 16 PVRTC 4 bpp: opaque browns, modulation stripes
Leaf.pvrtc2   16 x 16 PVRTC 2 bpp: translucent greens
"""
import struct


def etc1_block(r, g, b, dr, dg, db, table1, table2, flip, indices):
    high = (r << 27) | ((dr & 7) << 24) | (g << 19) | ((dg & 7) << 16) | (b << 11) | ((db & 7) << 8)
    high |= (table1 << 5) | (table2 << 2) | (1 << 1) | flip
    return struct.pack(">II", high, indices)


def morton(bx, by, blocks_x, blocks_y):
    bits = min(blocks_x, blocks_y).bit_length() - 1
    index = 0
    for i in range(bits):
        index |= ((by >> i) & 1) << (2 * i) | ((bx >> i) & 1) << (2 * i + 1)
    rest = (bx if blocks_x > blocks_y else by) >> bits
    return index | rest << (2 * bits)


def pvrtc(blocks_x, blocks_y, colour_a, colour_b, modulation):
    data = bytearray(blocks_x * blocks_y * 8)
    for by in range(blocks_y):
        for bx in range(blocks_x):
            at = morton(bx, by, blocks_x, blocks_y) * 8
            a, b = colour_a(bx, by), colour_b(bx, by)
            data[at : at + 8] = struct.pack("<II", modulation(bx, by), b << 16 | a)
    return bytes(data)


def opaque(r, g, b):
    return 0x8000 | r << 10 | g << 5 | b


def translucent(a, r, g, b):
    return a << 12 | r << 8 | g << 4 | b


moss = b"".join(
    etc1_block(6 + x, 14 + y * 2, 4, 1, -1, 2, (x + y) % 8, (x * 3) % 8, (x + y) % 2, 0x5A3C0FF0 ^ (x * 0x1111 + y))
    for y in range(4)
    for x in range(4)
)
open("Moss.etc1", "wb").write(moss)
open("Bark.pvrtc4", "wb").write(
    pvrtc(4, 4, lambda x, y: opaque(12 + x, 7 + y, 3) & ~1, lambda x, y: opaque(20, 12, 5 + x), lambda x, y: 0x55AA55AA)
)
open("Leaf.pvrtc2", "wb").write(
    pvrtc(2, 4, lambda x, y: translucent(5, 3, 9 + y, 2) & ~1, lambda x, y: translucent(7, 6, 14, 3), lambda x, y: 0xF0F00F0F)
)
