#!/usr/bin/python3
"""Reference packers of the mesh tests, written from the bit-stream rules of the packed vectors.

  mesh_oracle.py floats FILE   -> per line "BITS ADJUST values...": range, start, bit size, data (hex)
  mesh_oracle.py ints FILE     -> per line of values: bit size and data bytes (hex)
  mesh_oracle.py quats FILE                -> data bytes (hex)
  mesh_oracle.py normals FILE              -> area-weighted vertex normals, one "x y z" a line
  mesh_oracle.py raster FILE               -> the lit mesh's expected image (hex RGBA) and its edge mask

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


def skin_chain(numbers):
    """As skin, but each bone comes as three matrices (16 floats each, column by column): the root's
    world-to-local, the bone's local-to-world and its bind pose; the skin matrix is their product."""
    bone_count, vertex_count = int(numbers[0]), int(numbers[1])
    at = 2
    flat = []
    for _ in range(bone_count):
        product = np.identity(4)
        for _ in range(3):
            product = product @ np.array(numbers[at:at + 16], dtype=np.float64).reshape(4, 4).T
            at += 16
        flat.extend("%.17g" % v for v in product.T.reshape(16))
    return skin([numbers[0], numbers[1]] + flat + numbers[at:])


def raster(numbers):
    """Rasterises a triangle list as OpenGL does on a size x size target with back faces culled and
    a depth test: pixel (x, y) is covered when its centre (x + 0.5, y + 0.5) lies inside a projected
    front-facing triangle, and shows the nearest one. A covered pixel's colour is colour * (ambient + light colour * max(0, n . l)),
    n the world normal interpolated with perspective correction and normalised, as the diffuse
    shader computes it. Rows bottom first, as glReadPixels returns them.

    Input: size; world, view and projection matrices (16 numbers each, row by row); light direction,
    light colour, ambient and colour (4 each); vertex count and per vertex position and normal;
    index count and the indices of a triangle list.
    Output line 1: the expected RGBA bytes (hex); line 2: one digit per pixel, 1 where a triangle
    edge passes within one pixel of its centre and its neighbours differ, so the pixel-centre rule
    may give either side."""
    values = [float(v) for v in numbers]
    at = 0

    def take(count):
        nonlocal at
        part = np.array(values[at:at + count], dtype=np.float64)
        at += count
        return part

    size = int(take(1)[0])
    world, view, projection = (take(16).reshape(4, 4) for _ in range(3))
    light, light_color, ambient, color = (take(4) for _ in range(4))
    vertex_count = int(take(1)[0])
    vertices = take(6 * vertex_count).reshape(vertex_count, 6)
    index_count = int(take(1)[0])
    indices = take(index_count).astype(np.int64).reshape(-1, 3)

    positions = np.hstack([vertices[:, :3], np.ones((vertex_count, 1))])
    clip = positions @ (projection @ view @ world).T
    ndc = clip[:, :3] / clip[:, 3:4]
    window = np.empty((vertex_count, 3))
    window[:, 0] = (ndc[:, 0] + 1.0) * 0.5 * size
    window[:, 1] = (ndc[:, 1] + 1.0) * 0.5 * size
    window[:, 2] = (ndc[:, 2] + 1.0) * 0.5
    world_normals = vertices[:, 3:] @ world[:3, :3].T

    ys, xs = np.mgrid[0:size, 0:size]
    px = xs + 0.5
    py = ys + 0.5
    depth = np.full((size, size), np.inf)
    image = np.zeros((size, size, 4))
    near_edge = np.zeros((size, size), dtype=bool)
    direction = light[:3] / np.linalg.norm(light[:3])
    for triangle in indices:
        a, b, c = (window[i] for i in triangle)
        area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        for p, q in ((a, b), (b, c), (c, a)):
            edge = q[:2] - p[:2]
            length2 = float(edge @ edge)
            if length2 == 0.0:
                continue
            t = np.clip(((px - p[0]) * edge[0] + (py - p[1]) * edge[1]) / length2, 0.0, 1.0)
            distance = np.hypot(px - (p[0] + t * edge[0]), py - (p[1] + t * edge[1]))
            near_edge |= distance < 1.0
        # The device's front faces run clockwise in window coordinates (y up); the passes cull
        # back faces. Degenerate triangles draw nothing.
        if area >= 0.0:
            continue
        w0 = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area
        w1 = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area
        w2 = 1.0 - w0 - w1
        inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
        z = w0 * a[2] + w1 * b[2] + w2 * c[2]
        nearer = inside & (z < depth) & (z >= 0) & (z <= 1)
        if not nearer.any():
            continue
        depth[nearer] = z[nearer]
        # Perspective-correct weights: screen weights over clip w, renormalised.
        inv = [w / clip[i, 3] for w, i in zip((w0, w1, w2), triangle)]
        total = inv[0] + inv[1] + inv[2]
        normal = sum(inv[k][..., None] * world_normals[triangle[k]] for k in range(3)) / total[..., None]
        # A mesh without normals is only lit by the ambient light (light colour 0).
        lengths = np.linalg.norm(normal, axis=-1, keepdims=True)
        normal = np.divide(normal, lengths, out=np.zeros_like(normal), where=lengths > 0)
        diffuse = np.maximum(0.0, normal @ direction)
        lit = color[:3] * (ambient[:3] + light_color[:3] * diffuse[..., None])
        image[nearer, :3] = lit[nearer]
        image[nearer, 3] = color[3]

    rgba = np.rint(np.clip(image, 0.0, 1.0) * 255.0).astype(np.uint8)
    padded = np.pad(rgba.astype(np.int64), ((1, 1), (1, 1), (0, 0)), mode="edge")
    differs = np.zeros((size, size), dtype=bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            neighbour = padded[1 + dy:1 + dy + size, 1 + dx:1 + dx + size]
            differs |= np.abs(neighbour - rgba).max(axis=-1) > 1
    ambiguous = near_edge & differs
    return rgba.tobytes().hex() + "\n" + "".join("1" if flag else "0" for flag in ambiguous.ravel())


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
    elif kind == "skin-chain":
        print(skin_chain(numbers))
    elif kind == "normals":
        print(normals(numbers))
    elif kind == "raster":
        print(raster(numbers))
    else:
        raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
