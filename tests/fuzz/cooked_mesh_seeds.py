"""Writes seed inputs for the cooked-mesh fuzzer: the physics kit's cooked form ("ZKCM", version 1,
kind 1 convex or 2 triangles, point count, triangle count, 3 floats per point, 3 uint16 per
triangle, little-endian), for a tetrahedron, a cube's hull and a two-triangle ramp.

    cooked_mesh_seeds.py <folder>
"""
import os
import struct
import sys


def cooked(kind, points, triangles):
    data = b"ZKCM" + struct.pack("<IIII", 1, kind, len(points), len(triangles))
    for p in points:
        data += struct.pack("<3f", *p)
    for t in triangles:
        data += struct.pack("<3H", *t)
    return data


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    tetrahedron = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    cube = [(x, y, z) for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)]
    cube_faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
                  (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
    seeds = {
        "tetrahedron.convex": cooked(1, tetrahedron, [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]),
        "cube.convex": cooked(1, cube, cube_faces),
        "ramp.triangles": cooked(2, [(0, 0, -2), (4, 2, -2), (4, 2, 2), (0, 0, 2)], [(0, 2, 1), (0, 3, 2)]),
        "cube.triangles": cooked(2, cube, cube_faces),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
