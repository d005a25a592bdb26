"""Barycentric weights for the light-probe tests, computed with numpy.

    light_probe_oracle.py <input file>

Each input line is "tet x y z q0x q0y q0z q1x ... q3z" (a position and a tetrahedron's four corners)
or "outer x y z nx ny nz q0x ... q2z" (a position, one direction shared by the three hull normals,
and the hull triangle). Each output line holds the weights: four for a tetrahedron (solving
p = sum w_i q_i with sum w_i = 1), three for an outer cell (the position moved along the normal
onto the triangle's plane, then the same system for the triangle).
"""
import sys

import numpy as np

for line in open(sys.argv[1], encoding="utf-8"):
    kind, *values = line.split()
    v = np.array([float(x) for x in values])
    p = v[0:3]
    if kind == "tet":
        q = v[3:15].reshape(4, 3)
        system = np.vstack([q.T, np.ones(4)])
        w = np.linalg.solve(system, np.append(p, 1.0))
    else:
        n, q = v[3:6], v[6:15].reshape(3, 3)
        # p - t n lies in the triangle's plane; then p - t n = sum w_i q_i, sum w_i = 1.
        system = np.vstack([np.column_stack([q.T, n]), [1, 1, 1, 0]])
        w = np.linalg.solve(system, np.append(p, 1.0))[:3]
    print(" ".join(f"{x:.7f}" for x in w))
