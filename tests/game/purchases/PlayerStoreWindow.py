#!/usr/bin/python3
"""A failed purchase's message box in a window with no window manager: the player in an SDL2 window
on the test's own virtual X server (DISPLAY), a fresh home whose store file fails the first
payment. Title -> main menu -> store, pack A1: the alert "Purchase failed" is drawn inside the game's
window (the X server's screen, taken with ImageMagick's import, shows its box and its OK button
there), the player's frames wait on it, and a click on its OK button (xdotool, as a mouse does)
answers it; the next tap on A1 buys the pack. The journal holds the alert answered with OK, the
saved player data the pack's coins, and the player's own screenshots the store again after it.
  PlayerStoreWindow.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import os
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "menus"))
sys.path.insert(0, os.path.join(HERE, "..", "shop"))
import PlayerMenus as menus  # noqa: E402
import PlayerShop as shop  # noqa: E402
from PlayerMenus import screens, tap, where  # noqa: E402

FRAMES = 360
# The alert's colours (Platform/Host/AlertView.h): its box and its buttons.
ALERT_BOX = (44, 52, 84)
ALERT_BUTTON = (60, 160, 200)
ALERT_LIMIT = 90  # wall-clock seconds for the alert to show
PACK = "Pack A1"
INPUT = (["20 text Buyer", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
         + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
         + tap(110, where(screens.packs(), PACK)) + tap(200, where(screens.packs(), PACK)))
STORE_AFTER = 300


def screen(work, name):
    """The X server's whole screen as RGB pixels (ImageMagick's import), kept as work/name."""
    path = os.path.join(work, name)
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return np.asarray(Image.open(path).convert("RGB"))


def where_colour(pixels, rgb):
    """The bounding box (left, top, right, bottom) of the pixels of exactly that colour, or None."""
    ys, xs = np.nonzero((pixels == np.array(rgb, dtype=pixels.dtype)).all(axis=2))
    return None if len(xs) == 0 else (xs.min(), ys.min(), xs.max(), ys.max())


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    with open(os.path.join(home, "store.json"), "w") as out:
        json.dump({"products": [{"id": i, "title": t, "price": p} for i, t, p in
                                zip(menus.PACK_IDS, menus.PACK_TITLES, menus.PACK_PRICES)],
                   "payments": [[[{"state": "failed", "code": 0}]], [[{}]]]}, out)
    script = os.path.join(work, "input.txt")
    with open(script, "w") as out:
        out.write("\n".join(sorted(INPUT, key=lambda line: int(line.split()[0]))) + "\n")
    shots = os.path.join(work, "shots")
    failures = []
    with open(os.path.join(work, "player.log"), "w") as log:
        process = subprocess.Popen([player, "--window", "--audio", "null", "--data", bundle, "--home", home,
                                    "--view-size", menus.VIEW, "--frames", str(FRAMES), "--screenshot-every", "10",
                                    "--out", shots, "--input", script], stdout=log, stderr=subprocess.STDOUT)
        button = None
        limit = time.monotonic() + ALERT_LIMIT
        while process.poll() is None and time.monotonic() < limit:
            pixels = screen(work, "alert.png")
            box = where_colour(pixels, ALERT_BOX)
            button = where_colour(pixels, ALERT_BUTTON) if box else None
            if button:
                break
            time.sleep(0.2)
        if button is None:
            failures.append("no alert box with a button showed on the X server's screen")
        else:
            left, top, right, bottom = button
            if right - left < 40 or bottom - top < 15:
                failures.append("the alert's OK button is %d x %d pixels: not a button" % (right - left + 1, bottom - top + 1))
            # The frames wait on the alert: a second look finds it still there.
            time.sleep(0.5)
            if where_colour(screen(work, "alert-again.png"), ALERT_BOX) is None:
                failures.append("the alert went away without an answer")
            subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"],
                           check=True)
        try:
            code = process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
    if code != 0:
        failures.append("the player ended with exit code %d (log %s)" % (code, os.path.join(work, "player.log")))
    alerts = [line for line in menus.journal(home) if line.startswith("Alert ")]
    if alerts != ["Alert Purchase failed | The store could not complete the purchase. | OK -> 0"]:
        failures.append("the journal's alerts are %s, not the failed purchase answered with OK" % alerts)
    players = shop.decode(xxtea, home, "players.sav")
    if not players or players[0].get("globalFloat1") != "10500":
        failures.append("the saved coins are %s, not 500 and the pack's 10000" % (players and players[0].get("globalFloat1")))
    path = os.path.join(shots, "frame-%05d.png" % STORE_AFTER)
    if not os.path.exists(path):
        failures.append("no screenshot of frame %d" % STORE_AFTER)
    else:
        menus.check_shots(shots, [(STORE_AFTER, "CurrencyStore", False)], failures, "after the alert")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("the failed purchase's alert showed in the window, its OK button answered it, and the next purchase went through")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
