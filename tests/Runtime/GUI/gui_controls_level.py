#!/usr/bin/env python3
"""Runs zentro-player headless on the GUI controls level under scripted input (presses, drags, the
on-screen keyboard's text and done) and checks what the controls returned, from the probe's log
lines, and where they were drawn, from screenshots of frames 0, 20 and 40 on the built-in skin.
    gui_controls_level.py <zentro-player> <bundle folder holding Data> <level content folder> <work folder>"""
import os
import sys

import numpy
from PIL import Image

from gui_run import LevelRun

level = LevelRun(*sys.argv[1:5], frames=50, every=20)
log, check = level.log, level.check
check("Exception" not in log, "a script failed")

# The probe's lines: frame=N|name=value|... whenever a repaint's results changed.
states = {}
for line in log.splitlines():
    if line.startswith("[ctl] "):
        fields = dict(part.split("=", 1) for part in line[6:].split("|"))
        states[int(fields.pop("frame"))] = fields


def at(frame):
    """The state the probe last logged at or before the frame."""
    known = [f for f in states if f <= frame]
    return states[max(known)] if known else {}


def expect(frame, **wanted):
    got = at(frame)
    for key, value in wanted.items():
        check(got.get(key) == value, f"frame {frame}: {key} is {got.get(key)!r}, expected {value!r}")


# Six characters in the field of maximum length 3: the first three, and its keyboard opens with them.
expect(1, f1="abc", hot="0", kb1="-")
expect(5, f1="abc", kb1="open:abc")
check(at(5).get("hot") not in (None, "0"), "the press on the first field did not take the pointer")
# The release gives the pointer back.
expect(6, hot="0")
expect(8, f1="uvw", kb1="open:uvwxyz")
# The second field's keyboard: the first field stops following its own.
expect(10, kb1="none", kb2="open:hello")
expect(13, f1="uvw", f2="world", kb2="open:world")
expect(14, f2="world", kb2="none", changed="field2")
# The password comes back only in the repaint where the keyboard is done.
check(all(at(f).get("pw") == "pw" for f in range(1, 22)), "the password changed before its keyboard was done")
expect(22, pw="secret1", changed="password")
# The slider's thumb dragged: one value per pixel (110 wide, thumb 12, paddings -1), then clamped.
expect(26, hs="64.00")
expect(27, hs="100.00")
expect(28, hot="0")
# The window dragged by the point 20, 10 from its corner; the next GUI.Window returns the moved
# rectangle.
expect(32, tb="2", hot="0")
expect(35, grid="3", tb="2", hot="0")
expect(38, win="40,350")
expect(39, win="80,370")
expect(40, hot="0")


def shot(frame):
    path = level.shot_path(frame)
    check(os.path.exists(path), f"no screenshot of frame {frame}")
    if not os.path.exists(path):
        return None
    image = numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int16)
    check(image.shape == (480, 320, 3), f"screenshot of frame {frame} is {image.shape}, expected 320 x 480")
    check(image.max() > 100, f"the screenshot of frame {frame} is blank")
    return image


def near(image, x, y, colour, tolerance=14):
    return all(abs(int(g) - int(colour[i:i + 2], 16)) <= tolerance for g, i in zip(image[y, x], (1, 3, 5)))


def masks(image):
    """The ink runs (mask characters) along the password field's middle rows, left of the frame's
    filtered edge."""
    ink = image[134:150, 14:128].max(axis=2).max(axis=0) > 150
    return int(numpy.count_nonzero(ink[1:] & ~ink[:-1]) + (1 if ink[0] else 0))


def colour_check(image, frame, x, y, colour, what):
    check(near(image, x, y, colour), f"frame {frame}: {what} at ({x}, {y}) is {image[y, x]}, expected {colour}")


first, middle, last = shot(0), shot(20), shot(40)
if first is not None:
    # Every control where the script placed it: the fields' dark fill, the slider's trough and
    # thumb at the start, the toolbar's first cell on, the window frame at its first place.
    colour_check(first, 0, 140, 16, "#181818", "the first field's fill")
    colour_check(first, 0, 200, 16, "#303030", "the horizontal slider's trough")
    colour_check(first, 0, 175, 16, "#808080", "the slider's thumb at 0")
    colour_check(first, 0, 176, 246, "#7a5a20", "the toolbar's selected first cell")
    colour_check(first, 0, 300, 246, "#505050", "the toolbar's last cell")
    colour_check(first, 0, 181, 275, "#7a5a20", "the grid's selected first cell")
    colour_check(first, 0, 60, 400, "#282828", "the draggable window at its first place, not focused")
    check(masks(first) == 2, f"the password field shows {masks(first)} mask characters, expected 2")
if middle is not None:
    check(masks(middle) == 7, f"frame 20: the password field shows {masks(middle)} mask characters while typed, expected 7")
if last is not None:
    colour_check(last, 40, 275, 16, "#808080", "the slider's thumb at 100")
    colour_check(last, 40, 200, 16, "#303030", "the slider's trough behind the thumb")
    colour_check(last, 40, 300, 246, "#7a5a20", "the toolbar's picked third cell")
    colour_check(last, 40, 176, 246, "#505050", "the toolbar's first cell, no longer on")
    check(masks(last) == 7, f"frame 40: the password field shows {masks(last)} mask characters, expected 7")
    # The window moved: its old place is empty, its new one drawn over the window behind.
    check(last[400, 40].max() < 20, f"the dragged window's old place is drawn: {last[400, 40]}")
    colour_check(last, 40, 100, 440, "#303848", "the dragged window at its new place, focused")
    colour_check(last, 40, 250, 460, "#282828", "the window behind it")

level.finish("the GUI controls level typed, dragged, picked and drew as expected")
