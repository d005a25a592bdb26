"""Independent models for the particle tests.

curves SEED COUNT: random curves of two or three keys from time 0 to 1, each followed by sample
    times and the values of SciPy's CubicHermiteSpline through the keys there.
    Output per curve: "n", n lines "time value inSlope outSlope", "m", m lines "t value".
first-particles SEED COUNT: the start values of the first COUNT particles of a system seeded with
    SEED, as the test's system sets them up (written from the engine's description of the
    generator, its seeding, its uniform floats and the order of the draws):
    lifetime random between the constants 1 and 3, start size between 0.5 and 1.5, start speed 2,
    colour random between (255, 0, 0, 255) and (0, 0, 255, 128), a cone of radius 0.5 and angle 30
    degrees, an emitter at (1, 2, 3) simulating in world space.
    Output per particle: "r R G B A size lifetime px py pz vx vy vz".
"""
import sys

import numpy as np

f32 = np.float32
MASK = 0xFFFFFFFF


class XorShift:
    def __init__(self, seed):
        self.x = seed & MASK
        self.y = (self.x * 1812433253 + 1) & MASK
        self.z = (self.y * 1812433253 + 1) & MASK
        self.w = (self.z * 1812433253 + 1) & MASK

    def next_uint(self):
        t = (self.x ^ (self.x << 11)) & MASK
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & MASK
        return self.w

    def uniform(self):
        return f32(self.next_uint() % (1 << 23)) * f32(1.192093e-7)


def curves(seed, count):
    from scipy.interpolate import CubicHermiteSpline

    rng = np.random.default_rng(seed)
    out = []
    for _ in range(count):
        n = int(rng.integers(2, 4))
        times = [0.0] + sorted(rng.uniform(0.2, 0.8, n - 2).tolist()) + [1.0]
        times = np.array(times, dtype=np.float32).astype(np.float64)
        values = rng.uniform(-5, 5, n).astype(np.float32).astype(np.float64)
        slopes = rng.uniform(-4, 4, n).astype(np.float32).astype(np.float64)
        spline = CubicHermiteSpline(times, values, slopes)
        ts = np.sort(rng.uniform(0.0, 1.0, 12).astype(np.float32).astype(np.float64))
        out.append("%d" % n)
        out += ["%.9g %.9g %.9g %.9g" % (t, v, s, s) for t, v, s in zip(times, values, slopes)]
        out.append("%d" % len(ts))
        out += ["%.9g %.9g" % (t, v) for t, v in zip(ts, spline(ts))]
    print("\n".join(out))


def blend_bytes(a, b, r):
    w = int(f32(r) * f32(255.0) + f32(0.5))
    return (a + (((b - a) * w) >> 8)) & 0xFF


def first_particles(seed, count):
    initial = XorShift(seed)
    shape = XorShift(seed)
    two_pi = f32(2.0) * f32(3.1415927)
    angle = f32(30.0) / f32(360.0) * f32(2.0) * f32(3.1415927)
    radius = f32(0.5)
    emitter = np.array([1, 2, 3], dtype=np.float32)
    lines = []
    for _ in range(count):
        r = initial.uniform()
        one = f32(1.0) - r
        colour = [blend_bytes(lo, hi, r) for lo, hi in zip((255, 0, 0, 255), (0, 0, 255, 128))]
        size = max(r * f32(1.5) + one * f32(0.5), f32(0))
        lifetime = max(r * f32(3.0) + one * f32(1.0), f32(0))

        def disk():
            theta = (f32(1.0) - shape.uniform()) * two_pi
            rho = np.sqrt(f32(1.0) - shape.uniform())
            return rho * np.cos(theta), rho * np.sin(theta)

        d1 = disk()
        d2 = disk()
        position = emitter + np.array([radius * d1[0], radius * d1[1], 0], dtype=np.float32)
        direction = np.array([np.sin(angle) * d2[0], np.sin(angle) * d2[1], np.cos(angle)], dtype=np.float32)
        direction = direction / np.sqrt(np.sum(direction * direction))
        velocity = direction * f32(2.0)
        lines.append(" ".join(["%.9g" % r] + ["%d" % c for c in colour] +
                              ["%.9g" % v for v in [size, lifetime, *position, *velocity]]))
    print("\n".join(lines))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "curves":
        curves(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "first-particles":
        first_particles(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit("unknown command " + command)
