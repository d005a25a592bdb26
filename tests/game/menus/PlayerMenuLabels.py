#!/usr/bin/python3
"""What the loadout and its shop show a player, on both screen sizes: the player on the game's own
Data, headless at 480 x 320 and at 1024 x 768 (--view-size 384x512@2), driven by scripted taps on a
fresh home from the title through the main menu and the level menu to the loadout (screens told
apart as in PlayerMenus.py, whose helpers this uses).
  - The top bar's coin and gem figures carry their icons.
  - The loadout's level bar has its label, and no part of its fill stands at the screen's edge.
  - In the shop, a gun still locked shows its own rating bars under their labels (Power, Speed,
    Ammo); a skill shows its level on the detail and no rating bars.
  PlayerMenuLabels.py <player> <game bundle> <work folder>
"""
import os
import shutil
import sys

from PIL import Image

import PlayerMenus as menus

screens = menus.screens
# (name, --view-size, the screen in points)
SIZES = [("480x320", "320x480@1", (480, 320)), ("1024x768", "384x512@2", (512, 384))]
FRAMES = 320
SLOT_GUN = next((x, y) for name, x, y in screens.SLOTS if name == "Slot 0")
SLOT_SKILL = next((x, y) for name, x, y in screens.SLOTS if name == "Slot 1")
CLOSE = menus.where(screens.SHOP_BUTTONS, "Close Button")


def cell(index):
    """The world point of the shop list's cell at an index, the list slid open."""
    top = screens.LIST_PANEL[1] + screens.LIST_SIZE[1] / 2 - screens.CELL_HEIGHT / 2
    return screens.LIST_OPEN, top - index * (screens.CELL_HEIGHT + 4)


# Frames of the screenshots: the loadout, the shop with the locked gun chosen (the Marshal's second
# gun: his level 1 is below its level 3) and the shop's skills with the first chosen.
LOADOUT, LOCKED_GUN, SKILL = 130, 210, 300


class Screen:
    """Taps and pixels of one screen size: world points to view points, and to the screenshot's
    pixels (which are the points times the screen's scale)."""

    def __init__(self, points):
        self.points = points

    def point(self, x, y):
        return self.points[0] / 2 + x - 0.5, self.points[1] - (self.points[1] / 2 + y + 0.5)

    def tap(self, frame, position):
        x, y = self.point(*position)
        return ["%d touch began 0 %.2f %.2f" % (frame, x, y), "%d touch ended 0 %.2f %.2f" % (frame + 2, x, y)]

    def script(self):
        return (["20 text Ash", "22 keyboard done"]
                + self.tap(40, menus.where(screens.TITLE_BUTTONS, "Play Button"))
                + self.tap(70, menus.where(screens.MAIN_BUTTONS, "Levels Button"))
                + self.tap(100, menus.where(screens.LEVEL_BUTTONS, "Level Button 3"))
                + self.tap(140, SLOT_GUN) + self.tap(190, cell(1)) + self.tap(220, CLOSE)
                + self.tap(260, SLOT_SKILL) + self.tap(285, cell(0)))

    def pixel(self, image, x, y):
        scale = image.width / self.points[0]
        px, py = self.point(x, y)
        return image.getpixel((int(px * scale), int(py * scale)))[:3]

    def inked(self, image, x, y, half_width, half_height=5):
        """Whether the font's white lies in the box around a world point."""
        scale = image.width / self.points[0]
        left, top = self.point(x - half_width, y + half_height)
        region = tuple(int(v * scale) for v in (left, top, left + 2 * half_width, top + 2 * half_height))
        return image.crop(region).convert("L").getextrema()[1] > 200


def rating_segment(bar):
    return screens.RATINGS_X[1], screens.RATINGS_Y[bar]


def check(screen, shots, size, failures):
    def shot(frame):
        return Image.open(os.path.join(shots, "frame-%05d.png" % frame)).convert("RGB")

    loadout, locked, skill = shot(LOADOUT), shot(LOCKED_GUN), shot(SKILL)
    where = "%s frame %d" % (size, LOADOUT)
    for name, frame, x, y in screens.BAR_ICONS:
        if not menus.close(screen.pixel(loadout, x, y), menus.colour(frame)):
            failures.append("%s: the top bar's %s is not shown" % (where, name))
    mask_x = screens.BAR_FRAME_X - screens.BAR_TRAVEL / 2 - screens.BAR_MASK_SIZE[0] / 2
    if not screen.inked(loadout, mask_x + 20, screens.BARS_Y[0], 14):
        failures.append("%s: the loadout's level bar has no label" % where)
    half_width = screen.points[0] / 2
    edge = [screen.pixel(loadout, -half_width + dx, screens.BARS_Y[0]) for dx in range(0, 12, 2)]
    if any(menus.close(p, menus.colour("bar_fill")) for p in edge):
        failures.append("%s: the level bar's fill stands at the screen's edge" % where)
    where = "%s frame %d (a locked gun)" % (size, LOCKED_GUN)
    for bar, text in enumerate(["Power", "Speed", "Ammo"]):
        if not screen.inked(locked, screens.RATINGS_X[0], screens.RATINGS_Y[bar], 14):
            failures.append("%s: the %s bar has no label" % (where, text))
        if not menus.close(screen.pixel(locked, *rating_segment(bar)), menus.colour("rating")):
            failures.append("%s: the %s bar shows no rating" % (where, text))
    where = "%s frame %d (a skill)" % (size, SKILL)
    for bar in range(3):
        if menus.close(screen.pixel(skill, *rating_segment(bar)), menus.colour("rating")):
            failures.append("%s: rating bar %d is shown" % (where, bar + 1))
    x, y = screens.DETAIL["Detail Second"]
    if not screen.inked(skill, x, y, 20):
        failures.append("%s: the detail does not show the skill's level" % where)


def main(player, bundle, work):
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    menus.FRAMES, menus.SHOT_EVERY = FRAMES, 10
    for size, view, points in SIZES:
        screen = Screen(points)
        menus.VIEW = view
        folder = os.path.join(work, size)
        shots, _ = menus.run(player, bundle, folder, os.path.join(folder, "home"), screen.script(), failures, size)
        if not failures:
            check(screen, shots, size, failures)
    if failures:
        print("\n".join(failures))
        return 1
    print("on both screens the top bar's figures carry their icons, the level bar its label, a locked gun "
          "its own bars under their labels and a skill its level without gun bars")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
