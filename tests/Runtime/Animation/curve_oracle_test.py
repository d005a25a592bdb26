"""Float curves against SciPy's CubicHermiteSpline on random segments."""
import subprocess
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline

rng = np.random.default_rng(1234)
text = []
expected = []
for _ in range(200):
    n = int(rng.integers(2, 7))
    times = np.cumsum(rng.uniform(0.05, 2.0, n)) - 1.0
    times = times.astype(np.float32).astype(np.float64)
    values = rng.uniform(-5, 5, n).astype(np.float32).astype(np.float64)
    slopes = rng.uniform(-4, 4, n).astype(np.float32).astype(np.float64)
    spline = CubicHermiteSpline(times, values, slopes)
    ts = rng.uniform(times[0], times[-1], 20).astype(np.float32).astype(np.float64)
    ts = np.sort(ts)
    text.append("%d" % n)
    text += ["%.9g %.9g %.9g %.9g" % (t, v, s, s) for t, v, s in zip(times, values, slopes)]
    text.append("%d" % len(ts))
    text += ["%.9g" % t for t in ts]
    expected += list(spline(ts))

out = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True, text=True,
                     check=True).stdout.split()
got = np.array(out, dtype=np.float64).reshape(-1, 2)
expected = np.array(expected)
err = np.max(np.abs(got - expected[:, None]) / np.maximum(1.0, np.abs(expected[:, None])))
print("max relative difference %.3g over %d evaluations" % (err, len(expected)))
sys.exit(0 if err < 2e-4 else 1)
