#!/usr/bin/python3
"""Reference packers of the mesh tests, written from the bit-stream rules of the packed vectors.

  mesh_oracle.py floats FILE   -> per line "BITS ADJUST values...": range, start, bit size, data (hex)
  mesh_oracle.py ints FILE     -> per line of values: bit size and data bytes (hex)
  mesh_oracle.py quats FILE                -> data bytes (hex)
  mesh_oracle.py normals FILE              -> area-weighted vertex normals, one "x y z" a line

FILE holds whitespace-separated numbers (floats as %.9g, so they are exact float32 values).
Single-precision steps are done in numpy float32, as the engine does them.
"""

import math
import sys

import numpy as np

f32 = np.float32


def write_bits(data, state, value, bits):
    written = 0
    while written < bits:
        byte, bit = state
        take = min(8 - bit, bits - written)
        part = (value >> written) & ((1 << take) - 1)
        data[byte] |= part << bit
        written += take
        bit += take
        if bit == 8:
            byte, bit = byte + 1, 0
        state[0], state[1] = byte, bit


def max_value(bits):
    return (1 << bits) - 1


def pack_floats(values, bits, adjust):
    values = [f32(v) for v in values]
    smallest = min(values) if values else f32(0)
    largest = max(values) if values else f32(0)
    value_range = f32(largest - smallest)
    if not value_range > 0:
        bits = 0
    elif adjust:
        bits += math.ceil(math.log2(float(value_range)))
    bits = max(0, min(32, bits))
    data = bytearray((len(values) * bits + 7) // 8)
    if bits:
        scale = f32(f32(1) / value_range)
        top = f32(max_value(bits))
        state = [0, 0]
        for v in values:
            x = f32(f32(v - smallest) * scale)
            x = min(max(x, f32(0)), f32(1))
            q = min(float(f32(x * top)), float(max_value(bits)))
            write_bits(data, state, int(q), bits)
    return value_range, smallest, bits, data


def pack_ints(values):
    largest = max(values) if values else 0
    bits = 0
    while bits < 32 and largest >= (1 << bits):
        bits += 1
    data = bytearray((len(values) * bits + 7) // 8)
    state = [0, 0]
    if bits:
        for v in values:
            write_bits(data, state, v, bits)
    return bits, data


def pack_quats(values):
    data = bytearray(4 * (len(values) // 4))
    state = [0, 0]
    for k in range(len(values) // 4):
        q = [f32(c) for c in values[4 * k:4 * k + 4]]
        largest = 0
        for j in range(1, 4):
            if abs(q[j]) > abs(q[largest]):
                largest = j
        write_bits(data, state, largest | (4 if q[largest] < 0 else 0), 3)
        for j in range(4):
            if j == largest:
                continue
            bits = 9 if j == (largest + 1) % 4 else 10
            x = min(max(f32(f32(q[j] + f32(1)) * f32(0.5)), f32(0)), f32(1))
            write_bits(data, state, int(f32(x * f32(max_value(bits)))), bits)
    return data


def normals(numbers):
    count = int(numbers[0])
    triangles = int(numbers[1])
    positions = np.array(numbers[2:2 + 3 * count], dtype=np.float64).reshape(count, 3)
    indices = [int(i) for i in numbers[2 + 3 * count:2 + 3 * count + 3 * triangles]]
    sums = np.zeros((count, 3))
    for t in range(triangles):
        a, b, c = indices[3 * t:3 * t + 3]
        face = np.cross(positions[b] - positions[a], positions[c] - positions[a])
        for v in (a, b, c):
            sums[v] += face
    lines = []
    for n in sums:
        length = np.linalg.norm(n)
        n = n / length if length > 0 else n
        lines.append("%.9g %.9g %.9g" % tuple(n))
    return "\n".join(lines)


def skin(numbers):
    """bones, vertices, then the bone matrices (16 floats, column by column), then per vertex
    4 weights, 4 bone indices, position xyz, normal xyz: skinned position and normal per line."""
    bone_count, vertex_count = int(numbers[0]), int(numbers[1])
    at = 2
    matrices = []
    for _ in range(bone_count):
        matrices.append(np.array(numbers[at:at + 16], dtype=np.float64).reshape(4, 4).T)
        at += 16
    lines = []
    for _ in range(vertex_count):
        weights = [float(w) for w in numbers[at:at + 4]]
        bones = [int(b) for b in numbers[at + 4:at + 8]]
        position = np.array(numbers[at + 8:at + 11] + ["1"], dtype=np.float64)
        normal = np.array(numbers[at + 11:at + 14] + ["0"], dtype=np.float64)
        at += 14
        m = sum(w * matrices[b] for w, b in zip(weights, bones))
        p, n = m @ position, m @ normal
        lines.append("%.9g %.9g %.9g %.9g %.9g %.9g" % (p[0], p[1], p[2], n[0], n[1], n[2]))
    return "\n".join(lines)


def main(argv):
    kind = argv[1]
    with open(argv[-1]) as source:
        text = source.read()
    numbers = text.split()
    if kind == "floats":
        for line in text.splitlines():
            fields = line.split()
            value_range, start, bits, data = pack_floats([float(v) for v in fields[2:]], int(fields[0]),
                                                         fields[1] == "1")
            print("%.9g %.9g %d %s" % (value_range, start, bits, data.hex() or "-"))
    elif kind == "ints":
        for line in text.splitlines():
            bits, data = pack_ints([int(v) for v in line.split()])
            print("%d %s" % (bits, data.hex() or "-"))
    elif kind == "quats":
        print(pack_quats([float(v) for v in numbers]).hex())
    elif kind == "skin":
        print(skin(numbers))
    elif kind == "normals":
        print(normals(numbers))
    else:
        raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
