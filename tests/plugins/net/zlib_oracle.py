#!/usr/bin/python3
"""Writes the zlib oracle's table as C#: payloads compressed by Python's zlib at several levels, a
stream that inflates far past the kit's limit, and damaged streams."""
import base64
import random
import sys
import zlib


def main(out_path):
    rng = random.Random(21)
    words = [b"room", b"user", b"score", b"pose", b"team", b"ready", b"kills", b"\x00\x01"]
    text = b" ".join(rng.choice(words) for _ in range(700))
    noise = bytes(rng.getrandbits(8) for _ in range(3000))
    rows = []
    for level in (0, 1, 6, 9):
        rows.append((f"text level {level}", text, zlib.compress(text, level)))
    rows.append(("noise level 6", noise, zlib.compress(noise, 6)))
    rows.append(("noise level 9", noise, zlib.compress(noise, 9)))
    rows.append(("empty level 6", b"", zlib.compress(b"", 6)))
    # Exactly the default inflate limit, and one byte past it.
    rows.append(("1 MiB of zeros", bytes(1 << 20), zlib.compress(bytes(1 << 20), 9)))
    bomb = zlib.compress(bytes(4 << 20), 9)
    over = zlib.compress(bytes((1 << 20) + 1), 9)
    good = zlib.compress(text, 6)
    corrupt = bytearray(good)
    corrupt[len(corrupt) // 2] ^= 0xFF
    bad_header = b"\x78\x9d" + good[2:]
    with open(out_path, "w") as out:
        out.write("// Written by zlib_oracle.py from Python's zlib; do not edit.\n")
        out.write("namespace NetTests\n{\n    public static class ZlibOracle\n    {\n")
        out.write("        // name, original, compressed (Base64)\n")
        out.write("        public static readonly string[][] Streams = {\n")
        for name, original, compressed in rows:
            if len(original) > 100000:
                continue
            out.write(f'            new[] {{"{name}", "{base64.b64encode(original).decode()}", '
                      f'"{base64.b64encode(compressed).decode()}"}},\n')
        out.write("        };\n")
        def field(name, data):
            out.write(f'        public const string {name} = "{base64.b64encode(data).decode()}";\n')
        field("ExactlyOneMiBOfZeros", rows[-1][2])
        field("OneMiBAndOneByteOfZeros", over)
        field("FourMiBOfZeros", bomb)
        field("Corrupt", bytes(corrupt))
        field("BadHeader", bad_header)
        field("Truncated", good[: len(good) // 2])
        out.write("    }\n}\n")


if __name__ == "__main__":
    main(sys.argv[1])
