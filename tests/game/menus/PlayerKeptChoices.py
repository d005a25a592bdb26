#!/usr/bin/python3
"""Nothing a player set is lost: the player on the game's Data, headless at 480 x 320, driven by taps
on a fresh home that has no store file (the store offers the game's own packs), each run ended by
SIGTERM as the system ends it (the quit sequence runs and the player exits 0).
  1. Fresh: the title takes the name "Asher"; the main menu's Name opens the name prompt with it,
     which shows "Brook" as it is typed and takes it when confirmed; the store's coin pouch is
     bought (its title and price are on its button); the loadout's first equipment slot gets the
     laser sight, bought and equipped; on the options the music switch is tapped off and the sound
     switch tapped on (right of the middle, which a truncated slider stored as off); About opens its
     panel and its own OK closes it. Ended on the options.
  2. The Marshal reaches level 3 (his saved copy is raised, as a match would), which unlocks his
     shotgun: bought and equipped in the gun slot, and the player ended on the shop, without Done.
  3. The restart shows the shotgun in the gun slot and the laser sight in its own, and the options'
     switches where they were left; the saves, read by the project's decoder, hold the name, the
     coins and gems of the pack less the two goods, the pack's transaction granted and finished,
     both goods owned and equipped, the shotgun as the Marshal's gun and the two switches.
  PlayerKeptChoices.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shop"))
sys.path.insert(0, os.path.join(HERE, "..", "data"))
import PlayerMenus as menus  # noqa: E402
import PlayerShop as shop  # noqa: E402
import saved_copy  # noqa: E402
from PlayerMenus import screens, tap, where, bar_button, pixel, close, colour  # noqa: E402

FRAMES = 60 * 600
# A run is ended once its screenshot of this frame is written (long after its last tap).
SIGNAL_AFTER = [640, 300, 300]
RUN_LIMIT = 120  # wall-clock seconds

MUSIC = shop.MUSIC
SOUND = next((x, y) for name, x, y, _, _ in screens.SLIDERS if name == "Sound Slider")
TRACK = screens.SLIDER_SIZE[0]
NAME = where(screens.MAIN_BUTTONS, "Name Button")
PROMPT = screens.MAIN_NAME_PROMPT
ABOUT = where(screens.OPTIONS_BUTTONS, "About Button")
# The about panel's OK, placed in the panel.
ABOUT_CLOSE = (screens.ABOUT_CLOSE[2], screens.ABOUT_CLOSE[3] + 10)
GUN_SLOT = shop.at(screens.SLOTS, "Slot 0")
SECOND_CELL = (shop.LIST_X, shop.FIRST_CELL_Y - screens.CELL_HEIGHT - 4)
PACK = "Pack A1"  # the coin pouch: 10000 coins
LASER = (12, 2)
SHOTGUN = ("gun31", "icon_gun31", 200, 5)
FRESH = (500, 20)

FIRST_RUN = (["20 text Asher", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
             + tap(70, NAME) + ["85 text Brook", "95 keyboard done"]
             + tap(110, where(screens.MAIN_BUTTONS, "Store Button")) + tap(140, where(screens.packs(), PACK))
             + tap(180, bar_button("Levels Bar Button")) + tap(210, shop.LOADOUT) + tap(250, shop.SLOT3)
             + tap(290, (shop.LIST_X, shop.FIRST_CELL_Y)) + tap(310, shop.BUY) + tap(330, shop.EQUIP)
             + tap(350, shop.CLOSE) + tap(390, shop.DONE) + tap(430, shop.STATS) + tap(470, shop.OPTIONS)
             + tap(510, (MUSIC[0] - TRACK * 0.2, MUSIC[1])) + tap(530, (SOUND[0] + TRACK * 0.2, SOUND[1]))
             + tap(560, ABOUT) + tap(600, ABOUT_CLOSE))
SECOND_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
              + tap(100, shop.LOADOUT) + tap(140, GUN_SLOT) + tap(180, SECOND_CELL) + tap(200, shop.BUY)
              + tap(220, shop.EQUIP))
THIRD_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
             + tap(100, shop.LOADOUT) + tap(140, shop.DONE) + tap(180, shop.STATS) + tap(220, shop.OPTIONS))


def run(player, bundle, folder, home, lines, signal_after, failures, label):
    """Plays the lines, then ends the player by SIGTERM once the screenshot of signal_after is out."""
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "input.txt")
    with open(script, "w") as out:
        out.write("\n".join(sorted(lines, key=lambda line: int(line.split()[0]))) + "\n")
    shots = os.path.join(folder, "shots")
    command = [player, "--headless", "--data", bundle, "--home", home, "--view-size", menus.VIEW, "--frames", str(FRAMES),
               "--screenshot-every", str(menus.SHOT_EVERY), "--out", shots, "--input", script]
    with open(os.path.join(folder, "player.log"), "w") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        limit = time.monotonic() + RUN_LIMIT
        awaited = os.path.join(shots, "frame-%05d.png" % (signal_after + menus.SHOT_EVERY))
        while process.poll() is None and not os.path.exists(awaited) and time.monotonic() < limit:
            time.sleep(0.05)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=60)
    text = open(os.path.join(folder, "player.log"), encoding="utf-8", errors="replace").read()
    if code != 0 or not os.path.exists(awaited):
        failures.append("%s: exit code %d, %s (log %s)" % (label, code, "the run got there" if os.path.exists(awaited)
                                                            else "ended before frame %d" % signal_after, folder))
    for bad in ("Exception", "NullReference", "could not call", "no products"):
        if bad in text:
            failures.append("%s: the log reports '%s'" % (label, bad))
    return shots


def image(shots, frame):
    return Image.open(os.path.join(shots, "frame-%05d.png" % frame)).convert("RGB")


def check_marks(shots, marks, failures, label):
    """(frame, what, world point, frame colour, shown) of the screenshots."""
    for frame, what, (x, y), frame_name, shown in marks:
        found = pixel(image(shots, frame), x, y)
        if close(found, colour(frame_name)) != shown:
            failures.append("%s frame %d: %s is %s (%s)" % (label, frame, what, "not shown" if shown else "shown", found))


def thumb_marks(frame, music_on, sound_on):
    """The options' two thumbs at the ends their switches stand at."""
    return [(frame, "the %s switch's thumb at its %s end" % (name, "on" if on else "off"),
             (x + (TRACK / 2 if on else -TRACK / 2 + 2), y), "slider_thumb", True)
            for name, (x, y), on in (("music", MUSIC, music_on), ("sound", SOUND, sound_on))]


def check_first(shots, failures):
    prompt_edge = (PROMPT[0] - screens.frame_size("prompt")[0] / 2 + 10, PROMPT[1])
    about = (0, -40)
    check_marks(shots, [
        (60, "the main menu's name prompt before Name", prompt_edge, "prompt", False),
        (90, "the name prompt Name opened", prompt_edge, "prompt", True),
        (100, "the name prompt once the name is confirmed", prompt_edge, "prompt", False),
        (580, "the about panel", about, "about", True),
        (630, "the about panel after its OK", about, "about", False),
    ] + thumb_marks(550, False, True), failures, "first run")
    # "Asher|" as Name opens the prompt, then "Brook|": each a short name, not the prompt's line.
    for frame in (80, 90):
        width = menus.prompt_ink(image(shots, frame), *PROMPT)
        if not 15 < width < 60:
            failures.append("first run frame %d: the prompt's text is %d pixels wide, not a typed name" % (frame, width))
    if not menus.inked(image(shots, 100), menus.label_box("Name Label")):
        failures.append("first run frame 100: the bar shows no name after it was confirmed")
    store = image(shots, 170)
    name, _, x, y, _, _, _ = next(row for row in screens.packs("A") if row[0] == PACK)
    for part, line in (("title", screens.PACK_TITLE_Y), ("price", screens.PACK_PRICE_Y)):
        if not menus.inked(store, menus.box(x, y + line, 30, 4)):
            failures.append("first run frame 170: %s shows no %s" % (name, part))


def raise_marshal(xxtea, home):
    """The Marshal's saved copy at level 3, as a won match leaves it; every other row kept."""
    path = os.path.join(home, "Documents", "players.sav")
    done = subprocess.run([sys.executable, saved_copy.__file__, "decode", xxtea, path, shop.CIPHER_KEY],
                          stdout=subprocess.PIPE, check=True)
    rows = json.loads(done.stdout)
    for row in rows:
        if row["element"] == "character" and dict(row["attributes"]).get("key") == "Marshal":
            row["attributes"] = [[k, "3" if k == "currentLevel" else v] for k, v in row["attributes"]]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, path, shop.CIPHER_KEY],
                   input=json.dumps(rows).encode(), check=True)


def check_saves(xxtea, home, failures):
    decode = lambda name: shop.decode(xxtea, home, name) or [{}]  # noqa: E731
    settings = decode("settings.sav")
    kept = settings[1] if len(settings) > 1 else {}
    if (kept.get("music"), kept.get("sound")) != ("0", "1"):
        failures.append("the settings file holds %s, not music 0 and sound 1" % kept)
    players = decode("players.sav")
    gun, _, price_a, price_b = SHOTGUN
    expected = {"displayText": "Brook", "globalFloat1": "%d" % (FRESH[0] + 10000 - LASER[0] - price_a),
                "globalFloat2": "%d" % (FRESH[1] - LASER[1] - price_b)}
    found = {key: players[0].get(key) for key in expected}
    if found != expected:
        failures.append("the saved player holds %s, not %s" % (found, expected))
    marshal = [row for row in players[1:] if row.get("key") == "Marshal"]
    if not marshal or marshal[0].get("selectedWeapon") != gun:
        failures.append("the saved Marshal %s does not carry %s" % (marshal, gun))
    guns = [row for row in decode("guns.sav") if row.get("key") == gun]
    if not guns or (guns[0].get("gunOwned", guns[0].get("owned")), guns[0].get("equipped")) != ("1", "1"):
        failures.append("the saved guns hold %s, not %s owned and equipped" % (guns, gun))
    laser = [row for row in decode("equipment.sav") if row.get("key") == "equip0"]
    if not laser or (laser[0].get("owned"), laser[0].get("equipped")) != ("1", "1"):
        failures.append("the saved equipment holds %s, not the laser sight owned and equipped" % laser)
    queue = json.load(open(os.path.join(home, "store-queue.json")))
    granted = [row.get("transaction") for row in players[1:] if "transaction" in row]
    charged = [charge["transaction"] for charge in queue["charged"]]
    if len(charged) != 1 or queue["unfinished"] or granted != charged:
        failures.append("the store charged %s and holds %s unfinished; the saves granted %s"
                        % (queue["charged"], queue["unfinished"], granted))
    if os.path.exists(os.path.join(home, "store.json")):
        failures.append("a store file appeared in the home")


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    failures = []
    shots = run(player, bundle, os.path.join(work, "first"), home, FIRST_RUN, SIGNAL_AFTER[0], failures, "first run")
    if not failures:
        check_first(shots, failures)
    raise_marshal(xxtea, home)
    shots = run(player, bundle, os.path.join(work, "second"), home, SECOND_RUN, SIGNAL_AFTER[1], failures, "second run")
    if not failures:
        check_marks(shots, [(190, "the shotgun's buy button", (shop.BUY[0] - 28, shop.BUY[1]), "small_button", True)],
                    failures, "second run")
    shots = run(player, bundle, os.path.join(work, "third"), home, THIRD_RUN, SIGNAL_AFTER[2], failures, "third run")
    if not failures:
        check_marks(shots, [(130, "the shotgun in the gun slot", shop.slot_icon("Slot 0"), SHOTGUN[1], True),
                            (130, "the laser sight in its slot", shop.slot_icon("Slot 3"), "icon_equip0", True)]
                    + thumb_marks(260, False, True), failures, "third run")
        if not menus.inked(image(shots, 60), menus.label_box("Name Label")):
            failures.append("third run frame 60: the main menu's bar shows no name")
    check_saves(xxtea, home, failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("the name, the pack, the laser sight, the shotgun and both switches came back as they were left")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
