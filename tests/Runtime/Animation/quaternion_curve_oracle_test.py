"""Vector3 and Quaternion curves (EvaluateClamped, per component, not normalised) against SciPy's
CubicHermiteSpline on random segments; an infinite slope holds all components at the key."""
import subprocess
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline

rng = np.random.default_rng(2727)
f32 = lambda a: np.asarray(a, dtype=np.float32).astype(np.float64)
text = []
expected = []
for case in range(150):
    kind = 4 if case % 3 else 3
    n = int(rng.integers(2, 6))
    times = f32(np.cumsum(rng.uniform(0.05, 1.5, n)) - 0.5)
    values = f32(rng.uniform(-1, 1, (n, kind)))
    ins = f32(rng.uniform(-3, 3, (n, kind)))
    outs = f32(rng.uniform(-3, 3, (n, kind)))
    stepped = kind == 4 and case % 10 == 1
    if stepped:
        outs[0, int(rng.integers(0, kind))] = np.inf   # the first segment holds its first key
    ts = np.sort(f32(rng.uniform(times[0], times[-1], 12)))
    text.append("%d %d" % (kind, n))
    for i in range(n):
        text.append(" ".join("%.9g" % x for x in [times[i], *values[i], *ins[i], *outs[i]]))
    text.append("%d" % len(ts))
    text += ["%.9g" % t for t in ts]
    for t in ts:
        seg = min(max(int(np.searchsorted(times, t, side="right")) - 1, 0), n - 2)
        a, b = seg, seg + 1
        row = []
        held = not np.all(np.isfinite(np.concatenate([outs[a], ins[b]])))   # the segment's eight slopes
        for c in range(kind):
            if held:
                row.append(values[a][c])
                continue
            spline = CubicHermiteSpline([times[a], times[b]], [values[a][c], values[b][c]], [outs[a][c], ins[b][c]])
            row.append(float(spline(t)))
        expected.append(row)

out = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True, text=True, check=True).stdout
got = [list(map(float, line.split())) for line in out.strip().splitlines()]
assert len(got) == len(expected), (len(got), len(expected))
worst = 0.0
for g, e in zip(got, expected):
    assert len(g) == len(e)
    for x, y in zip(g, e):
        worst = max(worst, abs(x - y) / max(1.0, abs(y)))
print("max relative difference %.3g over %d evaluations" % (worst, len(expected)))
sys.exit(0 if worst < 2e-4 else 1)
