"""Oracles of the image conversion tests (run with Debian's /usr/bin/python3: numpy, PIL).

gamma OUT.png EXPECTED.rgba   an RGB PNG with a gAMA chunk of 1/2.2, and its pixels as a decoder
                              that corrects to a display gamma of 2.0 gives them (RGBA, top row first)
pil-dump IN.png OUT.rgba      the PNG's pixels as PIL reads them, RGBA, top row first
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


if __name__ == "__main__":
    {"gamma": gamma, "pil-dump": pil_dump}[sys.argv[1]](*sys.argv[2:])
