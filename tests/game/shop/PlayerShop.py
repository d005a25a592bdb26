#!/usr/bin/python3
"""The loadout, shop, stats and options screens end to end: the player on the game's own Data
(game/content, built by the data builder), headless at 480 x 320, driven by scripted touches, its
sound captured through SDL's disk driver. The first run starts on a fresh home: title -> main menu
-> level menu -> loadout, where the first equipment slot opens the shop; the laser sight (12.5 coins in its
record: 12 shown and taken, and 2 gems) is bought and equipped and the shop closed; Done goes back to the level menu ->
stats -> options, where the music slider is pulled to its start -> the bar's level button -> back
to the main menu. The menu music is heard until the slider, and not after it. The second run
restarts on the same home: the loadout shows the laser sight in its slot and the coins left, the shop
marks it owned, and no menu music plays until the music slider, reached through the shop's close,
Done, the stats and the options, is drawn past its end; then the music plays again. The settings
file holds the switches. Screens are told apart by their frames' colours in the screenshots
(game/content/screens/make_screens.py).
  PlayerShop.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "menus"))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "data"))
import PlayerMenus as menus  # noqa: E402
import saved_copy  # noqa: E402
from PlayerMenus import screens, tap, where, bar_button, pixel, close, inked, box, label_box  # noqa: E402

CIPHER_KEY = "Emberline-Save-Key-01"
FRAMES = [520, 420]


def at(rows, name):
    """The world point of a (name, x, y) row."""
    return next((x, y) for row, x, y in rows if row == name)


SLOT3 = at(screens.SLOTS, "Slot 3")
LIST_X = screens.LIST_OPEN
FIRST_CELL_Y = screens.LIST_PANEL[1] + screens.LIST_SIZE[1] / 2 - screens.CELL_HEIGHT / 2
BUY = where(screens.SHOP_BUTTONS, "Equip Button")  # alone, the buy button stands in the equip button's place
EQUIP = BUY
CLOSE = where(screens.SHOP_BUTTONS, "Close Button")
DONE = where(screens.LOADOUT_BUTTONS, "Done Button")
LOADOUT = where(screens.LEVEL_BUTTONS, "Level Button 3")
STATS = where(screens.LEVEL_BUTTONS, "Level Button 4")
OPTIONS = where(screens.STATS_BUTTONS, "Options Button")
LOADOUT_NEXT = where(screens.LOADOUT_BUTTONS, "Next Button")
STATS_NEXT = where(screens.STATS_BUTTONS, "Next Button")
MUSIC = next((x, y) for name, x, y, _, _ in screens.SLIDERS if name == "Music Slider")
MUSIC_OFF = (MUSIC[0] - screens.SLIDER_SIZE[0] / 2 + 1, MUSIC[1])
MUSIC_OFF_FRAME = 400

FIRST_RUN = (["20 text Sergeant", "22 keyboard done"]
             + tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
             + tap(100, LOADOUT) + tap(140, SLOT3) + tap(180, (LIST_X, FIRST_CELL_Y)) + tap(200, BUY) + tap(220, EQUIP)
             + tap(240, CLOSE) + tap(280, DONE) + tap(320, STATS) + tap(360, OPTIONS) + tap(MUSIC_OFF_FRAME, MUSIC_OFF)
             + tap(430, bar_button("Levels Bar Button")) + tap(470, bar_button("Back Button")))
MUSIC_ON_FRAME = 320


def drag_to_end(frame, y):
    """A finger put on the music slider's track and drawn past its end: the switch's value 1."""
    inside = menus.point(MUSIC[0] + screens.SLIDER_SIZE[0] / 2 - 4, y)
    beyond = menus.point(MUSIC[0] + screens.SLIDER_SIZE[0] / 2 + 30, y)
    return ["%d touch began 0 %.2f %.2f" % ((frame,) + inside), "%d touch moved 0 %.2f %.2f" % ((frame + 1,) + beyond),
            "%d touch ended 0 %.2f %.2f" % ((frame + 2,) + beyond)]


SECOND_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
              + tap(100, LOADOUT) + tap(140, SLOT3) + tap(190, CLOSE) + tap(220, DONE) + tap(250, STATS)
              + tap(280, OPTIONS) + drag_to_end(MUSIC_ON_FRAME, MUSIC[1]))


def colour(frame):
    return menus.colour(frame)


def slot_icon(slot):
    x, y = at(screens.SLOTS, slot)
    return x, y + 6


# (frame, what, world point, frame colour) that the screenshot shows.
FIRST_MARKS = [
    (130, "the Marshal's pistol in the gun slot", slot_icon("Slot 0"), "icon_gun13"),
    (130, "the loadout's next button, shown once the screen has faded in", (LOADOUT_NEXT[0] - 14, LOADOUT_NEXT[1]), "arrow"),
    (130, "an empty equipment slot", (SLOT3[0] - 25, SLOT3[1]), "slot"),
    (190, "the shop's second cell", (LIST_X - 66, FIRST_CELL_Y - screens.CELL_HEIGHT - 4 - 12), "cell"),
    (190, "the selected first cell", (LIST_X - 66, FIRST_CELL_Y - 12), "cell_down"),
    (190, "the laser sight's icon in the first cell", (LIST_X - 52, FIRST_CELL_Y), "icon_equip0"),
    (190, "the buy button", (BUY[0] - 28, BUY[1]), "small_button"),
    (230, "the equip button", (EQUIP[0] - 28, EQUIP[1]), None),
    (270, "the laser sight in the first equipment slot", slot_icon("Slot 3"), "icon_equip0"),
    (310, "the level menu", (LOADOUT[0] - 56, LOADOUT[1]), "level_button"),
    (350, "the stats' options button", (OPTIONS[0] - 28, OPTIONS[1]), "small_button"),
    (350, "the stats' next arrow, shown once the screen has faded in", (STATS_NEXT[0] - 14, STATS_NEXT[1]), "arrow"),
    (390, "the music slider's thumb at its end", (MUSIC[0] + screens.SLIDER_SIZE[0] / 2, MUSIC[1]), "slider_thumb"),
    (420, "the music slider's thumb at its start", (MUSIC_OFF[0], MUSIC[1]), "slider_thumb"),
    (460, "the level menu", (LOADOUT[0] - 56, LOADOUT[1]), "level_button"),
    (510, "the main menu", (where(screens.MAIN_BUTTONS, "Store Button")[0] - 56, where(screens.MAIN_BUTTONS, "Store Button")[1]),
     "button"),
]
SECOND_MARKS = [
    (130, "the laser sight kept in the first equipment slot", slot_icon("Slot 3"), "icon_equip0"),
    (170, "the laser sight's owned mark", (LIST_X + 60, FIRST_CELL_Y + 10), "mark_owned"),
    (170, "the laser sight's equipped mark", (LIST_X + 60, FIRST_CELL_Y - 10), "mark_equipped"),
    (310, "the music slider's thumb at its start", (MUSIC_OFF[0], MUSIC[1]), "slider_thumb"),
    (340, "the music slider's thumb at its end", (MUSIC[0] + screens.SLIDER_SIZE[0] / 2, MUSIC[1]), "slider_thumb"),
]
FIRST_TEXTS = [(130, "the soldier's name", screens.PROFILE[0], screens.PROFILE[1] + 20),
               (190, "the laser sight's price", *screens.DETAIL["Price A Label"]),
               (350, "the soldier's title", -170, 75)]


def check_marks(shots, marks, failures, run):
    pictures = {}
    for frame, what, (x, y), frame_name in marks:
        path = os.path.join(shots, "frame-%05d.png" % frame)
        if not os.path.exists(path):
            failures.append("%s: no screenshot of frame %d" % (run, frame))
            continue
        image = pictures.setdefault(frame, Image.open(path).convert("RGB"))
        if frame_name is None:
            continue
        found = pixel(image, x, y)
        if not close(found, colour(frame_name)):
            failures.append("%s frame %d: %s at (%g, %g) is %s, not %s's %s" % (run, frame, what, x, y, found, frame_name,
                                                                             colour(frame_name)))
    return pictures


def check_texts(pictures, texts, failures, run):
    for frame, what, x, y in texts:
        if frame in pictures and not inked(pictures[frame], box(x, y, 40, 8)):
            failures.append("%s frame %d: %s is not shown" % (run, frame, what))


def decode(xxtea, home, name):
    """The rows of a saved file: the root's attributes, then each record's."""
    path = os.path.join(home, "Documents", name)
    if not os.path.exists(path):
        return None
    done = subprocess.run([sys.executable, saved_copy.__file__, "decode", xxtea, path, CIPHER_KEY],
                          stdout=subprocess.PIPE, check=True)
    return [dict(row["attributes"]) for row in json.loads(done.stdout)]


def music_windows(capture):
    """Per window of the capture: whether the whole menu chord is heard."""
    tones = menus.sound("MenuTheme")
    return (menus.tone_levels(capture, tones) > menus.HEARD).all(axis=1)


def check_saved(xxtea, home, failures):
    settings = decode(xxtea, home, "settings.sav")
    if not settings or settings[1].get("music") != "0" or settings[1].get("sound") != "1":
        failures.append("the settings file holds %s, not music 0 and sound 1" % (settings and settings[1:]))
    equipment = decode(xxtea, home, "equipment.sav")
    laser = [row for row in equipment or [] if row.get("key") == "equip0"]
    if not equipment or equipment[0].get("headerA") != "equip0" or not laser or laser[0].get("owned") != "1" \
            or laser[0].get("equipped") != "1":
        failures.append("the saved equipment holds %s, not the laser sight owned and equipped in the first slot" % equipment)
    players = decode(xxtea, home, "players.sav")
    coins = players[0].get("globalFloat1") if players else None
    gems = players[0].get("globalFloat2") if players else None
    if (coins, gems) != ("488", "18"):
        failures.append("the saved currencies are %s coins and %s gems, not 500 - 12 and 20 - 2" % (coins, gems))


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    failures = []

    capture = os.path.join(work, "first", "audio.raw")
    menus.FRAMES = FRAMES[0]
    shots, _ = menus.run(player, bundle, os.path.join(work, "first"), home, FIRST_RUN, failures, "first run", capture)
    first = check_marks(shots, FIRST_MARKS, failures, "first run")
    check_texts(first, FIRST_TEXTS, failures, "first run")
    before, after = first.get(190), first.get(230)
    coins = label_box("Coins Label")
    if before and after and not ImageChops.difference(before.crop(coins), after.crop(coins)).getbbox():
        failures.append("first run: the top bar's coins did not change with the purchase")
    if os.path.exists(capture):
        heard = music_windows(capture)
        # The slider's frame as a share of the run (its frames take about the same time each),
        # with a margin for the start-up and the music's last window.
        cut = len(heard) * MUSIC_OFF_FRAME // FRAMES[0]
        if not heard[: cut // 2].any():
            failures.append("first run: no menu music before the options")
        if heard[cut + len(heard) // 10:].any():
            failures.append("first run: the menu music plays on after it was switched off")
    else:
        failures.append("first run: SDL's disk driver captured nothing")
    check_saved(xxtea, home, failures)

    capture = os.path.join(work, "second", "audio.raw")
    menus.FRAMES = FRAMES[1]
    shots, _ = menus.run(player, bundle, os.path.join(work, "second"), home, SECOND_RUN, failures, "second run", capture)
    second = check_marks(shots, SECOND_MARKS, failures, "second run")
    kept = second.get(130)
    if after and kept and ImageChops.difference(after.crop(coins), kept.crop(coins)).getbbox():
        failures.append("second run: the coins differ from those left after the purchase")
    if not os.path.exists(capture) or os.path.getsize(capture) < 2 * 4 * menus.RATE:
        failures.append("second run: SDL's disk driver captured less than a second")
    else:
        heard = music_windows(capture)
        cut = len(heard) * MUSIC_ON_FRAME // FRAMES[1]
        if heard[: cut - len(heard) // 10].any():
            failures.append("second run: the menu music plays although it was switched off")
        if not heard[cut + len(heard) // 10:].any():
            failures.append("second run: no menu music after it was switched on again")

    if failures:
        print("\n".join(failures))
        return 1
    print("loadout -> shop (bought and equipped the laser sight for 12 coins and 2 gems) -> loadout -> stats -> options "
          "(music off) -> main menu; the purchase, the slot and the switches survived the restart, without music until "
          "the options switched it on again")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
