#!/usr/bin/python3
"""The game's menu screens end to end: the player on the game's own Data (game/content, built by the
data builder), headless at 480 x 320, driven by scripted input. The first run starts on a fresh home
folder: the title's name prompt takes a typed name, then title -> main menu -> level menu -> back
to the main menu -> currency store, where pack A3 is bought through the store file of the home
folder, and on through the top bar to the level menu. The second run restarts on the same home: no name prompt, back from the main menu to the title
by the scene history, and the store's top bar shows the granted coins; back on the main menu, Map C
opens the match pop-up, which dims the menu and keeps a tap on Map B behind it from reaching the
button, its Close closes it, and Map B then leads to the level menu, which names its map. Screens are told apart by their sprites' colours in the screenshots (the layout and
frames come from game/content/screens/make_screens.py). The first run plays through the SDL2 output
into SDL's disk driver: its capture must hold the menu music from the title on, unbroken by the
level changes, a click for each button tapped and the pack's coin sound once, after the store opens.
  PlayerMenus.py <player> <game bundle> <work folder>
"""
import json
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "game", "content", "screens"))
import make_screens as screens  # noqa: E402

VIEW = "320x480@1"
SIZE = (480, 320)
FRAMES = 320
SHOT_EVERY = 10
TYPED_NAME = "Sergeant Ash"  # 12 characters, kept as its first 10
KEPT_NAME = TYPED_NAME[:10]
PACK = "Pack A3"
PACK_ID = "com.emberline.coins.110000"
PACK_TITLES = ["Gems %s" % label for label in screens.PACK_LABELS_B] + ["Coins %s" % label for label in screens.PACK_LABELS_A]
PACK_PRICES = [0.99, 2.99, 9.99, 19.99, 0.99, 2.99, 9.99, 19.99]
PACK_IDS = ["com.emberline.gems.%s" % label for label in screens.PACK_LABELS_B] + \
           ["com.emberline.coins.%s" % label for label in screens.PACK_LABELS_A]


def point(x, y):
    """A world point of the interface camera as view points (origin top-left, y down)."""
    return SIZE[0] / 2 + x - 0.5, SIZE[1] - (SIZE[1] / 2 + y + 0.5)


def where(rows, name):
    for row in rows:
        if row[0] == name:
            return row[2], row[3]
    raise KeyError(name)


def bar_button(name):
    return next((x, y) for button, x, y, _ in screens.BAR_BUTTONS if button == name)


def tap(frame, position):
    x, y = point(*position)
    return ["%d touch began 0 %.2f %.2f" % (frame, x, y), "%d touch ended 0 %.2f %.2f" % (frame + 2, x, y)]


# The first run's script and the frames whose screenshots show each screen.
FIRST_RUN = (["20 text " + TYPED_NAME, "22 keyboard done"]
             + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
             + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
             + tap(100, bar_button("Back Button"))
             + tap(130, where(screens.MAIN_BUTTONS, "Store Button"))
             + tap(160, where(screens.packs(), PACK))
             + tap(200, bar_button("Levels Bar Button")))
FIRST_SHOTS = [(10, "Title", True), (30, "Title", False), (60, "MainMenu", False), (90, "LevelMenu", False),
               (120, "MainMenu", False), (150, "CurrencyStore", False), (190, "CurrencyStore", False),
               (230, "LevelMenu", False)]
# The first run's taps that click (all but the pack's, which plays its coin sound), and the click
# that opens the store, after which the coin sound comes.
CLICKS = 5
COIN_AFTER_CLICK = 4
# The second: back from the main menu by the scene history to the title, then on to the store.
SECOND_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, bar_button("Back Button"))
              + tap(100, where(screens.TITLE_BUTTONS, "Play Button")) + tap(130, where(screens.MAIN_BUTTONS, "Store Button"))
              + tap(160, bar_button("Back Button")) + tap(190, where(screens.MAIN_BUTTONS, "Map C Button"))
              + tap(210, where(screens.MAIN_BUTTONS, "Map B Button")) + tap(240, where(screens.POPUP_BUTTONS, "Popup Close Button"))
              + tap(260, where(screens.MAIN_BUTTONS, "Map B Button")))
SECOND_SHOTS = [(10, "Title", False), (60, "MainMenu", False), (90, "Title", False), (120, "MainMenu", False),
                (150, "CurrencyStore", False), (250, "MainMenu", False), (300, "LevelMenu", False)]
STORE_AGAIN = 150
# The pop-up's frames: open (after Map C), still open after the tap on Map B behind it.
POPUP_SHOTS = [200, 230]
# A point of the pop-up's panel that none of its parts covers, and of Map B's button beside its label.
POPUP_PANEL_POINT = (screens.POPUP[1] - screens.POPUP_SIZE[0] / 2 + 6, screens.POPUP[2] + screens.POPUP_SIZE[1] / 2 - 6)


def colour(frame):
    for name, _, _, rgb in screens.FRAMES:
        if name == frame:
            return rgb
    raise KeyError(frame)


def buttons(level):
    return {"Title": screens.TITLE_BUTTONS, "MainMenu": screens.MAIN_BUTTONS, "LevelMenu": screens.LEVEL_BUTTONS,
            "CurrencyStore": screens.packs("A"), "CurrencyStore gems": screens.packs("B")}[level]


def marks(level):
    """(what, x, y, colour) that only the level draws: a point inside each button's left edge."""
    made = []
    for name, frame, x, y, _, _, _ in buttons(level):
        width, _ = screens.frame_size(frame)
        made.append((name, x - width / 2 + 4, y, colour(frame)))
    if level == "Title":
        made.append(("Logo", -110, 85, colour("logo")))
    # A level name with a state after it ("CurrencyStore gems": the store on its gem tab).
    for number in screens.SCREEN_BAR_BUTTONS[level.split()[0]]:
        name, x, y, _ = screens.BAR_BUTTONS[number - 1]
        shown = colour("small_button")
        made.append((name, x - screens.frame_size("small_button")[0] / 2 + 4, y, shown))
    return made


def pixel(image, x, y):
    px, py = point(x, y)
    return image.getpixel((int(px), int(py)))[:3]


def close(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def label_box(name):
    x, y = next((x, y) for label, x, y in screens.BAR_LABELS if label == name)
    return box(x, y, 40, 10)


def box(x, y, half_width, half_height):
    """The screenshot's pixel box around a world point."""
    left, top = point(x - half_width, y + half_height)
    return int(left), int(top), int(left) + 80, int(top) + 20


def inked(image, region):
    return image.crop(region).convert("L").getextrema()[1] > 200


def prompt_ink(image, x, y):
    """How wide the light text on a name prompt's panel at (x, y) is, in pixels."""
    width, _ = screens.frame_size("prompt")
    left, top = point(x - width / 2 + 4, y + 6)
    right, bottom = point(x + width / 2 - 4, y - 6)
    inked = [px for px in range(int(left), int(right))
             if any(min(image.getpixel((px, py))[:3]) > 150 for py in range(int(top), int(bottom)))]
    return inked[-1] - inked[0] + 1 if inked else 0


def check_shots(shots, expected, failures, run):
    pictures = {}
    for frame, level, prompt in expected:
        path = os.path.join(shots, "frame-%05d.png" % frame)
        if not os.path.exists(path):
            failures.append("%s: no screenshot of frame %d" % (run, frame))
            continue
        image = Image.open(path).convert("RGB")
        pictures[frame] = image
        for what, x, y, rgb in marks(level):
            found = pixel(image, x, y)
            if not close(found, rgb):
                failures.append("%s frame %d (%s): %s at (%g, %g) is %s, not %s" % (run, frame, level, what, x, y, found, rgb))
        # Every button's label is drawn in the font's white over the button's middle.
        for name, _, x, y, _, _, _ in buttons(level):
            if not inked(image, box(x, y, 30, 8)):
                failures.append("%s frame %d (%s): %s shows no label" % (run, frame, level, name))
        _, x, y = screens.NAME_PROMPT
        shown = close(pixel(image, x - screens.frame_size("prompt")[0] / 2 + 10, y), colour("prompt"))
        if level == "Title" and shown != prompt:
            failures.append("%s frame %d: the name prompt is %s" % (run, frame, "shown" if shown else "not shown"))
        if level != "Title" and not inked(image, label_box("Name Label")):
            failures.append("%s frame %d (%s): the top bar shows no name" % (run, frame, level))
    return pictures


def store_file(home):
    os.makedirs(home, exist_ok=True)
    config = {"canMakePayments": True,
              "products": [{"id": i, "title": t, "price": p} for i, t, p in zip(PACK_IDS, PACK_TITLES, PACK_PRICES)],
              "payments": [[[{"state": "purchasing"}], [{"state": "purchased", "receipt": True}]]]}
    with open(os.path.join(home, "store.json"), "w") as out:
        json.dump(config, out, indent=1)


def with_capture(command, environment, capture):
    """A player's command and environment with its sound on SDL2's output through SDL's disk driver,
    which writes the mix (float stereo at RATE) to the file capture as it plays."""
    return command + ["--audio", "sdl"], dict(environment, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)


def run(player, bundle, folder, home, lines, failures, label, capture=None):
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "input.txt")
    with open(script, "w") as out:
        out.write("\n".join(sorted(lines, key=lambda line: int(line.split()[0]))) + "\n")
    shots = os.path.join(folder, "shots")
    command = [player, "--headless", "--data", bundle, "--home", home, "--view-size", VIEW, "--frames", str(FRAMES),
               "--screenshot-every", str(SHOT_EVERY), "--out", shots, "--input", script]
    environment = dict(os.environ)
    if capture:
        command, environment = with_capture(command, environment, capture)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, env=environment)
    log = done.stdout.decode("utf-8", "replace")
    with open(os.path.join(folder, "player.log"), "w") as out:
        out.write(log)
    if done.returncode != 0:
        failures.append("%s: exit code %d (log %s)" % (label, done.returncode, os.path.join(folder, "player.log")))
    for bad in ("Exception", "NullReference", "could not call", "couldn't be loaded", " missing", "no audio mgr"):
        if bad in log:
            failures.append("%s: the log reports '%s'" % (label, bad))
    return shots, log


def sound(name):
    return next(tones for prefab, _, _, tones, _ in screens.SOUNDS if prefab == name)


WINDOW = 4096
RATE = 44100
# A tone is heard in a window where its magnitude passes that of a sine of amplitude 0.02 centred on
# its bin (the generated clips play at 0.13 to 0.5 per tone).
HEARD = 0.02 * WINDOW / 4


def tone_levels(capture, tones):
    """Per window of the capture's left channel: the spectrum's magnitude at each tone."""
    mix = np.fromfile(capture, dtype=np.float32)
    mix = mix[: mix.size // 2 * 2].reshape(-1, 2)[:, 0]
    count = mix.size // WINDOW
    spectra = np.abs(np.fft.rfft(mix[: count * WINDOW].reshape(count, WINDOW) * np.hanning(WINDOW), axis=1))
    bins = [int(round(tone * WINDOW / RATE)) for tone in tones]
    return spectra[:, bins]


def bursts(heard):
    """The first windows of each run of windows where the sound is heard."""
    return [i for i in np.flatnonzero(heard) if i == 0 or not heard[i - 1]]


def check_audio(capture, failures):
    if not os.path.exists(capture) or os.path.getsize(capture) < 2 * 4 * RATE:
        failures.append("first run: SDL's disk driver captured less than a second in %s" % capture)
        return
    music, click, coins = sound("MenuTheme"), sound("Click"), sound("CoinsA")
    levels = tone_levels(capture, music + click + coins)
    heard = levels > HEARD
    chord = heard[:, :len(music)].all(axis=1)
    clicks = bursts(heard[:, len(music)])
    pack = bursts(heard[:, len(music) + len(click):].all(axis=1))
    start = int(np.argmax(chord)) if chord.any() else None
    gaps = np.flatnonzero(~chord[start:]) if start is not None else []
    if start is None:
        failures.append("first run: the capture holds no menu music (%s Hz)" % music)
    elif len(gaps):
        failures.append("first run: the menu music stops %.2f s into the capture (started at %.2f s)" %
                        ((start + gaps[0]) * WINDOW / RATE, start * WINDOW / RATE))
    if len(clicks) != CLICKS:
        failures.append("first run: %d clicks heard, not one for each of the %d tapped buttons" % (len(clicks), CLICKS))
    elif start is not None and clicks[0] < start:
        failures.append("first run: the first click sounds before the title's music")
    if len(pack) != 1:
        failures.append("first run: the pack's coin sound was heard %d times, not once" % len(pack))
    elif len(clicks) == CLICKS and not clicks[COIN_AFTER_CLICK - 1] < pack[0] < clicks[COIN_AFTER_CLICK]:
        failures.append("first run: the coin sound is not between the store's opening and the next tap")


def journal(home):
    with open(os.path.join(home, "journal.txt"), encoding="utf-8") as source:
        return source.read().splitlines()


def main(player, bundle, work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    store_file(home)
    failures = []

    capture = os.path.join(work, "first", "audio.raw")
    shots, log = run(player, bundle, os.path.join(work, "first"), home, FIRST_RUN, failures, "first run", capture)
    check_audio(capture, failures)
    first = check_shots(shots, FIRST_SHOTS, failures, "first run")
    lines = journal(home)
    shown = [line for line in lines if line == "Advertising show true"]
    if len(shown) != 1:
        failures.append("first run: the advertising view was shown %d times, not once a run" % len(shown))
    grants = [line for line in lines if line.startswith("Analytics event Store purchase")]
    if len(grants) != 1 or PACK_ID not in grants[0]:
        failures.append("first run: the grants journalled are %s, not one of %s" % (grants, PACK_ID))
    if "purchase start, id:" + PACK_ID not in log:
        failures.append("first run: the store was not asked for %s" % PACK_ID)
    before, after = first.get(150), first.get(190)
    coins = label_box("Coins Label")
    if before and after and not ImageChops.difference(before.crop(coins), after.crop(coins)).getbbox():
        failures.append("first run: the store's coins did not change with the purchase")

    # The restart: the name and the coins come back from the saved player data.
    shots, _ = run(player, bundle, os.path.join(work, "second"), home, SECOND_RUN, failures, "second run")
    second = check_shots(shots, SECOND_SHOTS, failures, "second run")
    again = second.get(STORE_AGAIN)
    if after and again:
        for name in ("Coins Label", "Name Label"):
            region = label_box(name)
            if ImageChops.difference(after.crop(region), again.crop(region)).getbbox():
                failures.append("second run: the store's %s differs from the first run's after the purchase" % name)
    # The pop-up: shown over the dimmed menu, and still there after the tap on Map B behind it; once
    # closed, the menu is back, and Map B leads to the level menu, which names the map.
    map_b = where(screens.MAIN_BUTTONS, "Map B Button")
    map_b_point = (map_b[0] - screens.frame_size("button")[0] / 2 + 4, map_b[1])
    for frame in POPUP_SHOTS:
        image = second.get(frame) or Image.open(os.path.join(shots, "frame-%05d.png" % frame)).convert("RGB")
        if not close(pixel(image, *POPUP_PANEL_POINT), colour("popup")):
            failures.append("second run frame %d: the match pop-up is not shown (%s)" % (frame, pixel(image, *POPUP_PANEL_POINT)))
        if close(pixel(image, *map_b_point), colour("button")):
            failures.append("second run frame %d: Map B behind the pop-up is not dimmed" % frame)
    level_menu = second.get(300)
    _, map_x, map_y = screens.MAP_LABEL
    if level_menu and not inked(level_menu, box(map_x, map_y, 20, 8)):
        failures.append("second run: the level menu does not name its map")
    # The main menu was entered twice in this run too: its advertising view shows once a run.
    shown = [line for line in journal(home) if line == "Advertising show true"]
    if len(shown) != 2:
        failures.append("second run: the journal holds %d advertising views over the two runs, not 2" % len(shown))
    granted = len([line for line in journal(home) if line.startswith("Analytics event Store purchase")])
    if granted != 1:
        failures.append("second run: the journal holds %d grants, not the first run's one" % granted)

    if failures:
        print("\n".join(failures))
        return 1
    print("the menus walked title -> main menu -> level menu -> main menu -> store -> level menu, bought %s, "
          "and kept the name and the coins over a restart, with the menu music, %d clicks and the coin sound heard; "
          "the match pop-up blocked the tap behind it and closed" % (PACK, CLICKS))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
