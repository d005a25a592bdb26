"""Closed forms and SciPy answers for the physics kit's tests.

hull-volume: points "x y z" one per line on stdin -> the volume of their convex hull (SciPy).
pendulum-period I m d g amplitude: the period of a physical pendulum with moment of inertia I about
the pivot, mass m, pivot-to-centre distance d, gravity g and amplitude (radians), from the
complete elliptic integral of the first kind.
"""
import math
import sys

import numpy as np
from scipy.spatial import ConvexHull
from scipy.special import ellipk


def main():
    command = sys.argv[1]
    if command == "hull-volume":
        points = np.loadtxt(sys.stdin, ndmin=2)
        print(repr(ConvexHull(points).volume))
    elif command == "pendulum-period":
        inertia, mass, distance, gravity, amplitude = map(float, sys.argv[2:7])
        k = math.sin(amplitude / 2.0)
        print(repr(4.0 * math.sqrt(inertia / (mass * gravity * distance)) * ellipk(k * k)))
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
