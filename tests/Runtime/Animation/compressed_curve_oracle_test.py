"""Compressed rotation curves byte for byte: the record that the engine writes against the one the
clip fixture packs from the stored encoding (times in hundredths as differences, rotations in 32
bits, slopes in 6 bits) with the packers of the mesh tests."""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clip_fixture import f32, record_bytes  # noqa: E402


def record(keys, pre, post):
    return record_bytes(keys, pre, post, "Root/Bone").hex()


rng = np.random.default_rng(111)
text, expected = [], []
for case in range(200):
    n = int(rng.integers(1, 7))
    times = np.sort(rng.uniform(-0.6 if case % 7 == 0 else 0.0, 4.0, n)).astype(np.float32)
    keys = []
    for i in range(n):
        q = rng.normal(size=4)
        q /= np.linalg.norm(q)
        if case % 11 == 0:
            q = np.array([0, 0, 0, 1.0])
        slope_in = rng.uniform(-3, 3, 4) if case % 5 else np.zeros(4)
        slope_out = slope_in if case % 2 else rng.uniform(-3, 3, 4)
        key = [float(times[i])] + [float(f32(v)) for v in [*q, *slope_in, *slope_out]]
        keys.append(key)
    pre, post = int(rng.integers(0, 3)), int(rng.integers(0, 3))
    text.append("%d %d %d" % (n, pre, post))
    text += [" ".join("%.9g" % v for v in key) for key in keys]
    expected.append(record(keys, pre, post))

out = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True, text=True,
                     check=True).stdout.split()
assert len(out) == len(expected), (len(out), len(expected))
bad = [i for i, (a, b) in enumerate(zip(out, expected)) if a != b]
for i in bad[:3]:
    print("case %d\n engine %s\n python %s" % (i, out[i], expected[i]))
print("%d of %d records agree byte for byte" % (len(out) - len(bad), len(out)))
sys.exit(1 if bad else 0)
