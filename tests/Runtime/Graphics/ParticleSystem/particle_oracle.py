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
ellipsoid-particles FRAMES: the particles a legacy ellipsoid emitter holds after FRAMES frames of
    0.1 s, its generators freshly seeded (5 for the per-frame counts, 3 for the particles' set-up),
    with no animator (nothing ages or moves), written from the engine's description of the
    emitter's frame, its emission and its set-up draws. The emitter: at (1, 2, 3) + k (0.5, 0, 0)
    in frame k (k from 0), turned 30 degrees about y, simulating in world space; 40 to 60 particles
    a second, energy 1 to 3, size 0.2 to 0.6; ellipsoid (2, 1, 0.5) with minimum range 0.3; local
    velocity (0, 0, 1), world velocity (0, 1, 0), random velocity (1, 2, 3), emitter velocity scale
    0.05, tangent velocity (0.5, 0.25, 1); angular velocity 90 degrees a second plus or minus 45;
    random rotation on.
    Output per particle: "energy startEnergy px py pz vx vy vz size rotation angularVelocity".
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

    def range_float(self, a, b):
        f = self.uniform()
        return f32(a) * f + f32(b) * (f32(1.0) - f)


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


def ellipsoid_particles(frames):
    """The legacy emitter's frames: per frame one count draw from the seed-5 generator, then per
    new particle the set-up draws from the seed-3 generator in their stated order."""
    counts = XorShift(5)
    setup = XorShift(3)
    dt = f32(0.1)
    two_pi = f32(2.0) * f32(3.1415927)
    half = np.radians(30.0) / 2.0
    # The turn about y as a rotation matrix (from its quaternion (0, sin h, 0, cos h)).
    c, s = np.cos(2.0 * half), np.sin(2.0 * half)
    rotation = np.array([[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]]).astype(np.float32)
    local_velocity = np.array([0, 0, 1], dtype=np.float32)
    world_velocity = np.array([0, 1, 0], dtype=np.float32)
    rnd_velocity = np.array([1, 2, 3], dtype=np.float32)
    tangent = np.array([0.5, 0.25, 1.0], dtype=np.float32)
    ellipsoid = np.array([2, 1, 0.5], dtype=np.float32)
    min_range = f32(0.3)
    min_emission, max_emission = f32(40), f32(60)
    min_energy, max_energy = f32(1), f32(3)
    capacity = int(np.ceil(min(max_emission * max_energy, f32(16250))))

    def unit_vector():
        z = f32(1.0) - f32(2.0) * setup.uniform()
        theta = (f32(1.0) - setup.uniform()) * two_pi
        planar = np.sqrt(max(f32(0.0), f32(1.0) - z * z))
        return np.array([np.cos(theta) * planar, np.sin(theta) * planar, z], dtype=np.float32)

    def normalized(v):
        length = np.sqrt(np.sum(v.astype(np.float64) ** 2))
        return (v / length).astype(np.float32) if length > 1e-5 else np.zeros(3, dtype=np.float32)

    particles = []
    carried = f32(0.0)
    current = previous = None
    first_emission = True
    for frame in range(frames):
        position = np.array([1.0 + 0.5 * frame, 2.0, 3.0], dtype=np.float32)
        c = min(counts.range_float(min_emission, max_emission), f32(capacity))
        c = dt * c + carried
        n = int(c)
        carried = c - f32(n)
        n = max(0, min(n, capacity - len(particles)))
        previous, current = current, position
        if n == 0:
            continue
        if first_emission:
            previous = current
            first_emission = False
        inverse_dt = f32(1.0) / dt
        base = rotation @ local_velocity + world_velocity + f32(0.05) * (current - previous) * inverse_dt
        base = base.astype(np.float32)
        for _ in range(min(n, 16250 - len(particles))):
            start_energy = min(max(setup.range_float(min_energy, max_energy), f32(0)), f32(1e20))
            energy = start_energy + dt + f32(0.001)
            advance = setup.range_float(0.0, dt)
            along = setup.uniform()
            p = previous + advance * base + (current - previous) * along
            u = unit_vector()
            g = setup.range_float(min_range, 1.0)
            offset = (ellipsoid * u * np.cbrt(g)).astype(np.float32)
            p = p + rotation @ offset
            ball = unit_vector() * np.cbrt(setup.uniform())
            v = base + rotation @ (rnd_velocity * ball)
            spin = setup.range_float(0.0, two_pi)
            angular = (f32(90.0) + setup.range_float(-45.0, 45.0)) / f32(360.0) * f32(2.0) * f32(3.1415927)
            o = offset
            v = v + rotation @ (normalized(np.array([o[2], 0, -o[0]], dtype=np.float32)) * tangent[0])
            v = v + rotation @ (normalized(np.array([o[0], 0, -o[1]], dtype=np.float32)) * tangent[1])
            v = v + rotation @ (normalized(o) * tangent[2])
            size = setup.range_float(0.2, 0.6)
            particles.append([energy, start_energy, *p, *v, size, spin, angular])
    print("\n".join(" ".join("%.9g" % value for value in particle) for particle in particles))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "curves":
        curves(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "first-particles":
        first_particles(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "ellipsoid-particles":
        ellipsoid_particles(int(sys.argv[2]))
    else:
        sys.exit("unknown command " + command)
