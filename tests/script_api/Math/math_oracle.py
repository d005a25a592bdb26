#!/usr/bin/python3
"""Writes the expected values of the managed math value types as a C# source file.

The values come from first principles, not from the formulas of the managed code: vectors and
matrices with numpy in double precision, quaternions as 2x2 complex (SU(2)) matrices whose matrix
product is the Hamilton product and whose sandwich product rotates a point, rotations built from
their geometric definition (angle about an axis, basis of a look direction, the shortest arc between
two directions, the great-circle interpolation), hashes from the IEEE bit patterns read with struct (the hash tables carry the inputs as bit
patterns, so NaN payloads and -0 reach the managed side unchanged),
and the scalar functions with Python's math module over the same C library that Mono calls.

Inputs are rounded to float32 before anything is computed from them, so the managed side reads
exactly the operands the oracle used. Each table row holds the inputs followed by the expected
values, as doubles.

Usage: math_oracle.py <output .cs file>
"""

import math
import struct
import sys

try:
    import numpy as np
except ImportError:
    print("math_oracle: numpy is not installed for " + sys.executable +
          " (Debian package python3-numpy); the expected tables cannot be made")
    sys.exit(1)

rng = np.random.default_rng(20261217)


def f32(values):
    return np.asarray(values, dtype=np.float64).astype(np.float32).astype(np.float64)


def bits(value):
    """The 32-bit pattern of a float32 as a signed integer."""
    return struct.unpack("<i", struct.pack("<f", float(value)))[0]


def wrap(value):
    """Two's-complement wrap of a Python integer to int32."""
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


def shl(value, n):
    return wrap(value << n)


def sar(value, n):
    return value >> n  # Python's shift of a negative integer is arithmetic


# ---- quaternions as SU(2) matrices ----------------------------------------------------------------

def su2(q):
    x, y, z, w = q
    return np.array([[complex(w, x), complex(y, z)], [complex(-y, z), complex(w, -x)]])


def from_su2(m):
    return np.array([m[0, 0].imag, m[0, 1].real, m[0, 1].imag, m[0, 0].real])


def hamilton(a, b):
    return from_su2(su2(a) @ su2(b))


def rotate(q, p):
    """q p q* for a unit q, p as a pure quaternion."""
    conjugate = np.array([-q[0], -q[1], -q[2], q[3]])
    r = from_su2(su2(q) @ su2([p[0], p[1], p[2], 0.0]) @ su2(conjugate))
    return r[:3]


def axis_angle(axis, radians):
    axis = np.asarray(axis, dtype=np.float64)
    axis = axis / np.linalg.norm(axis)
    return np.concatenate([axis * math.sin(radians / 2), [math.cos(radians / 2)]])


def rotation_matrix(q):
    return np.column_stack([rotate(q, e) for e in np.eye(3)])


def unit_quaternion():
    q = rng.normal(size=4)
    return f32(q / np.linalg.norm(q))


def vec(n, scale=10.0):
    return f32(rng.uniform(-scale, scale, size=n))


# ---- tables ---------------------------------------------------------------------------------------

tables = {}


def table(name, rows, comment):
    tables[name] = (comment, [np.asarray(r, dtype=np.float64).ravel() for r in rows])


def row(*parts):
    return np.concatenate([np.asarray(p, dtype=np.float64).ravel() for p in parts])


# Vector3: a, b -> cross, dot, distance, |a|, a normalized, angle(a, b) in degrees.
rows = []
for i in range(40):
    a, b = vec(3), vec(3)
    if i % 10 == 0:
        b = f32(a * -2.5)  # opposite directions: the angle is 180
    if i % 10 == 1:
        b = f32(a * 3.0)  # the same direction: 0
    length = np.linalg.norm(a)
    cosine = np.clip(np.dot(a / length, b / np.linalg.norm(b)), -1, 1)
    rows.append(row(a, b, np.cross(a, b), np.dot(a, b), np.linalg.norm(a - b), length, a / length,
                    math.degrees(math.acos(cosine))))
table("Vector3Rows", rows, "a(3) b(3) cross(3) dot distance magnitude(a) normalized(a)(3) angle")

# Vector2: a, b, t -> |a|, a normalized, distance, lerp(a, b, clamp(t)).
rows = []
for i in range(30):
    a, b = vec(2), vec(2)
    t = f32(rng.uniform(-0.5, 1.5))
    tc = min(max(t, 0.0), 1.0)
    rows.append(row(a, b, t, np.linalg.norm(a), a / np.linalg.norm(a), np.linalg.norm(a - b), a + (b - a) * tc))
table("Vector2Rows", rows, "a(2) b(2) t magnitude(a) normalized(a)(2) distance lerp(2)")

# Quaternion products and rotations of points by unit quaternions.
rows = []
for i in range(40):
    a, b = unit_quaternion(), unit_quaternion()
    if i % 8 == 0:
        a = f32(rng.uniform(-3, 3, size=4))  # the product needs no unit length
    p = vec(3)
    rows.append(row(a, b, hamilton(a, b), p, rotate(b, p)))
table("QuaternionProductRows", rows, "a(4) b(4) a*b(4) p(3) b*p(3), b a unit quaternion")

# AngleAxis: degrees, axis of any length -> the quaternion.
rows = []
for i in range(30):
    axis = vec(3, 5.0)
    degrees = f32(rng.uniform(-720, 720))
    rows.append(row(degrees, axis, axis_angle(axis, math.radians(degrees))))
table("AngleAxisRows", rows, "degrees axis(3) quaternion(4)")

# Euler angles in degrees: the rotation about z first, then x, then y.
rows = []
for i in range(30):
    e = f32(rng.uniform(-400, 400, size=3))
    q = hamilton(hamilton(axis_angle([0, 1, 0], math.radians(e[1])), axis_angle([1, 0, 0], math.radians(e[0]))),
                 axis_angle([0, 0, 1], math.radians(e[2])))
    rows.append(row(e, q))
table("EulerRows", rows, "euler degrees(3) quaternion(4), equal up to sign")

# FromToRotation: the shortest arc turning the direction of `from` onto that of `to`.
rows = []
while len(rows) < 30:
    a, b = vec(3), vec(3)
    an, bn = a / np.linalg.norm(a), b / np.linalg.norm(b)
    if np.dot(an, bn) < -0.9:
        continue  # near the antiparallel case the axis is ill-conditioned
    axis = np.cross(an, bn)
    if np.linalg.norm(axis) < 1e-3:
        continue
    rows.append(row(a, b, axis_angle(axis, math.acos(np.clip(np.dot(an, bn), -1, 1)))))
table("FromToRows", rows, "from(3) to(3) quaternion(4)")

# LookRotation(forward) with up (0, 1, 0): z axis onto forward, y axis in the plane of forward and up.
rows = []
while len(rows) < 30:
    f = vec(3)
    z = f / np.linalg.norm(f)
    if abs(z[1]) > 0.95:
        continue
    x = np.cross([0.0, 1.0, 0.0], z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    rows.append(row(f, np.column_stack([x, y, z])))
table("LookRotationRows", rows, "forward(3) rotation matrix(9), row by row")

# Slerp along the shorter arc, for pairs far enough apart to need the great circle.
rows = []
while len(rows) < 30:
    a, b = unit_quaternion(), unit_quaternion()
    d = np.dot(a, b)
    target = b if d >= 0 else -b
    d = abs(d)
    if d > 0.9:
        continue
    t = f32(rng.uniform(0, 1))
    theta = math.acos(d)
    expected = (a * math.sin((1 - t) * theta) + target * math.sin(t * theta)) / math.sin(theta)
    rows.append(row(a, b, t, expected))
table("SlerpRows", rows, "from(4) to(4) t result(4)")

# Matrices, stored column by column: product, inverse, points, TRS.
rows = []
for i in range(25):
    a = f32(rng.uniform(-3, 3, size=(4, 4)))
    while np.linalg.cond(a) > 50:  # well-conditioned, so that float32 inverses stay close
        a = f32(rng.uniform(-3, 3, size=(4, 4)))
    b = f32(rng.uniform(-3, 3, size=(4, 4)))
    p = vec(3)
    h = a @ np.append(p, 1.0)
    rows.append(row(a.ravel(order="F"), b.ravel(order="F"), (a @ b).ravel(order="F"),
                    np.linalg.inv(a).ravel(order="F"), p, h[:3] / h[3], h[:3]))
table("MatrixRows", rows, "a(16) b(16) a*b(16) inverse(a)(16) p(3) MultiplyPoint(3) MultiplyPoint3x4(3)")

rows = []
for i in range(25):
    t, q, s = vec(3), unit_quaternion(), f32(rng.uniform(0.1, 4, size=3) * rng.choice([-1, 1], size=3))
    m = np.eye(4)
    m[:3, :3] = rotation_matrix(q) @ np.diag(s)
    m[:3, 3] = t
    rows.append(row(t, q, s, m.ravel(order="F")))
table("TRSRows", rows, "position(3) rotation(4) scale(3) matrix(16)")

# Scalar functions, each rounded to float32 from the double result of the C library.
special = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, 3.5, -2.5, 1e-7, 123.456, -987.25, 1e30, 0.999]
rows = []
for v in special + list(f32(rng.uniform(-50, 50, size=20))):
    v = float(f32(v))
    rows.append(row(v, f32(math.sin(v)), f32(math.cos(v)), f32(math.tan(v)),
                    f32(math.acos(v)) if -1 <= v <= 1 else math.nan,
                    f32(math.sqrt(v)) if v >= 0 else math.nan, f32(round(v)), math.floor(v) if abs(v) < 2**31 else 0))
table("ScalarRows", rows, "v sin cos tan acos sqrt round floor (floor 0 when out of int range)")

rows = []
for i in range(20):
    y, x = vec(1)[0], vec(1)[0]
    base, power = float(f32(abs(y))), float(f32(rng.uniform(-3, 3)))
    rows.append(row(y, x, f32(math.atan2(y, x)), base, power, f32(math.pow(base, power))))
table("BinaryScalarRows", rows, "y x atan2 base power pow")

# Hashes: the bit patterns of the components, combined with wrapping shifts.
special_floats = [0.0, -0.0, 1.0, -1.0, math.inf, -math.inf, math.nan, 1e-45, -3.5, 1e38, 0.1]


def floats_of(n):
    picks = [special_floats[j] for j in rng.integers(0, len(special_floats), size=n)]
    return [float(f32(v)) if not math.isnan(v) else math.nan for v in picks]


def hash_rows(n, combine, count=25):
    result = []
    for i in range(count):
        values = floats_of(n) if i % 2 == 0 else [float(v) for v in vec(n, 1e6)]
        patterns = [bits(v) for v in values]
        result.append(row(patterns, combine(patterns)))
    return result


def vector4_hash(h):
    return h[0] ^ shl(h[1], 2) ^ sar(h[2], 2) ^ sar(h[3], 1)


def vector3_hash(h):
    return h[0] ^ shl(h[1], 2) ^ sar(h[2], 2)


table("Vector2HashRows", hash_rows(2, lambda h: h[0] ^ shl(h[1], 2)), "bit patterns of x y, hash")
table("Vector3HashRows", hash_rows(3, vector3_hash), "bit patterns of x y z, hash")
table("Vector4HashRows", hash_rows(4, vector4_hash), "bit patterns of x y z w, hash (also Quaternion and Color)")
table("RectHashRows", hash_rows(4, lambda h: h[0] ^ shl(h[2], 2) ^ sar(h[1], 2) ^ sar(h[3], 1)),
      "bit patterns of x y width height, hash")
table("BoundsHashRows", hash_rows(6, lambda h: vector3_hash(h[:3]) ^ shl(vector3_hash(h[3:]), 2)),
      "bit patterns of center(3) extents(3), hash")
table("MatrixHashRows",
      hash_rows(16, lambda h: vector4_hash(h[0:4]) ^ shl(vector4_hash(h[4:8]), 2) ^
                sar(vector4_hash(h[8:12]), 2) ^ sar(vector4_hash(h[12:16]), 1), count=10),
      "bit patterns of the elements(16) in storage order, hash")

rows = []
for i in range(20):
    weights = floats_of(4) if i % 2 == 0 else [float(v) for v in vec(4, 1.0)]
    indexes = [int(v) for v in rng.integers(-2**31, 2**31, size=4)] if i % 3 else [0, 1, 2, 3]
    h = [bits(w) for w in weights]
    expected = (indexes[0] ^ shl(indexes[1], 2) ^ sar(indexes[2], 2) ^ sar(indexes[3], 1) ^
                shl(h[0], 5) ^ shl(h[1], 4) ^ sar(h[2], 4) ^ sar(h[3], 3))
    rows.append(row(h, indexes, expected))
table("BoneWeightHashRows", rows, "bit patterns of weights(4), indexes(4), hash")

# Color to Color32: clamp to 0..1, times 255, truncated.
rows = []
for v in [0.0, 1.0, 0.999, 0.5, 1.5, -0.5, 0.0039215689, 0.99999994, 0.25, 0.75] + list(f32(rng.uniform(-0.2, 1.2, size=14))):
    v = float(f32(v))
    rows.append(row(v, math.trunc(min(max(v, 0.0), 1.0) * 255.0)))
table("Color32Rows", rows, "channel byte")


# ---- output ---------------------------------------------------------------------------------------

def literal(v):
    if math.isnan(v):
        return "double.NaN"
    if math.isinf(v):
        return "double.PositiveInfinity" if v > 0 else "double.NegativeInfinity"
    if v == 0 and math.copysign(1, v) < 0:
        return "-0.0"
    return repr(float(v))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    out = ["// Generated by tests/script_api/Math/math_oracle.py; do not edit.",
           "namespace ZentroTests", "{", "    public static class MathOracle", "    {"]
    for name, (comment, rows) in tables.items():
        out.append("        // " + comment)
        out.append("        public static readonly double[][] " + name + " = {")
        for r in rows:
            out.append("            new double[] { " + ", ".join(literal(v) for v in r) + " },")
        out.append("        };")
    out += ["    }", "}", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


main()
