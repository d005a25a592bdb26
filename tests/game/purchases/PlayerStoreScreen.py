#!/usr/bin/python3
"""The currency store's screen end to end: the player on the game's Data, headless at 480 x 320, on a
fresh home whose store file (<home>/store.json) scripts each payment. Title -> main menu -> store,
then:
  - pack A1, whose payment stays purchasing for a while; the processing panel with its spinner
    covers the screen, and a tap on pack B4 meanwhile is swallowed: only A1 is paid and granted;
  - pack A2 purchased without a receipt, A3 cancelled, B1 in a state the game does not know: each
    shows its failure in a message box (the journal's alert lines), and the next purchase of the
    same pack goes through;
  - the coin tab's button shows the gem packs, whose tab's button shows the coins again;
  - the store panel's close button returns to the main menu.
Each pack shows its title and price as the store's products answer gives them, and a pack the store
file leaves out (B3) shows "Not on sale" (wider than a price). The saved player data then holds the
fresh home's coins and gems plus A1, A2, A3 and B1 once each.
  PlayerStoreScreen.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import os
import shutil
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "menus"))
sys.path.insert(0, os.path.join(HERE, "..", "shop"))
import PlayerMenus as menus  # noqa: E402
import PlayerShop as shop  # noqa: E402
from PlayerMenus import screens, tap, where  # noqa: E402

FRAMES = 470
SLOW = [[{"state": "purchasing"}]] * 8 + [[{"state": "purchased"}]]
PAYMENTS = [SLOW, [[{"receipt": False}]], [[{}]], [[{"state": "failed", "code": 2}]], [[{}]],
            [[{"state": "unknown"}]], [[{}]]]
# Each tap's frame and pack, after the title (40) and the main menu (70) have led to the store; the
# tap at 129 lands where pack B4 shows once its tab is up (on A4 here), under the processing panel.
PACK_TAPS = [(125, "Pack A1"), (129, "Pack B4"), (170, "Pack A2"), (210, "Pack A2"), (250, "Pack A3"),
             (290, "Pack A3"), (330, "Pack B1"), (370, "Pack B1")]
TAB_TAPS = [(315, "Tab Panel A"), (395, "Tab Panel B")]
GEMS_SHOT = 320
COINS_SHOT = 400
CLOSE_FRAME = 420
PROCESSING_SHOT = 130
STORE_SHOT = 160
MENU_SHOT = 460
# The product the store file leaves out.
UNSOLD = "Pack B3"
ALERTS = ["Alert Purchase failed | ", "Alert Purchase cancelled | ", "Alert Purchase failed | "]
FRESH = (500.0, 20.0)
GRANTED = (10000 + 32000 + 110000, 10)

INPUT = (["20 text Buyer", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
         + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
         + [line for frame, pack in PACK_TAPS for line in tap(frame, where(screens.packs(), pack))]
         + [line for frame, panel in TAB_TAPS for line in tap(frame, screens.tab_button(panel)[2:4])]
         + tap(CLOSE_FRAME, screens.STORE_CLOSE[2:4]))


def store_file(home):
    os.makedirs(home, exist_ok=True)
    unsold = screens.PRODUCT_PACKS.index(UNSOLD)
    config = {"products": [{"id": i, "title": t, "price": p} for n, (i, t, p) in
                           enumerate(zip(menus.PACK_IDS, menus.PACK_TITLES, menus.PACK_PRICES)) if n != unsold],
              "payments": PAYMENTS}
    with open(os.path.join(home, "store.json"), "w") as out:
        json.dump(config, out, indent=1)


def shot(shots, frame):
    return Image.open(os.path.join(shots, "frame-%05d.png" % frame)).convert("RGB")


def check_tabs(shots, failures):
    """Each tab shows its own four packs where the packs stand, and its button."""
    for frame, kind, frame_name in [(STORE_SHOT, "A", "pack_a"), (GEMS_SHOT, "B", "pack_b"), (COINS_SHOT, "A", "pack_a")]:
        image = shot(shots, frame)
        for name, _, x, y, _, _, _ in screens.packs(kind):
            left = x - screens.frame_size(frame_name)[0] / 2 + 3
            if not menus.close(menus.pixel(image, left, y), menus.colour(frame_name)):
                failures.append("frame %d: %s is not shown by its tab" % (frame, name))
        panel = "Tab Panel " + kind
        _, button, x, y, _, _, _ = screens.tab_button(panel)
        if not menus.close(menus.pixel(image, x - screens.frame_size(button)[0] / 2 + 3, y), menus.colour(button)):
            failures.append("frame %d: the button of %s is not shown" % (frame, panel))


def ink_width(image, x, y):
    """The width in pixels of the light text on a label's line around a world point."""
    left, top = menus.point(x - 48, y + 5)
    region = np.asarray(image.crop((int(left), int(top), int(left) + 96, int(top) + 10)).convert("L"))
    columns = np.nonzero((region > 200).any(axis=0))[0]
    return 0 if len(columns) == 0 else int(columns[-1] - columns[0] + 1)


def check_product_texts(image, failures):
    """The gem packs' titles and prices are written; the unsold one's price reads wider."""
    widths = {}
    for name, _, x, y, _, _, _ in screens.packs("B"):
        title = ink_width(image, x, y + screens.PACK_TITLE_Y)
        widths[name] = ink_width(image, x, y + screens.PACK_PRICE_Y)
        if name != UNSOLD and (title == 0 or widths[name] == 0):
            failures.append("frame %d: %s shows no title or no price (%d, %d px)" % (GEMS_SHOT, name, title, widths[name]))
    if name == UNSOLD and title != 0:
        failures.append("frame %d: %s, which the store does not know, shows a title" % (GEMS_SHOT, UNSOLD))
    if widths[UNSOLD] <= max(width for name, width in widths.items() if name != UNSOLD):
        failures.append("frame %d: %s reads as a price, not as not on sale (widths %s)" % (GEMS_SHOT, UNSOLD, widths))


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    store_file(home)
    failures = []
    menus.FRAMES = FRAMES
    shots, _ = menus.run(player, bundle, work, home, INPUT, failures, "the store run")

    # The processing panel over the packs while A1 runs; the packs again once it is answered.
    name, x, y = screens.PROCESSING
    box = menus.colour("dialog")
    if not menus.close(menus.pixel(shot(shots, PROCESSING_SHOT), x, y - 35), box):
        failures.append("frame %d: no processing panel at the screen's centre" % PROCESSING_SHOT)
    if menus.close(menus.pixel(shot(shots, STORE_SHOT), x, y - 35), box):
        failures.append("frame %d: the processing panel is still shown after the purchase" % STORE_SHOT)
    menus.check_shots(shots, [(STORE_SHOT, "CurrencyStore", False), (MENU_SHOT, "MainMenu", False)], failures, "the store run")
    check_tabs(shots, failures)
    check_product_texts(shot(shots, GEMS_SHOT), failures)

    lines = menus.journal(home)
    alerts = [line for line in lines if line.startswith("Alert ")]
    if len(alerts) != len(ALERTS) or any(not line.startswith(start) for line, start in zip(alerts, ALERTS)):
        failures.append("the alerts shown are %s, not one each of %s" % (alerts, ALERTS))
    queue = json.load(open(os.path.join(home, "store-queue.json")))
    if queue["paymentsAdded"] != len(PAYMENTS) or queue["unfinished"]:
        failures.append("the store took %d payments (not %d) and holds %s unfinished"
                        % (queue["paymentsAdded"], len(PAYMENTS), queue["unfinished"]))
    players = shop.decode(xxtea, home, "players.sav")
    saved = (float(players[0]["globalFloat1"]), float(players[0]["globalFloat2"])) if players else None
    expected = (FRESH[0] + GRANTED[0], FRESH[1] + GRANTED[1])
    if saved != expected:
        failures.append("the saved coins and gems are %s, not %s" % (saved, expected))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
