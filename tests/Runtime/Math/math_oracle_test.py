#!/usr/bin/python3
"""Checks the engine's math operations against numpy.

The expected values are computed here from first principles, not from the engine's formulas:
matrix products and inverses with numpy.linalg, rotations with Rodrigues' formula, quaternions as
2x2 complex (SU(2)) matrices whose matrix product is the Hamilton product, projections from the
published glOrtho / glFrustum / gluPerspective matrices, frustum corners from the frustum's
geometry, box transforms from the eight transformed corners.

Usage: math_oracle_test.py <path of zentro_math_oracle_driver>
Exits non-zero on any mismatch, and when numpy is missing.
"""

import math
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    print("math_oracle_test: numpy is not installed for " + sys.executable +
          " (Debian package python3-numpy); the oracle cannot run")
    sys.exit(1)

F32 = np.float32
SENTINEL = 7.0
rng = np.random.default_rng(20240611)


def f32(values):
    """Rounds to the float32 values the driver will read."""
    return np.asarray(values, dtype=np.float64).astype(F32).astype(np.float64)


def text(values):
    return " ".join("%.9g" % v for v in np.asarray(values, dtype=np.float64).ravel())


def col_major(m):
    return np.asarray(m).ravel(order="F")


def from_col_major(values, n):
    return np.asarray(values, dtype=np.float64).reshape((n, n), order="F")


# ---- rotation oracles -----------------------------------------------------------------------------

def rodrigues(axis, angle):
    axis = np.asarray(axis, dtype=np.float64)
    axis = axis / np.linalg.norm(axis)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * (k @ k)


def rot_x(a):
    return rodrigues([1, 0, 0], a)


def rot_y(a):
    return rodrigues([0, 1, 0], a)


def rot_z(a):
    return rodrigues([0, 0, 1], a)


def euler_matrix(e):
    # Z first, then X, then Y.
    return rot_y(e[1]) @ rot_x(e[0]) @ rot_z(e[2])


_I = np.array([[1j, 0], [0, -1j]])
_J = np.array([[0, 1], [-1, 0]], dtype=complex)
_K = np.array([[0, 1j], [1j, 0]])


def su2(q):
    x, y, z, w = q
    return w * np.eye(2) + x * _I + y * _J + z * _K


def from_su2(m):
    return np.array([m[0, 0].imag, m[0, 1].real, m[0, 1].imag, m[0, 0].real])


def hamilton(a, b):
    return from_su2(su2(a) @ su2(b))


def axis_angle_quaternion(axis, angle):
    axis = np.asarray(axis, dtype=np.float64)
    axis = axis / np.linalg.norm(axis)
    return np.concatenate([axis * math.sin(angle / 2), [math.cos(angle / 2)]])


def quaternion_rotation(q):
    """Rotation matrix of a unit quaternion from its action v -> q v q*."""
    m = su2(q)
    columns = []
    for e in np.eye(3):
        v = from_su2(m @ su2([e[0], e[1], e[2], 0.0]) @ m.conj().T)
        columns.append(v[:3])
    return np.array(columns).T


def random_unit_vector():
    while True:
        v = rng.normal(size=3)
        n = np.linalg.norm(v)
        if n > 1e-3:
            return v / n


def random_unit_quaternion():
    return axis_angle_quaternion(random_unit_vector(), rng.uniform(-math.pi, math.pi))


def translation(t):
    m = np.eye(4)
    m[:3, 3] = t
    return m


def widen(r3):
    m = np.eye(4)
    m[:3, :3] = r3
    return m


def wrap_angle(a):
    """Into [-0.0001, 2pi - 0.0001]."""
    a = math.fmod(a, 2 * math.pi)
    if a < -0.0001:
        a += 2 * math.pi
    if a > 2 * math.pi - 0.0001:
        a -= 2 * math.pi
    return a


def angle_difference(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


# ---- cases ----------------------------------------------------------------------------------------

class Case:
    def __init__(self, op, args, check, label):
        self.op = op
        self.args = args
        self.check = check  # check(result values) -> None or a failure description
        self.label = label


cases = []


def add(op, args, check, label):
    cases.append(Case(op, list(np.asarray(args, dtype=np.float64).ravel()), check, label))


def close(got, expected, atol, rtol=0.0):
    got = np.asarray(got, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    if got.shape != expected.shape:
        return "expected %d values, got %d" % (expected.size, got.size)
    both_nan = np.isnan(got) & np.isnan(expected)
    same_inf = np.isinf(expected) & (got == expected)
    finite = np.isfinite(expected)
    with np.errstate(invalid="ignore"):
        error = np.where(finite, np.abs(got - expected), 0.0)
        bad = ~(both_nan | same_inf | (finite & (error <= atol + rtol * np.abs(expected))))
    if bad.any():
        i = int(np.argmax(bad))
        return "element %d: got %.9g, expected %.9g" % (i, got.ravel()[i], expected.ravel()[i])
    return None


def expect_close(expected, atol, rtol=0.0, skip=0):
    return lambda got: close(got[skip:], expected, atol, rtol)


def expect_flag_and(flag, expected, atol, rtol=0.0):
    def check(got):
        if bool(got[0]) != flag:
            return "result %s, expected %s" % (bool(got[0]), flag)
        return close(got[1:], expected, atol, rtol)
    return check


def random_matrix(n, scale=10.0, max_condition=50.0):
    while True:
        m = f32(rng.uniform(-scale, scale, size=(n, n)))
        if np.linalg.cond(m) < max_condition:
            return m


def random_affine():
    q = random_unit_quaternion()
    s = rng.uniform(0.3, 3.0, size=3) * rng.choice([-1, 1], size=3)
    return f32(translation(rng.uniform(-20, 20, size=3)) @ widen(quaternion_rotation(q)) @ np.diag(
        np.concatenate([s, [1.0]])))


# Products.
for _ in range(40):
    a, b = f32(rng.uniform(-10, 10, size=(4, 4))), f32(rng.uniform(-10, 10, size=(4, 4)))
    add("mul4", np.concatenate([col_major(a), col_major(b)]), expect_close(col_major(a @ b), 1e-4, 1e-5), "A*B")
    add("mul4self", col_major(a), expect_close(col_major(a @ a), 1e-4, 1e-5), "A*A in place")
    a3, b3 = a[:3, :3], b[:3, :3]
    add("mul3", np.concatenate([col_major(a3), col_major(b3)]), expect_close(col_major(a3 @ b3), 1e-4, 1e-5),
        "3x3 A*B")
for _ in range(30):
    a, b = random_affine(), random_affine()
    garbage = b.copy()
    garbage[3] = f32(rng.uniform(-5, 5, size=4))  # row 3 of the right operand is not read
    add("mulaff", np.concatenate([col_major(a), col_major(garbage)]), expect_close(col_major(a @ b), 1e-4, 1e-5),
        "affine A*B")

# Inverses.
for _ in range(30):
    m = random_matrix(4)
    add("invfull", col_major(m), expect_flag_and(True, col_major(np.linalg.inv(m)), 1e-5, 1e-4), "general inverse")
    a = random_affine()
    add("invfull", col_major(a), expect_flag_and(True, col_major(np.linalg.inv(a)), 1e-5, 1e-4), "affine inverse")
    add("invaff", col_major(a), expect_flag_and(True, col_major(np.linalg.inv(a)), 1e-5, 1e-4), "InvertAffine")
    noisy = a.copy()
    noisy[3] = f32(rng.uniform(-3, 3, size=4))  # the last row is ignored
    add("invaff", col_major(noisy), expect_flag_and(True, col_major(np.linalg.inv(a)), 1e-5, 1e-4),
        "InvertAffine ignores the last row")
    m3 = random_matrix(3)
    add("inv3", col_major(m3), expect_flag_and(True, col_major(np.linalg.inv(m3)), 1e-5, 1e-4), "3x3 inverse")
    add("invT3", col_major(m3), expect_flag_and(True, col_major(np.linalg.inv(m3).T), 1e-5, 1e-4),
        "3x3 inverse transpose")
for fov, aspect, n, f in [(60, 1.5, 0.3, 1000), (90, 1.0, 1, 10), (30, 0.5, 0.01, 100)]:
    c = 1 / math.tan(math.radians(fov) / 2)
    p = f32([[c / aspect, 0, 0, 0], [0, c, 0, 0], [0, 0, (f + n) / (n - f), 2 * f * n / (n - f)], [0, 0, -1, 0]])
    add("invfull", col_major(p), expect_flag_and(True, col_major(np.linalg.inv(p)), 1e-5, 1e-4),
        "projection inverse")

singular4 = []
for i in range(4):
    m = random_matrix(4)
    m[i, :] = 0
    singular4.append((m, "zero row %d" % i))
    m = random_matrix(4)
    m[:, i] = 0
    singular4.append((m, "zero column %d" % i))
for i, j in [(0, 1), (0, 3), (1, 2), (2, 3)]:
    m = random_matrix(4)
    m[j] = m[i]
    singular4.append((m, "rows %d and %d equal" % (i, j)))
    m = random_matrix(4)
    m[j] = 2 * m[i]
    singular4.append((m, "row %d twice row %d" % (j, i)))
singular4.append((np.zeros((4, 4)), "zero matrix"))
for m, label in singular4:
    assert np.linalg.matrix_rank(m) < 4
    add("invfull", col_major(m), expect_flag_and(False, np.zeros(16), 0.0), "singular: " + label)
    add("invfullself", col_major(m), expect_flag_and(False, np.zeros(16), 0.0), "singular in place: " + label)
    m3 = m[:3, :3]
    if np.linalg.matrix_rank(m3) < 3:
        add("inv3", col_major(m3), expect_flag_and(False, np.zeros(9), 0.0), "singular 3x3: " + label)

# Inverting into itself must give exactly the result of inverting into another matrix.
for _ in range(20):
    m = random_matrix(4)
    add("invfull", col_major(m), None, "pair")
    first = cases[-1]
    add("invfullself", col_major(m), None, "pair")
    second = cases[-1]
    first.partner = second

# InvertAffine's determinant threshold: det^2 below 1e-25 is singular.
# Signed permutations of a diagonal keep the determinant exact in float.
for det in [1e-13, 2e-13, 1e-12, 1e-11, 0.0]:
    a = random_affine()
    permutation = np.eye(3)[rng.permutation(3)] * rng.choice([-1, 1], size=3)
    a[:3, :3] = f32(permutation @ np.diag([det, rng.uniform(0.5, 2), rng.uniform(0.5, 2)]))
    true_det = np.linalg.det(a[:3, :3])
    ok = true_det * true_det >= 1e-25
    if abs(math.log10(max(true_det * true_det, 1e-300)) + 25) < 0.3:
        continue  # too close to the threshold for float rounding
    expected = col_major(np.linalg.inv(a)) if ok else np.zeros(16)
    tol = 1e-4 * np.abs(expected).max() if ok else 0.0
    add("invaff", col_major(a), expect_flag_and(bool(ok), expected, tol), "InvertAffine det %g" % det)

# Translation, rotation and scale.
for _ in range(30):
    t = f32(rng.uniform(-50, 50, size=3))
    q = f32(random_unit_quaternion())
    s = f32(rng.uniform(0.2, 4, size=3) * rng.choice([-1, 1], size=3))
    r = widen(quaternion_rotation(q))
    add("tr", np.concatenate([t, q]), expect_close(col_major(translation(t) @ r), 1e-5, 1e-5), "SetTR")
    add("trs", np.concatenate([t, q, s]),
        expect_close(col_major(translation(t) @ r @ np.diag(np.concatenate([s, [1]]))), 1e-5, 1e-5), "SetTRS")
    add("trinv", np.concatenate([t, q]), expect_close(col_major(np.linalg.inv(translation(t) @ r)), 1e-4, 1e-5),
        "SetTRInverse")
    m = f32(rng.uniform(-5, 5, size=(4, 4)))
    v = f32(rng.uniform(-5, 5, size=3))
    add("translate", np.concatenate([col_major(m), v]), expect_close(col_major(m @ translation(v)), 1e-4, 1e-5),
        "Translate")
    add("scale", np.concatenate([col_major(m), v]),
        expect_close(col_major(m @ np.diag(np.concatenate([v, [1]]))), 1e-4, 1e-5), "Scale")


# Projections: the published glOrtho, glFrustum and gluPerspective matrices.
def gl_ortho(l, r, b, t, n, f):
    with np.errstate(all="ignore"):
        return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)],
                         [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                         [0, 0, -2 / (f - n), -(f + n) / (f - n)],
                         [0, 0, 0, 1]])


def gl_frustum(l, r, b, t, n, f):
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0],
                     [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)],
                     [0, 0, -1, 0]])


def glu_perspective(fovy, aspect, n, f):
    with np.errstate(all="ignore"):
        half = np.float64(math.radians(fovy) / 2)
        cot = np.float64(1.0) / np.tan(half)
        return np.array([[cot / np.float64(aspect), 0, 0, 0],
                         [0, cot, 0, 0],
                         [0, 0, np.float64(f + n) / np.float64(n - f), np.float64(2 * f * n) / np.float64(n - f)],
                         [0, 0, -1, 0]])


def glu_perspective_cotan(cot, n, f):
    with np.errstate(all="ignore"):
        return np.array([[cot, 0, 0, 0], [0, cot, 0, 0],
                         [0, 0, np.float64(f + n) / np.float64(n - f), np.float64(2 * f * n) / np.float64(n - f)],
                         [0, 0, -1, 0]])


for _ in range(25):
    l, b, n = f32(rng.uniform(-10, 0, size=3))
    r, t = f32(rng.uniform(0.1, 10, size=2))
    n = f32(rng.uniform(-5, 5))
    f = f32(n + rng.uniform(0.5, 100))
    add("ortho", [l, r, b, t, n, f], expect_close(col_major(gl_ortho(l, r, b, t, n, f)), 1e-6, 1e-5), "SetOrtho")
    fov, aspect = f32(rng.uniform(5, 170)), f32(rng.uniform(0.3, 3))
    n = f32(rng.uniform(0.01, 5))
    f = f32(n + rng.uniform(0.5, 5000))
    add("persp", [fov, aspect, n, f], expect_close(col_major(glu_perspective(fov, aspect, n, f)), 1e-6, 1e-5),
        "SetPerspective")
    c = f32(rng.uniform(0.1, 10))
    add("perspcot", [c, n, f], expect_close(col_major(glu_perspective_cotan(c, n, f)), 1e-6, 1e-5),
        "SetPerspectiveCotan")
# Degenerate parameters are not guarded: they give the infinities and NaNs of the definitions.
for args, label in [((1, 1, -1, 1, 0.1, 10), "left = right"), ((-1, 1, 2, 2, 0.1, 10), "bottom = top"),
                    ((-1, 1, -1, 1, 3, 3), "near = far"), ((-2, 2, -1, 1, 0, 0), "near = far = 0"),
                    ((0, 0, 0, 0, 0, 0), "all zero")]:
    add("ortho", args, expect_close(col_major(gl_ortho(*f32(args))), 1e-6, 1e-5), "SetOrtho " + label)
for args, label in [((0, 1.5, 0.3, 100), "zero field of view"), ((60, 0, 0.3, 100), "zero aspect"),
                    ((60, 1.5, 5, 5), "near = far"), ((60, 1.5, 0, 100), "zero near"),
                    ((180, 1, 1, 2), "180 degrees")]:
    # At 180 degrees the cotangent is about 0 (-4e-8 from float trigonometry): within the tolerance.
    add("persp", args, expect_close(col_major(glu_perspective(*f32(args))), 1e-6, 1e-5), "SetPerspective " + label)
add("perspcot", (1, 2, 2), expect_close(col_major(glu_perspective_cotan(1, 2, 2)), 1e-6), "SetPerspectiveCotan near = far")


# Frustum corners from the frustum's geometry.
def frustum_corners(l, r, b, t, n, f, perspective):
    k = f / n if perspective else 1.0
    near = [(l, b, -n), (r, b, -n), (r, t, -n), (l, t, -n)]
    far = [(x * k, y * k, -f) for (x, y, _) in near]
    return np.array(near + far)


def apply(m, points):
    h = np.hstack([points, np.ones((len(points), 1))]) @ m.T
    return h[:, :3] / h[:, 3:4]


frusta = []
for i in range(20):
    pose = f32(translation(rng.uniform(-30, 30, size=3)) @ widen(quaternion_rotation(random_unit_quaternion())))
    n = float(f32(rng.uniform(0.1, 3)))
    f = float(f32(n * rng.uniform(2, 300)))
    kind = i % 3
    if kind == 0:
        fov, aspect = rng.uniform(20, 120), rng.uniform(0.5, 2)
        t = n * math.tan(math.radians(fov) / 2)
        r = t * aspect
        l, b = -r, -t
        projection = glu_perspective(fov, aspect, n, f)
    elif kind == 1:
        l, b = rng.uniform(-2, -0.1, size=2) * n
        r, t = rng.uniform(0.1, 2, size=2) * n
        projection = gl_frustum(l, r, b, t, n, f)
    else:
        l, b = rng.uniform(-20, -1, size=2)
        r, t = rng.uniform(1, 20, size=2)
        projection = gl_ortho(l, r, b, t, n, f)
    world_to_clip = projection @ np.linalg.inv(pose)
    clip_to_world = f32(np.linalg.inv(world_to_clip))
    corners = apply(pose, frustum_corners(l, r, b, t, n, f, kind != 2))
    scale = max(1.0, np.abs(corners).max())
    add("frustumpoints", col_major(clip_to_world), expect_close(corners.ravel(), 2e-4 * scale), "GetFrustumPoints")
    frusta.append(corners)
add("frustumpoints", np.zeros(16), expect_close(np.zeros(24), 0.0), "GetFrustumPoints with w = 0 everywhere")


def frustum_planes(corners):
    """Six inward planes (unit normal, d) through the faces of the eight corners."""
    faces = [(0, 1, 2), (4, 6, 5), (0, 4, 5), (1, 5, 6), (2, 6, 7), (3, 7, 4)]
    centroid = corners.mean(axis=0)
    planes = []
    for i, j, k in faces:
        normal = np.cross(corners[j] - corners[i], corners[k] - corners[i])
        normal /= np.linalg.norm(normal)
        d = -normal @ corners[i]
        if normal @ centroid + d < 0:
            normal, d = -normal, -d
        planes.append(np.concatenate([normal, [d]]))
    return f32(planes)


def box_corners(c, e):
    return np.array([[c[0] + sx * e[0], c[1] + sy * e[1], c[2] + sz * e[2]]
                     for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)])


for corners in frusta:
    planes = frustum_planes(corners)
    centre, size = corners.mean(axis=0), np.ptp(corners, axis=0).max()
    for _ in range(25):
        c = f32(centre + rng.uniform(-1, 1, size=3) * size)
        e = f32(rng.uniform(0, 0.3, size=3) * size)
        scaled = f32(planes * rng.uniform(0.5, 3, size=(6, 1)))  # the test needs no unit normals
        distances = box_corners(c, e) @ scaled[:, :3].T + scaled[:, 3]
        nearest = distances.max(axis=0)
        if np.abs(nearest).min() < 1e-3 * size:
            continue
        expected = bool((nearest >= 0).all())
        add("aabbplanes", np.concatenate([c, e, [6], scaled.ravel()]), expect_close([expected], 0.0),
            "box against frustum planes")
        r = f32(rng.uniform(0, 0.3) * size)
        sphere = planes[:, :3] @ c + planes[:, 3] + r
        if np.abs(sphere).min() < 1e-3 * size:
            continue
        add("sphereplanes", np.concatenate([c, [r], [6], planes.ravel()]),
            expect_close([bool((sphere >= 0).all())], 0.0), "sphere against frustum planes")
add("aabbplanes", [1e6, 0, 0, 1, 1, 1, 0], expect_close([1], 0.0), "no planes")
add("sphereplanes", [1e6, 0, 0, 1, 0], expect_close([1], 0.0), "no planes")

# Boxes moved into other spaces: the box around the eight moved corners.
for _ in range(30):
    c = f32(rng.uniform(-10, 10, size=3))
    e = f32(rng.uniform(0, 5, size=3))
    m = random_affine()
    m[:3, :3] += f32(rng.uniform(-0.5, 0.5, size=(3, 3)))  # shear too
    moved = apply(m, box_corners(c, e))
    lo, hi = moved.min(axis=0), moved.max(axis=0)
    add("transformaabb", np.concatenate([c, e, col_major(m)]),
        expect_close(np.concatenate([(lo + hi) / 2, (hi - lo) / 2]), 1e-4, 1e-5), "TransformAABB")
    p = f32(rng.uniform(-10, 10, size=3))
    q = f32(random_unit_quaternion())
    r3 = quaternion_rotation(q)
    moved = box_corners(c, e) @ r3.T + p
    lo, hi = moved.min(axis=0), moved.max(axis=0)
    add("aabbposrot", np.concatenate([c, e, p, q]),
        expect_close(np.concatenate([(lo + hi) / 2, (hi - lo) / 2]), 1e-4, 1e-5), "TransformAABBByPositionRotation")
    moved = (box_corners(c, e) - p) @ r3
    lo, hi = moved.min(axis=0), moved.max(axis=0)
    add("invaabbposrot", np.concatenate([c, e, p, q]),
        expect_close(np.concatenate([(lo + hi) / 2, (hi - lo) / 2]), 1e-4, 1e-5),
        "InverseTransformAABBByPositionRotation")

# Quaternion algebra.
for _ in range(30):
    a, b = f32(rng.uniform(-2, 2, size=4)), f32(rng.uniform(-2, 2, size=4))
    add("qmul", np.concatenate([a, b]), expect_close(hamilton(a, b), 1e-5, 1e-5), "Hamilton product")
    add("qconj", a, expect_close(from_su2(su2(a).conj().T), 0.0), "conjugate")
    add("qnormsafe", a, expect_close(a / np.linalg.norm(a), 1e-6, 1e-6), "NormalizeSafe")
for q, label in [((0, 0, 0, 0), "zero"), ((1e-6, -1e-6, 1e-6, 1e-6), "length 2e-6"),
                 ((0, 0, 0, 9e-6), "length 9e-6")]:
    add("qnormsafe", q, expect_close([0, 0, 0, 1], 0.0), "NormalizeSafe of a " + label + " quaternion")
add("qnormsafe", (0, 2e-5, 0, 0), expect_close([0, 1, 0, 0], 1e-6), "NormalizeSafe just above the threshold")


def nlerp(a, b, t):
    if a @ b < 0:
        b = -b
    r = a + t * (b - a)
    return r / np.linalg.norm(r)


def true_slerp(a, b, t):
    """a * (a^-1 b)^t along the shorter arc."""
    if a @ b < 0:
        b = -b
    relative = hamilton(np.array([-a[0], -a[1], -a[2], a[3]]), b)
    half = math.atan2(np.linalg.norm(relative[:3]), relative[3])
    if half == 0:
        return a
    axis = relative[:3] / np.linalg.norm(relative[:3])
    power = np.concatenate([axis * math.sin(t * half), [math.cos(t * half)]])
    return hamilton(a, power)


for i in range(60):
    a = f32(random_unit_quaternion())
    b = f32(random_unit_quaternion())
    if i % 3 == 0:  # close rotations: the linear path
        b = f32(hamilton(a, axis_angle_quaternion(random_unit_vector(), rng.uniform(0, 0.5))))
        if i % 2:
            b = -b
    d = abs(float(F32(a[0] * b[0]) + F32(a[1] * b[1]) + F32(a[2] * b[2]) + F32(a[3] * b[3])))
    if abs(d - 0.95) < 1e-3:
        continue
    t = float(f32(rng.choice([0.0, 0.25, 0.5, 0.75, 1.0, rng.uniform(0, 1)])))
    add("qlerp", np.concatenate([a, b, [t]]), expect_close(nlerp(a, b, t), 2e-6), "Lerp")
    expected = nlerp(a, b, t) if d >= 0.95 else true_slerp(a, b, t)
    add("slerp", np.concatenate([a, b, [t]]), expect_close(expected, 2e-6),
        "Slerp (%s)" % ("linear" if d >= 0.95 else "spherical"))
identity = np.array([0.0, 0, 0, 1])
for d, linear in [(0.95, True), (0.9499, False), (-0.95, True), (-0.9499, False)]:
    dd = float(F32(d))
    b = f32([math.sqrt(1 - dd * dd), 0, 0, dd])
    assert float(F32(b[3])) == dd
    for t in [0.25, 0.75]:
        expected = nlerp(identity, b, t) if linear else true_slerp(identity, b, t)
        other = true_slerp(identity, b, t) if linear else nlerp(identity, b, t)
        assert np.abs(expected - other).max() > 2e-4  # the two paths are told apart
        add("slerp", np.concatenate([identity, b, [t]]), expect_close(expected, 2e-6),
            "Slerp at dot %g takes the %s path" % (d, "linear" if linear else "spherical"))
for _ in range(5):
    a = f32(random_unit_quaternion())
    for t in [0.0, 0.3, 1.0]:
        add("slerp", np.concatenate([a, -a, [t]]), expect_close(a, 1e-6), "Slerp of opposite quaternions")

# Rotation conversions.
for _ in range(30):
    q = f32(random_unit_quaternion())
    r = quaternion_rotation(q)
    add("q2m", q, expect_close(col_major(r), 2e-6), "QuaternionToMatrix 3x3")
    add("q2m4", q, expect_close(col_major(widen(r)), 2e-6), "QuaternionToMatrix 4x4")

m2q_cases = []
for _ in range(30):
    m2q_cases.append((random_unit_vector(), rng.uniform(-math.pi, math.pi)))
for axis in np.eye(3):
    m2q_cases.append((axis, math.pi))
    m2q_cases.append((axis, 0.9 * math.pi))
    m2q_cases.append((axis + 0.1 * random_unit_vector(), 2.5))
m2q_cases.append(((1, 0, 0), 0.0))
for axis, angle in m2q_cases:
    expected = axis_angle_quaternion(axis, angle)
    m = f32(rodrigues(axis, angle))

    def check(got, expected=expected):
        got = np.asarray(got)
        return close(got, expected, 5e-6) and close(-got, expected, 5e-6)
    add("m2q", col_major(m), check, "MatrixToQuaternion, angle %.3f" % angle)

euler_cases = [f32(rng.uniform(-2 * math.pi, 2 * math.pi, size=3)) for _ in range(40)]
for e in euler_cases:
    add("e2q", e, expect_close(hamilton(hamilton(axis_angle_quaternion([0, 1, 0], e[1]),
                                                 axis_angle_quaternion([1, 0, 0], e[0])),
                                        axis_angle_quaternion([0, 0, 1], e[2])), 2e-6),
        "EulerToQuaternion")

    def convention(got, e=e):
        # The same rotation as turning about Z, then X, then Y.
        return close(col_major(quaternion_rotation(np.asarray(got) / np.linalg.norm(got))),
                     col_major(euler_matrix(e)), 5e-6)
    add("e2q", e, convention, "EulerToQuaternion turns about Z, X, Y")


def expect_euler(e_in, general):
    wrapped = [wrap_angle(a) for a in e_in]

    def check(got):
        got = np.asarray(got)
        flag = None
        if len(got) == 4:
            flag, got = bool(got[0]), got[1:]
            if flag != general:
                return "result %s, expected %s" % (flag, general)
        for a in got:
            if not (-0.0001 <= a <= 2 * math.pi - 0.0001 + 1e-6):
                return "angle %.9g outside [-0.0001, 2pi - 0.0001]" % a
        if general:
            for i in range(3):
                if angle_difference(got[i], wrapped[i]) > 2e-5:
                    return "angle %d: got %.9g, expected %.9g" % (i, got[i], wrapped[i])
        else:
            if got[2] != 0:
                return "z is %.9g at gimbal lock, expected 0" % got[2]
            error = close(col_major(euler_matrix(got)), col_major(euler_matrix(e_in)), 1e-5)
            if error:
                return "angles do not reproduce the rotation: " + error
        return None
    return check


for e in euler_cases:
    e = e.copy()
    e[0] = float(f32(rng.uniform(-math.radians(87), math.radians(87))))
    q = axis_angle_quaternion([0, 1, 0], e[1])
    q = hamilton(hamilton(q, axis_angle_quaternion([1, 0, 0], e[0])), axis_angle_quaternion([0, 0, 1], e[2]))
    add("q2e", f32(q), expect_euler(e, True), "QuaternionToEuler")
    add("m2e", col_major(f32(euler_matrix(e))), expect_euler(e, True), "MatrixToEuler")
for x in [math.pi / 2, -math.pi / 2]:
    for _ in range(4):
        e = np.array([x, rng.uniform(-math.pi, math.pi), rng.uniform(-math.pi, math.pi)])
        add("m2e", col_major(f32(euler_matrix(e))), expect_euler(e, False), "MatrixToEuler at gimbal lock")

# From-to rotations.
fromto = []
for _ in range(30):
    fromto.append((f32(random_unit_vector()), f32(random_unit_vector()), "random"))
for axis in np.eye(3):
    fromto.append((axis, -axis, "opposite along an axis"))
    fromto.append((axis, axis, "equal"))
for _ in range(5):
    v = f32(random_unit_vector())
    fromto.append((v, -v, "opposite"))
    w = f32(rodrigues(np.cross(v, random_unit_vector()), math.radians(179)) @ v)
    fromto.append((v, w, "179 degrees apart"))
for a, b, label in fromto:
    dot = float(np.dot(a, b))
    if dot < -0.999999:
        def check(got, a=a):
            m = from_col_major(got, 3)
            return (close(m @ a, -a, 1e-5) or close(m.T @ m, np.eye(3), 1e-5) or
                    close([np.linalg.det(m)], [1], 1e-5) or close(m @ m, np.eye(3), 1e-5))
    elif dot > 0.999999:
        def check(got):
            return close(got, col_major(np.eye(3)), 0.0)
    else:
        axis = np.cross(a, b)
        expected = rodrigues(axis, math.atan2(np.linalg.norm(axis), dot))

        def check(got, expected=expected):
            return close(got, col_major(expected), 2e-5)
    add("fromto", np.concatenate([a, b]), check, "FromToRotation " + label)
for _ in range(15):
    a = f32(random_unit_vector() * rng.uniform(0.01, 50))
    b = f32(random_unit_vector() * rng.uniform(0.01, 50))
    axis = np.cross(a, b)
    expected = rodrigues(axis, math.atan2(np.linalg.norm(axis), a @ b))

    def check(got, expected=expected):
        got = np.asarray(got)
        return close([np.linalg.norm(got)], [1], 1e-5) or close(col_major(quaternion_rotation(got)),
                                                                 col_major(expected), 2e-5)
    add("fromtoqsafe", np.concatenate([a, b]), check, "FromToQuaternionSafe")
for a, b, label in [((0, 0, 0), (1, 0, 0), "zero from"), ((0, 1, 0), (0, 0, 0), "zero to"),
                    ((5e-6, 0, 0), (0, 1, 0), "short from")]:
    add("fromtoqsafe", np.concatenate([a, b]), expect_close([0, 0, 0, 1], 0.0), "FromToQuaternionSafe " + label)

# Look rotations: z along view, y in the plane of view and up (Gram-Schmidt).
for _ in range(30):
    view = f32(random_unit_vector() * rng.uniform(0.01, 20))
    up = f32(random_unit_vector() * rng.uniform(0.01, 20))
    z = view / np.linalg.norm(view)
    y = up - (up @ z) * z
    if np.linalg.norm(y) < 1e-2 * np.linalg.norm(up):
        continue
    y /= np.linalg.norm(y)
    expected = np.column_stack([np.cross(y, z), y, z])
    add("lookm", np.concatenate([view, up]), expect_flag_and(True, col_major(expected), 2e-5), "LookRotationToMatrix")

    def check(got, expected=expected):
        if got[0] != 1:
            return "failed"
        q = np.asarray(got[1:])
        return close([np.linalg.norm(q)], [1], 1e-5) or close(col_major(quaternion_rotation(q)),
                                                               col_major(expected), 2e-5)
    add("lookq", np.concatenate([view, up]), check, "LookRotationToQuaternion")
for view, up, label in [((0, 0, 0), (0, 1, 0), "zero view"), ((0, 5e-6, 0), (1, 0, 0), "short view"),
                        ((1, 2, 3), (0, 0, 0), "zero up"), ((1, 2, 3), (3, 6, 9), "up along view"),
                        ((0, 1, 0), (0, -1, 0), "up against view")]:
    add("lookm", np.concatenate([view, up]), expect_flag_and(False, np.full(9, SENTINEL), 0.0),
        "LookRotationToMatrix " + label)
    add("lookq", np.concatenate([view, up]), expect_flag_and(False, np.full(4, SENTINEL), 0.0),
        "LookRotationToQuaternion " + label)

# Vector helpers.
for _ in range(20):
    a = f32(rng.uniform(-10, 10, size=3))
    b = f32(rng.uniform(-10, 10, size=3))
    ua = a / np.linalg.norm(a)
    ub = b - (b @ ua) * ua
    add("orthonormalize", np.concatenate([a, b]), expect_close(np.concatenate([ua, ub / np.linalg.norm(ub)]), 1e-5),
        "OrthoNormalize")
    scale = 10.0 ** rng.integers(-4, 30)
    v = f32(rng.uniform(-1, 1, size=3) * scale)
    v_used = np.where(np.abs(v) < 1e-5, 0, v)
    add("normrobust", v, expect_close(np.concatenate([v_used / np.linalg.norm(v_used), [1 / np.linalg.norm(v_used)]]),
                                      1e-6, 1e-5), "NormalizeRobust")
add("orthonormalize", [0, 0, 0, 0, 3, 4], expect_close([1, 0, 0, 0, 0.6, 0.8], 1e-6),
    "OrthoNormalize with a zero first vector")
for a, b in [((0, 0, 2), (0, 0, 5)), ((1, 2, 0.5), (2, 4, 1)), ((1, 0, 0), (0, 0, 0))]:
    ua = np.asarray(a) / np.linalg.norm(a)

    def check(got, ua=ua):
        got = np.asarray(got)
        return (close(got[:3], ua, 1e-6) or close([np.linalg.norm(got[3:])], [1], 1e-6) or
                close([got[3:] @ ua], [0], 1e-6))
    add("orthonormalize", np.concatenate([a, b]), check, "OrthoNormalize with b along a")
for v, expected in [((0, 0, 0), (0, 1, 0, 0)), ((1e-6, 2, 0), (0, 1, 0, 0.5)),
                    ((3, 3, 0), (1 / math.sqrt(2), 1 / math.sqrt(2), 0, 1 / math.sqrt(18))),
                    ((-3e38, 3e38, 0), (-1 / math.sqrt(2), 1 / math.sqrt(2), 0, 1 / (3e38 * math.sqrt(2))))]:
    add("normrobust", v, expect_close(expected, 1e-7, 1e-6), "NormalizeRobust edge")


# ---- run ------------------------------------------------------------------------------------------

def main():
    if len(sys.argv) != 2:
        print("usage: math_oracle_test.py <driver>")
        return 2
    request = "".join("%s %s\n" % (c.op, text(c.args)) for c in cases)
    run = subprocess.run([sys.argv[1]], input=request, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print("driver exited with %d\n%s" % (run.returncode, run.stderr))
        return 1
    lines = run.stdout.splitlines()
    if len(lines) != len(cases):
        print("driver answered %d lines for %d cases" % (len(lines), len(cases)))
        return 1

    failures = 0
    per_op = {}
    for case, line in zip(cases, lines):
        if line.startswith("error"):
            error = line
        else:
            # Nine digits name a float exactly once rounded back to float.
            values = f32([float(v) for v in line.split()])
            error = case.check(values) if case.check else None
        partner = getattr(case, "partner", None)
        if partner is not None:
            other = lines[cases.index(partner)]
            if other != line:
                error = "inverting in place gave %s, into another matrix %s" % (other, line)
        passed, failed = per_op.get(case.op, (0, 0))
        if error:
            failures += 1
            failed += 1
            print("FAIL %s (%s): %s\n  input: %s" % (case.op, case.label, error, text(case.args)))
        else:
            passed += 1
        per_op[case.op] = (passed, failed)
    for op in sorted(per_op):
        print("%-16s %4d right, %d wrong" % (op, per_op[op][0], per_op[op][1]))
    print("math oracle: %d cases, %d failed" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
