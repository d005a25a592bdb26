#!/usr/bin/python3
"""The title and the way back to it, as a player reaches them: the player on the game's own Data,
headless at 480 x 320, driven by scripted input on fresh home folders (the screens told apart as in
PlayerMenus.py, whose helpers this uses).
  - A touch on Play that the system cancels (a window losing the focus while the button is held)
    leaves the title where it is; a real tap on Play then reaches the main menu. From there the
    level menu and its back lead to the main menu, whose own back returns to the title: the level
    menu's back took the main menu's entry off the scene history.
  - The name shows in the prompt while it is typed (with a cursor after it), in place of the
    prompt's own text. While it is not confirmed neither Play nor Levels leaves the title, and the
    prompt stays; once it is confirmed Play leads to the main menu, which shows it.
  PlayerTitleTouches.py <player> <game bundle> <work folder>
"""
import os
import shutil
import sys

from PIL import Image

import PlayerMenus as menus

screens = menus.screens
PLAY = menus.where(screens.TITLE_BUTTONS, "Play Button")
BACK = menus.bar_button("Back Button")


def cancelled(frame, position):
    x, y = menus.point(*position)
    return ["%d touch began 0 %.2f %.2f" % (frame, x, y), "%d touch cancelled 0 %.2f %.2f" % (frame + 2, x, y)]


CANCEL_RUN = (["20 text Ash", "22 keyboard done"] + cancelled(40, PLAY) + menus.tap(80, PLAY)
              + menus.tap(120, menus.where(screens.MAIN_BUTTONS, "Levels Button")) + menus.tap(160, BACK)
              + menus.tap(190, BACK))
CANCEL_SHOTS = [(30, "Title", False), (70, "Title", False), (110, "MainMenu", False), (150, "LevelMenu", False),
                (180, "MainMenu", False), (220, "Title", False)]
LEVELS = menus.where(screens.TITLE_BUTTONS, "Levels Button")
UNCONFIRMED_RUN = (["20 text Serg"] + menus.tap(40, PLAY) + menus.tap(60, LEVELS) + ["85 keyboard done"]
                   + menus.tap(100, PLAY))
UNCONFIRMED_MENU = 130
UNCONFIRMED_SHOTS = [(10, "Title", True), (30, "Title", True), (50, "Title", True), (70, "Title", True),
                     (90, "Title", False), (UNCONFIRMED_MENU, "MainMenu", False)]


def main(player, bundle, work):
    shutil.rmtree(work, ignore_errors=True)
    failures = []

    folder = os.path.join(work, "cancel")
    shots, _ = menus.run(player, bundle, folder, os.path.join(folder, "home"), CANCEL_RUN, failures, "cancel run")
    menus.check_shots(shots, CANCEL_SHOTS, failures, "cancel run")

    folder = os.path.join(work, "unconfirmed")
    shots, _ = menus.run(player, bundle, folder, os.path.join(folder, "home"), UNCONFIRMED_RUN, failures,
                         "unconfirmed run")
    menus.check_shots(shots, UNCONFIRMED_SHOTS, failures, "unconfirmed run")
    # "Serg|" is far shorter than the prompt's "Type your soldier name", and it is there.
    typed = [os.path.join(shots, "frame-%05d.png" % frame) for frame in (10, 30)]
    if all(os.path.exists(path) for path in typed):
        before, after = (menus.prompt_ink(Image.open(path).convert("RGB"), *screens.NAME_PROMPT[1:]) for path in typed)
        if not (before > 100 and 10 < after < 40):
            failures.append("unconfirmed run: the prompt's text is %d pixels wide before typing and %d after 'Serg', "
                            "not the prompt and then the typed name" % (before, after))
    path = os.path.join(shots, "frame-%05d.png" % UNCONFIRMED_MENU)
    if os.path.exists(path) and not menus.inked(Image.open(path).convert("RGB"), menus.label_box("Name Label")):
        failures.append("unconfirmed run: the main menu does not show the name confirmed on the title")

    if failures:
        print("\n".join(failures))
        return 1
    print("a cancelled touch on Play left the title, a tap reached the main menu and back through the level menu "
          "returned to the title; a typed name showed in the prompt, and no way in was taken before it was confirmed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
