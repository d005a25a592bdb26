#!/usr/bin/env python3
"""Runs zentro-player headless on the game resources level twice. On the game's built-in resources
the game's screen log draws its three lines (ink rows in its corner of the screenshot) and a label
measures its text, with no resource reported missing. On the same resources without the GUI's, the
missing skin and font are each reported once over the whole run, the skin standing in for the
missing one is made once, and the label measures only its padding.
    game_resources_level.py <zentro-player> <bundle with the GUI's> <bundle without> <level folder> <work folder>"""
import os
import re
import sys

import numpy
from PIL import Image

from gui_run import LevelRun, text_bands

player, with_gui, without_gui, level, work = sys.argv[1:6]
SKIN_MISSING = "The resource GameSkin/GameSkin.guiskin could not be loaded from the resource file!"
FONT_MISSING = "Couldn't load default font or font material!"


def label_size(run):
    found = re.search(r"\[gui-resources\] label size (\S+) x (\S+) after 30 repaints", run.log)
    run.check(found is not None, "the level did not measure its label after its 30th repaint")
    return (float(found.group(1)), float(found.group(2))) if found else (0, 0)


# The frame bound only ends a run that goes wrong: the level quits after its 30th repaint.
game = LevelRun(player, with_gui, level, os.path.join(work, "game"), frames=300, every=20)
check = game.check
width, height = label_size(game)
check(width > 40 and height > 12, f"the label measures {width} x {height} on the game's resources")
check("could not be loaded" not in game.log and FONT_MISSING not in game.log,
      "a built-in resource was reported missing on the game's resources")
shot_path = game.shot_path(20)
check(os.path.exists(shot_path), "no screenshot of frame 20")
if os.path.exists(shot_path):
    shot = numpy.asarray(Image.open(shot_path).convert("RGB"), dtype=numpy.int16)
    bands = text_bands(shot[:, :160].max(axis=2) > 128)
    check(len(bands) == 3, f"{len(bands)} lines of the screen log drawn, expected 3")
    if bands:
        check(bands[0][0] < 12, f"the screen log's first line starts at y {bands[0][0]}, not at the top")
    check(not shot[:, 160:].max(axis=2).any(), "something is drawn right of the screen log")

bare = LevelRun(player, without_gui, level, os.path.join(work, "bare"), frames=300, every=20)
width, height = label_size(bare)
bare.check(width < 10 and height < 10, f"the label measures {width} x {height} without a font")
bare.check(bare.log.count(SKIN_MISSING) == 1, f"the missing skin was reported {bare.log.count(SKIN_MISSING)} times, not once")
bare.check(bare.log.count(FONT_MISSING) == 1, f"the missing font was reported {bare.log.count(FONT_MISSING)} times, not once")
# The skin of default styles that stands in for the missing one is made once.
made = bare.log.count("Instance of GUISkin couldn't be created")
bare.check(made <= 1, f"the stand-in skin was made {made} times, not once")

game.failures += bare.failures
if bare.failures:
    print(bare.log)
game.finish("the screen log drew on the game's resources, and the missing GUI resources were reported once")
