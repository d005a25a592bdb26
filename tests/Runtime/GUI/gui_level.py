#!/usr/bin/env python3
"""Runs zentro-player headless on the GUI level under scripted mouse input and checks what the
immediate-mode GUI did: the depth probes' log (input front to back, repaints back to front, equal
depths in the order of enabling, no mouse move dispatched, a used event stopping), the
controls' log (one click, one toggle), and a screenshot of the screen log's 20 lines and the
controls on the built-in skin, cut by the GUI clip texture where their content overflows, with
two-line labels aligned line by line.
    gui_level.py <zentro-player> <bundle folder holding Data> <level content folder> <work folder>"""
import os
import sys

import numpy
from PIL import Image

from gui_run import LevelRun, text_bands

level = LevelRun(*sys.argv[1:5], frames=60, every=50)
log, check = level.log, level.check
check("[gui] screen log objects 1" in log, "the screen log did not make exactly one object")
probe = [line.split()[1:] for line in log.splitlines() if line.startswith("[gui-depth] ")]


def order(frame, kind):
    return [p[2] for p in probe if p[0] == str(frame) and p[1] == kind]


check(order(10, "Repaint") == ["A", "D", "B", "C"], f"repaint order {order(10, 'Repaint')}, expected A D B C")
check(order(20, "MouseDown") == ["C", "B", "D", "A"], f"press order {order(20, 'MouseDown')}, expected C B D A")
check(order(22, "MouseUp") == ["C", "B", "D", "A"], f"release order {order(22, 'MouseUp')}, expected C B D A")
# The button (depth 1) uses its press and release: the probe behind it (depth 2) never sees them.
check(order(30, "MouseDown") == ["C", "B", "D"], f"press on the button reached {order(30, 'MouseDown')}")
check(order(32, "MouseUp") == ["C", "B", "D"], f"release on the button reached {order(32, 'MouseUp')}")
check(not any(p[1] == "MouseMove" for p in probe), "a mouse move was dispatched")
check(log.count("[gui] button clicked") == 1, "the button did not click exactly once")
check(log.count("[gui] toggle True") == 1 and "[gui] toggle False" not in log, "the toggle did not flip once")

shot_path = level.shot_path(50)
check(os.path.exists(shot_path), "no screenshot of frame 50")
if os.path.exists(shot_path):
    shot = numpy.asarray(Image.open(shot_path).convert("RGB"), dtype=numpy.int16)
    check(shot.shape == (480, 320, 3), f"screenshot of {shot.shape}, expected 320 x 480")
    check(shot.max() > 100, "the screenshot is blank")
    # The screen log: ink rows in its column, grouped into text lines.
    column = shot[:, :150].max(axis=2) > 128
    bands = text_bands(column)
    check(len(bands) == 20, f"{len(bands)} lines of the screen log drawn, expected 20")
    if len(bands) == 20:
        right = [numpy.nonzero(column[a:b + 1].any(axis=0))[0].max() for a, b in bands]
        # Oldest first: lines 6 to 9 are narrower than lines 10 to 25.
        check(max(right[:4]) < min(right[4:]), f"the log's lines are not oldest first (right edges {right})")
        check(bands[0][0] < 12, f"the first line starts at y {bands[0][0]}, not at the layout's top")

    def near(x, y, want, tolerance=60):
        got = shot[y, x]
        return all(abs(int(g) - w) <= tolerance for g, w in zip(got, want))

    # The built-in skin's backgrounds and the picture come out in their own colours.
    check(near(245, 45, (0x20, 0x3c, 0x78), 12), f"the box's blue background at (245, 45) is {shot[45, 245]}")
    check(near(200, 130, (0x50, 0x50, 0x50), 12), f"the button's grey background at (200, 130) is {shot[130, 200]}")
    check(near(190, 172, (0xa0, 0x30, 0x20), 12), f"the toggle's red 'on' background at (190, 172) is {shot[172, 190]}")
    check(near(190, 200, (0xe0, 0x20, 0x20), 12), f"the picture's red quadrant at (190, 200) is {shot[200, 190]}")
    check(near(235, 200, (255, 255, 255), 12), f"the picture's white quadrant at (235, 200) is {shot[200, 235]}")
    check(near(265, 195, (0xe0, 0x20, 0x20), 12) and near(292, 195, (255, 255, 255), 12),
          f"the unblended picture at (265, 195) and (292, 195) is {shot[195, 265]} and {shot[195, 292]}")
    # The narrow label: its text is drawn inside the content rectangle (x 183 to 217) and cut there.
    label = shot[262:286].max(axis=2) > 128
    check(label[:, 183:217].any(), "the narrow label's text is not drawn")
    check(not label[:, 218:258].any(), "the narrow label's text runs past its content rectangle")
    # The two-line labels: each line centred on the label's middle, or ending at its right edge.
    def text_lines(top, bottom):
        ink = shot[top:bottom, 180:312].max(axis=2) > 128
        lines, start = [], None
        for y, row in enumerate(list(ink.any(axis=1)) + [False]):
            if row and start is None:
                start = y
            elif not row and start is not None:
                columns = numpy.nonzero(ink[start:y].any(axis=0))[0]
                lines.append((180 + columns.min(), 180 + columns.max()))
                start = None
        return lines

    centred = text_lines(298, 365)
    check(len(centred) == 2, f"the centred label has {len(centred)} lines of ink, expected 2")
    if len(centred) == 2:
        (wide_left, wide_right), (short_left, short_right) = centred
        check(short_left > wide_left + 30, f"the centred label's short line starts at x {short_left}, the wide one at {wide_left}")
        middles = [(left + right) / 2 for left, right in centred]
        check(all(abs(m - middles[0]) <= 2 for m in middles), f"the centred label's lines have middles {middles}")
        check(abs(middles[0] - 245) <= 6, f"the centred label's lines are centred on x {middles[0]}, not on its middle")
    right = text_lines(368, 435)
    check(len(right) == 2, f"the right-aligned label has {len(right)} lines of ink, expected 2")
    if len(right) == 2:
        (wide_left, wide_right), (short_left, short_right) = right
        check(short_left > wide_left + 30, f"the right-aligned label's short line starts at x {short_left}, the wide one at {wide_left}")
        check(abs(short_right - wide_right) <= 2, f"the right-aligned label's lines end at x {wide_right} and {short_right}")
        check(wide_right > 290, f"the right-aligned label's lines end at x {wide_right}, not at its right edge")
    check(shot[440:470, 180:310].max() < 40, "something is drawn below the controls")

level.finish("the GUI level dispatched, drew and logged as expected")
