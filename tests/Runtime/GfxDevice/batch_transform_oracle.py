#!/usr/bin/python3
"""numpy's reading of the dynamic batch's vertex transform.

Input file (argument 1): a line "matrix" with 16 floats (column-major), then one line per vertex:
"px py pz nx ny nz tx ty tz tw". Prints per vertex the transformed position (M x (p, 1)), normal
(upper 3 x 3 of M times n, not renormalized) and tangent (3 x 3 part times t.xyz, w copied).
"""

import sys

import numpy as np

lines = open(sys.argv[1]).read().split("\n")
matrix = np.array([float(v) for v in lines[0].split()[1:]], dtype=np.float64).reshape(4, 4).T
for line in lines[1:]:
    if not line.strip():
        continue
    values = np.array([float(v) for v in line.split()], dtype=np.float64)
    position = matrix @ np.append(values[0:3], 1.0)
    normal = matrix[:3, :3] @ values[3:6]
    tangent = matrix[:3, :3] @ values[6:9]
    print(" ".join("%.9g" % v for v in list(position[:3]) + list(normal) + list(tangent) + [values[9]]))
