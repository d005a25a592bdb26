#!/usr/bin/env python3
"""Runs zentro-player headless on the user-authorization level, once on the sample's built-in
resources and once on the game's. Its script asks twice for a device that was not granted; on each
Data the dialog made from the built-in script takes the GUI alone (the button behind it is neither
drawn nor pressed while a request is open), its Deny button answers the first request and its Allow
button the second, and then the button behind gets the next press.
    authorization_level.py <zentro-player> <sample bundle> <game bundle> <level folder> <work folder>"""
import os
import sys

import numpy
from PIL import Image

from gui_run import LevelRun

player, sample, game, level, work = sys.argv[1:6]
EXPECTED = ["request 1 asked", "request 1 answered: granted False", "request 2 asked",
            "request 2 answered: granted True", "pressed behind"]
# Screen points (origin top left) inside the dialog's frame, and outside it where the button behind
# covers the screen once no request is open.
IN_DIALOG = (30, 200)
OUTSIDE = (10, 10)

failures = []
for name, bundle in (("sample", sample), ("game", game)):
    run = LevelRun(player, bundle, level, os.path.join(work, name), frames=120, every=10)
    lines = [line.split("] ", 1)[1] for line in run.log.splitlines() if line.startswith("[authorization] ")]
    run.check(lines == EXPECTED, f"the probe logged {lines}, expected {EXPECTED}")
    run.check("UserAuthorizationDialog" not in run.log,
              "the dialog's script was not found")

    def shot(frame):
        path = run.shot_path(frame)
        run.check(os.path.exists(path), f"no screenshot of frame {frame}")
        return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int16) if os.path.exists(path) else None

    # Frame 20: the first request's dialog; frame 100: no request, the button behind.
    asking, after = shot(20), shot(100)
    if asking is not None and after is not None:
        def at(image, point):
            return image[point[1], point[0]]
        run.check(at(asking, IN_DIALOG).max() > 20, "frame 20 shows no dialog")
        run.check(at(asking, OUTSIDE).max() <= 20, "frame 20 draws something outside the dialog")
        run.check(at(after, OUTSIDE).max() > 20, "frame 100 shows no button behind the dialog")
    failures += [f"{name}: {failure}" for failure in run.failures]
    if run.failures:
        print(run.log)

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("on both Data the dialog took the GUI alone, Deny and Allow answered it, and the button behind got the next press")
