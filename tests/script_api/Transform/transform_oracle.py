#!/usr/bin/python3
"""Writes the expected world values of small transform hierarchies as a C# source file.

Each case is a parent and a child with a local position, rotation and scale. The expected values
come from 4x4 matrices built with numpy in double precision: a rotation from its axis and angle by
Rodrigues' formula (not from the quaternion's matrix formula), the local matrix as translation times
rotation times scale, the child's world matrix as the parent's times its own, and its inverse by
numpy.linalg.inv. Directions are turned by the rotations alone.

Inputs are rounded to float32 before anything is computed from them, so the managed side hands the
engine exactly the operands used here.

Usage: transform_oracle.py <output .cs file>
"""

import math
import sys

try:
    import numpy as np
except ImportError:
    print("transform_oracle: numpy is not installed for " + sys.executable +
          " (Debian package python3-numpy); the expected tables cannot be made")
    sys.exit(1)

rng = np.random.default_rng(4102)


def f32(values):
    return np.asarray(values, dtype=np.float64).astype(np.float32).astype(np.float64)


def random_quaternion():
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    angle = rng.uniform(-math.pi, math.pi)
    return f32(list(axis * math.sin(angle / 2)) + [math.cos(angle / 2)])


def rotation_matrix(q):
    """The rotation of the (normalised) quaternion, by Rodrigues' formula from its axis and angle."""
    q = np.asarray(q) / np.linalg.norm(q)
    vector, w = q[:3], q[3]
    sine_half = np.linalg.norm(vector)
    if sine_half < 1e-12:
        return np.eye(3)
    axis = vector / sine_half
    angle = 2.0 * math.atan2(sine_half, w)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * (k @ k)


def trs(position, rotation, scale):
    m = np.eye(4)
    m[:3, :3] = rotation_matrix(rotation) @ np.diag(scale)
    m[:3, 3] = position
    return m


def literal(value):
    text = repr(float(value))
    return text if ("e" in text or "." in text or "inf" in text or "nan" in text) else text + ".0"


def row(values):
    return "new double[] { " + ", ".join(literal(v) for v in values) + " }"


def cases():
    rows = []
    for index in range(12):
        parent_position = f32(rng.uniform(-10, 10, 3))
        parent_rotation = random_quaternion()
        # Uniform scales on even cases, non-uniform on odd ones.
        parent_scale = f32(np.full(3, rng.uniform(0.5, 2.0)) if index % 2 == 0 else rng.uniform(0.5, 2.0, 3))
        child_position = f32(rng.uniform(-5, 5, 3))
        child_rotation = random_quaternion()
        child_scale = f32(rng.uniform(0.5, 2.0, 3))
        point = f32(rng.uniform(-5, 5, 3))
        direction = f32(rng.uniform(-1, 1, 3))

        parent = trs(parent_position, parent_rotation, parent_scale)
        child_world = parent @ trs(child_position, child_rotation, child_scale)
        world_rotation = rotation_matrix(parent_rotation) @ rotation_matrix(child_rotation)
        inverse = np.linalg.inv(child_world)
        homogeneous = np.append(point, 1.0)

        world_position = child_world[:3, 3]
        transformed_point = (child_world @ homogeneous)[:3]
        inverse_point = (inverse @ homogeneous)[:3]
        transformed_direction = world_rotation @ direction
        inverse_direction = world_rotation.T @ direction
        lossy_scale = np.diag(world_rotation.T @ child_world[:3, :3])
        forward = world_rotation @ np.array([0.0, 0.0, 1.0])
        up = world_rotation @ np.array([0.0, 1.0, 0.0])

        values = []
        for part in (parent_position, parent_rotation, parent_scale, child_position, child_rotation, child_scale,
                     point, direction, world_position, transformed_point, inverse_point, transformed_direction,
                     inverse_direction, lossy_scale, forward, up):
            values.extend(part)
        # Matrices in storage order: column by column.
        values.extend(child_world.T.flatten())
        values.extend(inverse.T.flatten())
        rows.append(values)
    return rows


def main():
    if len(sys.argv) != 2:
        print("usage: transform_oracle.py <output .cs file>")
        return 1
    lines = [
        "// Written by transform_oracle.py; do not edit.",
        "namespace ZentroTests",
        "{",
        "    public static class TransformOracle",
        "    {",
        "        // Parent position 0, rotation 3, scale 7; child local position 10, rotation 13, scale 17;",
        "        // probe point 20, probe direction 23; then the child's world position 26, TransformPoint 29,",
        "        // InverseTransformPoint 32, TransformDirection 35, InverseTransformDirection 38,",
        "        // lossy scale 41, forward 44, up 47, local-to-world matrix 50, world-to-local matrix 66.",
        "        public static readonly double[][] Hierarchies = new double[][]",
        "        {",
    ]
    for values in cases():
        lines.append("            " + row(values) + ",")
    lines += ["        };", "    }", "}", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
