#!/usr/bin/env python3
"""Runs zentro-player headless on the sprite-kit level under its scripted touches and checks the
driver's log (the control events in order, the push button's states, the joystick's sprites, the
tracker's shared arrays, the animation's frames, the label) and a screenshot of the sprite batch
against an image that ImageMagick composes from the same atlas cells at the same places.
    sprite_level.py <zentro-player> <bundle folder holding Data> <content folder> <work folder>"""
import math
import os
import re
import shutil
import subprocess
import sys

import numpy
from PIL import Image

player, bundle, content, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
shots = os.path.join(work, "shots")
here = os.path.dirname(os.path.abspath(__file__))
run = subprocess.run([player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"), "--frames", "130",
                      "--input", os.path.join(here, "SpriteLevel", "touches.txt"), "--screenshot-every", "120",
                      "--out", shots],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
log = run.stdout.decode("utf-8", "replace")
with open(os.path.join(work, "player.log"), "w") as out:
    out.write(log)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


check(run.returncode == 0, f"exit code {run.returncode}")
for bad in ("Exception", "Failed to load component", "missing"):
    check(bad not in log, f"the log reports '{bad}'")
lines = [line[len("[sprites] "):] for line in log.splitlines() if line.startswith("[sprites] ")]
check("ready" in lines, "the driver never got ready")
check("screen 320 x 480" in lines, "the screen is not 320 x 480")
check("screen to ui (-50, 20) (590, 980)" in lines, "ScreenToUI of the screen's corners is not the viewport's corners")
check("label glyphs 15" in lines, "the label's 16 characters less the tab are not 15 glyphs")

# --- the control events, in order ---
PI = math.pi
expected = [
    ("push", 0), ("toggle", 0), ("toggle", 1), ("select", 0), "select deselected", ("select", 0),
    ("knob", 0), ("knob", 1, 3 * PI / 2, 0), ("knob", 2),
    ("joystick", 0), "joystick sprites at (60, 140)", ("joystick", 1, 0, 50), "joystick sprites at (110, 140)",
    ("joystick", 2), "joystick sprites at (60, 140)",
    ("zoom", 0), ("zoom", 1, 50, 0), ("zoom", 2),
    ("push", 0),
    ("drag", 0), ("drag", 1, 11, 0), ("drag", 2),
    ("rotate", 0), ("rotate", 1, 0.1 - 6.2 + 2 * PI, 0), ("rotate", 2),
]
seen = [line for line in lines if line.startswith(("event ", "joystick ", "select "))]
for index, want in enumerate(expected):
    if index >= len(seen):
        check(False, f"event {index}: expected {want}, the log ends")
        break
    got = seen[index]
    if isinstance(want, str):
        check(got == want, f"event {index}: expected '{want}', got '{got}'")
        continue
    fields = got.split()
    name, number = want[0], want[1]
    values = list(want[2:]) or [0, 0]
    ok = fields[0] == "event" and fields[1] == name and int(fields[2]) == number and all(
        abs(float(f) - v) < 0.01 for f, v in zip(fields[3:5], values))
    check(ok, f"event {index}: expected {want}, got '{got}'")
check(len(seen) == len(expected), f"{len(seen)} events and joystick lines, expected {len(expected)}: {seen[len(expected):]}")
states = [line.split()[-1] for line in lines if line.startswith("push state ")]
check(states == ["1", "0"] * 5, f"the push button's states: {states}")
shared = [line for line in lines if line.startswith("shared arrays ")]
check(bool(shared) and shared[-1] == "shared arrays none same one same two same", f"the tracker's arrays: {shared[-1:]}")
frames = [int(re.match(r"frame (\d) at \(280, 270\)", line).group(1)) for line in lines
          if re.match(r"frame (\d) at \(280, 270\)", line)]
check(len(set(frames)) == 4, f"the animated node at (280, 270) shows the four frames: {sorted(set(frames))}")
check(len(frames) == len([line for line in lines if line.startswith("frame ")]), "the animated node left (280, 270)")

# --- the batch on the screen against ImageMagick's composite of the same cells ---
# (cell, centre x, centre y, layer, transform), kit space: x right, y up; drawn by layer, within a
# layer by material (none of these overlap another of their layer).
atlas = os.path.join(content, "textures", "atlas.png")
quads = [
    (0, 40, 440, 0, []), (2, 280, 330, 0, ["-rotate", "-90"]), (0, 200, 400, 0, ["-flip"]),
    (1, 56, 424, 1, []), (2, 120, 440, 2, ["-flop"]), (3, 136, 430, 3, []),
]
command = ["convert", "-size", "320x480", "xc:rgb(128,128,128)"]
for cell, x, y, layer, transform in sorted(quads, key=lambda q: q[3]):
    left, top = math.trunc(x - 16), 480 - (math.trunc(y - 16) + 32)
    command += ["(", atlas, "-crop", f"32x32+{cell * 32}+0", "+repage", *transform, ")", "-geometry", f"+{left}+{top}",
                "-composite"]
# The clip sprite of layer 1: its quad (244, 384)-(276, 416) cut at x 250, so the cell loses its
# six leftmost columns.
command += ["(", atlas, "-crop", "26x32+38+0", "+repage", ")", "-geometry", "+250+64", "-composite"]
expected_path = os.path.join(work, "expected.png")
command += ["-alpha", "off", expected_path]
subprocess.run(command, check=True)
shot_path = os.path.join(shots, "frame-00120.png")
if not os.path.exists(shot_path):
    check(False, "no screenshot of frame 120")
else:
    # Rows 0-179 of the image are the kit's y 300-480, where only the batch's sprites lie.
    shot = numpy.asarray(Image.open(shot_path).convert("RGB"), dtype=numpy.int16)[:180]
    want = numpy.asarray(Image.open(expected_path).convert("RGB"), dtype=numpy.int16)[:180]
    # The screen is 16 bits a pixel (5, 6, 5): each channel is within 8 of what was drawn.
    difference = numpy.abs(shot - want).max(axis=2)
    off = int((difference > 10).sum())
    check(off <= 40, f"{off} pixels of the batch differ from the composite by more than 10 (largest {difference.max()})")
    coloured = int((numpy.abs(shot - 128).max(axis=2) > 40).sum())
    check(coloured > 5000, f"only {coloured} pixels of the batch are not the grey background")
    if off > 40:
        Image.fromarray((numpy.minimum(difference * 8, 255)).astype(numpy.uint8)).save(os.path.join(work, "difference.png"))

if failures:
    print("\n".join(lines))
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print(f"{len(expected)} control events in order, the batch matches its composite")
