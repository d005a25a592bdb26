"""Compressed rotation curves byte for byte: the record that the engine writes against one packed
here from the stored encoding (times in hundredths as differences, rotations in 32 bits, slopes in
6 bits), with the packers of the mesh tests for the three bit-packed vectors."""
import math
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Filters"))
from mesh_oracle import f32, max_value, pack_ints, pack_quats, write_bits  # noqa: E402

SLOPE_BITS = 6


def pack_slopes(values):
    """The float form at 6 bits; a zero range keeps its 6 bits, every code 0."""
    values = [f32(v) for v in values]
    smallest = min(values) if values else f32(0)
    largest = max(values) if values else f32(0)
    value_range = f32(largest - smallest)
    data = bytearray((len(values) * SLOPE_BITS + 7) // 8)
    if value_range > 0:
        scale = f32(f32(1) / value_range)
        top = f32(max_value(SLOPE_BITS))
        state = [0, 0]
        for v in values:
            x = min(max(f32(f32(v - smallest) * scale), f32(0)), f32(1))
            write_bits(data, state, int(f32(x * top)), SLOPE_BITS)
    return value_range, smallest, data


def aligned(data):
    return bytes(data) + b"\0" * (-len(data) % 4)


def byte_vector(data):
    return struct.pack("<i", len(data)) + aligned(data)


def record(keys, pre, post, path="Root/Bone"):
    n = len(keys)
    origin = min(f32(0), min(f32(k[0]) for k in keys)) if keys else f32(0)
    codes = []
    for k in keys:
        scaled = f32(f32(f32(k[0]) - origin) * f32(100))
        codes.append(int(scaled) if scaled > 0 else 0)
    items = [codes[0]] + [(codes[i] - codes[i - 1]) & 0xFFFFFFFF for i in range(1, n)] if n else []
    time_bits, time_data = pack_ints(items)
    quats = pack_quats([c for k in keys for c in k[1:5]])
    same = all(list(map(f32, k[5:9])) == list(map(f32, k[9:13])) for k in keys)
    slopes = [c for k in keys for c in k[5:9]]
    if not same:
        slopes += [c for k in keys for c in k[9:13]]
    value_range, start, slope_data = pack_slopes(slopes)
    out = struct.pack("<i", len(path)) + aligned(path.encode())
    out += struct.pack("<I", n) + byte_vector(time_data) + aligned(bytes([time_bits]))
    out += struct.pack("<I", n) + byte_vector(quats)
    out += struct.pack("<Iff", len(slopes), value_range, start) + byte_vector(slope_data)
    out += aligned(bytes([SLOPE_BITS]))
    out += struct.pack("<ii", pre, post)
    return out.hex()


rng = np.random.default_rng(111)
text, expected = [], []
for case in range(200):
    n = int(rng.integers(1, 7))
    times = np.sort(rng.uniform(-0.6 if case % 7 == 0 else 0.0, 4.0, n)).astype(np.float32)
    keys = []
    for i in range(n):
        q = rng.normal(size=4)
        q /= np.linalg.norm(q)
        if case % 11 == 0:
            q = np.array([0, 0, 0, 1.0])
        slope_in = rng.uniform(-3, 3, 4) if case % 5 else np.zeros(4)
        slope_out = slope_in if case % 2 else rng.uniform(-3, 3, 4)
        key = [float(times[i])] + [float(f32(v)) for v in [*q, *slope_in, *slope_out]]
        keys.append(key)
    pre, post = int(rng.integers(0, 3)), int(rng.integers(0, 3))
    text.append("%d %d %d" % (n, pre, post))
    text += [" ".join("%.9g" % v for v in key) for key in keys]
    expected.append(record(keys, pre, post))

out = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True, text=True,
                     check=True).stdout.split()
assert len(out) == len(expected), (len(out), len(expected))
bad = [i for i, (a, b) in enumerate(zip(out, expected)) if a != b]
for i in bad[:3]:
    print("case %d\n engine %s\n python %s" % (i, out[i], expected[i]))
print("%d of %d records agree byte for byte" % (len(out) - len(bad), len(out)))
sys.exit(1 if bad else 0)
