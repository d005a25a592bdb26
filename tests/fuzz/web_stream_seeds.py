#!/usr/bin/python3
"""Writes seed web-stream files for the web-stream fuzzer into the folder argv[1]: "ZentoWeb"
(Python lzma FORMAT_ALONE, the size field patched to the real length) and "ZentoRaw" bodies over a
directory of two files, in format versions 1 to 3."""
import lzma
import os
import struct
import sys


def text(s):
    return s.encode() + b"\0"


def unpacked():
    files = [("level0", bytes(range(256)) * 3), ("sharedassets1.assets", b"shared " * 40)]
    directory_size = 4 + sum(len(name) + 1 + 8 for name, _ in files)
    out = struct.pack(">I", len(files))
    offset = directory_size
    for name, data in files:
        out += text(name) + struct.pack(">II", offset, len(data))
        offset += len(data)
    return out + b"".join(data for _, data in files), [directory_size + len(files[0][1]), offset]


def web_stream(signature, version, body, ends):
    fixed = text(signature) + struct.pack(">I", version) + text("1.0") + text("3.5.7f6")
    table = b"".join(struct.pack(">II", 0, end) for end in ends)
    tail = (4 if version >= 2 else 0) + (4 if version >= 3 else 0)
    header_size = len(fixed) + 4 * 4 + len(table) + tail
    complete = header_size + len(body)
    header = fixed + struct.pack(">IIII", complete, header_size, 1, len(ends)) + table
    if version >= 2:
        header += struct.pack(">I", complete)
    if version >= 3:
        header += struct.pack(">I", 0)
    return header + body


def main():
    folder = sys.argv[1]
    data, ends = unpacked()
    compressed = bytearray(lzma.compress(data, format=lzma.FORMAT_ALONE))
    compressed[5:13] = struct.pack("<Q", len(data))
    for version in (1, 2, 3):
        for signature, body in (("ZentoWeb", bytes(compressed)), ("ZentoRaw", data)):
            with open(os.path.join(folder, "%s-%d" % (signature, version)), "wb") as f:
                f.write(web_stream(signature, version, body, ends))


if __name__ == "__main__":
    main()
