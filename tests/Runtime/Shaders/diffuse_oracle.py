"""The colour the "Diffuse" base pass should write, computed independently with numpy.

Arguments, 17 numbers per case (any number of cases): the albedo (r g b a), the ambient light
(r g b), the light's colour (r g b), the direction towards the light in world space (x y z), the
world matrix's rotation about the z axis in degrees and the object-space normal (x y z). Prints
each case's expected 8-bit colour as "r g b a" on a line of its own: albedo * (ambient + light *
max(0, N . L)) with N the normalised world-space normal, each channel clamped and rounded to the
nearest of 255 steps; alpha is the albedo's.
"""
import sys

import numpy as np


def expected(values):
    albedo, ambient, light = values[0:4], values[4:7], values[7:10]
    to_light, degrees, normal = values[10:13], values[13], values[14:17]
    angle = np.radians(degrees)
    rotation = np.array([[np.cos(angle), -np.sin(angle), 0.0],
                         [np.sin(angle), np.cos(angle), 0.0],
                         [0.0, 0.0, 1.0]])
    world_normal = rotation @ normal
    world_normal /= np.linalg.norm(world_normal)
    n_dot_l = max(0.0, float(world_normal @ to_light))
    rgb = albedo[0:3] * (ambient + light * n_dot_l)
    rgba = np.clip(np.append(rgb, albedo[3]), 0.0, 1.0)
    return " ".join(str(int(v)) for v in np.rint(rgba * 255.0))


def main(argv):
    values = np.array([float(v) for v in argv], dtype=np.float64)
    if values.size == 0 or values.size % 17 != 0:
        print("expected 17 numbers per case, got %d" % values.size)
        return 2
    for case in values.reshape(-1, 17):
        print(expected(case))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
