#!/usr/bin/python3
"""A soldier's progress from playing: two headless players on the game's Data against the servers
scripts/play starts, driven by scripted taps only. The first plays a returning player's home (its
saved copies, written here, hold the Marshal at level 2 with 740 of the 750 experience that level 3
needs, which unlocks the Marshal's shotgun); the second a fresh one. Both come from the title
through the main menu's basic match into the listed room (opened 280 s before, so the match has
20 s left) and the match: the first walks up to the second and defeats it, and, the fire pad still
held, taps the HUD's pause button and, with the pause panel in place, its resume button; the match
runs out, both see the result and leave it for the main menu.

Checked: the first's booking (its log line) has a played time and earnings above zero and level 3;
its saved copies, read back by the project's own record reader, hold that level, the experience and
the coins the booking names; its screenshots show the second's name label over the second's
soldier, the kill label over its own after the defeat, the HUD's earnings text changed from its
first "0", the pause panel's earnings column read (glyph by glyph, against the HUD font's page) as
the booked earnings while the HUD's time text runs on, the panel gone after the resume, and a result whose time and earnings counters
differ from the second's earnings (0).
Then the first restarts on its home: the loadout's gun slot opens the shop, whose unlocked shotgun
is bought; the saved copies then hold the level, the coins and gems less the shotgun's price, and
the shotgun owned.
  PlayerProgress.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import PlayerJourney as journey  # noqa: E402
from PlayerJourney import lobby, menus, result, shop, screens, tap, where  # noqa: E402
import match_hud as hud  # noqa: E402
import saved_copy  # noqa: E402
import soldier_pixels  # noqa: E402
sys.path.insert(0, os.path.join(journey.REPOSITORY, "tests", "game", "qui", "Font"))
import read_fnt  # noqa: E402

SOLDIER = "Marshal"
# The returning player's Marshal: level 2, ten short of level 3's 750, which unlocks gun31 (200
# coins and 5 gems).
START_EXPERIENCE = 740.0
UNLOCKED = "gun31"
UNLOCKED_PRICE = (200, 5)
FRESH = (500.0, 20.0)
BASIC_MATCH = 70
# While the fire pad is held, a second finger taps the HUD's pause button PAUSE_AFTER frames' time
# into the fire (five of the pistol's shots, about two seconds of it, defeat the second, and the
# kill label's two seconds are over by then) and the open panel's resume button PAUSED_FOR later
# (the match's clock, which a pause leaves running, shows two seconds less meanwhile); the fire pad
# is released when it was before, so the match's timetable is the journey's.
PAUSE_AFTER = 270
PAUSED_FOR = 150
PAUSE = next((x, y) for name, _, x, y, _, _ in hud.BUTTONS if name == "Pause Button")
# The panel slides up by 380 units into place; its resume button moves with it.
PANEL_OPEN_Y = hud.PANEL_REST_Y + 380
RESUME = next((x, y + PANEL_OPEN_Y) for name, _, x, y, _, _ in hud.PANEL_BUTTONS if name == "Resume Button")


def second_finger_tap(when, position):
    x, y = menus.point(*position)
    return ["%s touch began 1 %.2f %.2f" % (when, x, y), "%s touch ended 1 %.2f %.2f" % (lobby.seconds(2), x, y)]


def paused_fire(entry):
    """The walk and fire ENTRY of the scripted input (its last line the fire pad's release, timed
    after the fire's start and its first move) with the pause and the resume tapped while the fire
    is held."""
    lines = entry.split("\n")
    release = lines.pop().split(" ", 1)[1]
    lines += second_finger_tap(lobby.seconds(PAUSE_AFTER - 2), PAUSE) + second_finger_tap(lobby.seconds(PAUSED_FOR - 2), RESUME)
    lines.append("%s %s" % (lobby.seconds(journey.FIRE_FOR - PAUSE_AFTER - PAUSED_FOR - 2), release))
    return ["\n".join(lines)]


# The first stands where its camera looks at the second's anchor: it walks down the move pad and
# fires long enough for the pistol's five shots that defeat the second (as the journey's first).
FIRST_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + lobby.basic_match_taps(BASIC_MATCH)
             + paused_fire(lobby.walk_and_fire(BASIC_MATCH, -30, journey.FIRE_FOR)[0]))
# The journey's timetable from its basic match tap on: the first leaves its result late enough that
# the second's match still has it, the second after the first's result was shot.
LEAVE_FRAME = {"a": BASIC_MATCH + journey.LEAVE_FRAME["a"] - journey.BASIC_MATCH, "b": journey.LEAVE_FRAME["b"]}
FRAMES = {"a": LEAVE_FRAME["a"] + 250, "b": journey.FRAMES["b"]}
FIRST_RUN += tap(LEAVE_FRAME["a"], result.LEAVE)
SECOND_PLAYER = lobby.lobby_input("Tester B") + tap(LEAVE_FRAME["b"], result.LEAVE)
# The restart: title -> main menu -> level menu -> loadout -> the gun slot's shop -> the second
# cell (the shotgun) -> buy -> close -> done.
SECOND_CELL = (shop.LIST_X, shop.FIRST_CELL_Y - screens.CELL_HEIGHT)
RESTART = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
           + tap(100, shop.LOADOUT) + tap(140, shop.at(screens.SLOTS, "Slot 0")) + tap(180, SECOND_CELL) + tap(200, shop.BUY)
           + tap(230, shop.CLOSE) + tap(270, shop.DONE))
RESTART_FRAMES = 330

BOOKED = re.compile(r"^Match HUD: booked (\S+) s played and (\S+) earned: level (\d+), experience (\S+), coins (\S+)$", re.M)
# The match's world between the HUD's top texts, its pads and its buttons (world points of the
# interface), where the soldiers around the player's own stand.
WORLD_BOX = (-120, -115, 120, 100)
EARNINGS = next((x, y) for name, x, y, _ in hud.TEXTS if name == "Earnings Text")
TIME = next((x, y) for name, x, y, _ in hud.TEXTS if name == "Time Text")
COUNTER_X = screens.COUNTERS_X[1]
TIME_COUNTER, EARNINGS_COUNTER = [(COUNTER_X, cy) for _, _, _, cy in screens.COUNTERS[:2]]


def box(x, y, half_width, half_height):
    left, top = menus.point(x - half_width, y + half_height)
    right, bottom = menus.point(x + half_width, y - half_height)
    return int(left), int(top), int(right) + 1, int(bottom) + 1


def coloured(image, area, test):
    """How many pixels of AREA (a box of image pixels) pass TEST."""
    region = image.crop(area)
    return sum(1 for pixel in region.getdata() if test(*pixel))


def white(r, g, b):
    return r >= 200 and g >= 200 and b >= 200


def cyan(r, g, b):
    return r <= 140 and g >= 230 and b >= 230


def hud_colour(frame):
    return next(colour for name, _, _, colour in hud.FRAMES if name == frame)


ROLL = next((x, y) for name, _, x, y, _, _ in hud.BUTTONS if name == "Third Action Button")


def in_match(image):
    """Whether a screenshot shows the match HUD: its pause button and its third action's button."""
    return (menus.close(image.getpixel(tuple(int(v) for v in menus.point(*PAUSE))), hud_colour("pause"))
            and menus.close(image.getpixel(tuple(int(v) for v in menus.point(ROLL[0] - 15, ROLL[1]))), hud_colour("button")))


# The panel's standings rows from the list's top down (the local player's first, by its kill), and
# the earnings column's place in them.
ROW_Y = [hud.LIST_Y + hud.LIST_SIZE[1] / 2 + PANEL_OPEN_Y - 10 - 22 * row for row in range(2)]
EARNINGS_X = next(x for name, x in hud.ROW_TEXTS if name == "Earnings")


# Where a glyph's quad may start within a screen pixel, in quarters of it.
QUAD_PLACES = (0.0, 0.25, 0.5, 0.75)


def font_glyphs(characters):
    """The HUD font's glyphs of CHARACTERS as a label of scale 1 prints them, at half their size on
    the font's page: character -> the shapes (inked_shape) they may take on the screen. The screen
    samples the page (linearly between texels) at its pixels' centres, which fall on the glyph as
    its quad lies on the pixel grid: a shape for each of the QUAD_PLACES on each axis."""
    with open(os.path.join(hud.HERE, hud.FONT_DESCRIPTION)) as source:
        font = read_fnt.read(source.read())
    page = Image.open(os.path.join(hud.HERE, hud.FONT_PAGE)).convert("RGBA")
    glyphs = {}
    for c in characters:
        g = font["glyphs"][ord(c)]
        alpha = page.crop((g["x"], g["y"], g["x"] + g["width"], g["y"] + g["height"])).getchannel("A").load()

        def texel(x, y):
            return alpha[x, y] if 0 <= x < g["width"] and 0 <= y < g["height"] else 0

        def sample(u, v):
            x, y = math.floor(u - 0.5), math.floor(v - 0.5)
            fx, fy = u - 0.5 - x, v - 0.5 - y
            return ((texel(x, y) * (1 - fx) + texel(x + 1, y) * fx) * (1 - fy)
                    + (texel(x, y + 1) * (1 - fx) + texel(x + 1, y + 1) * fx) * fy)

        def centres(start, texels):
            """The texel coordinates of the pixel centres inside a quad starting at START in a pixel."""
            return [(i + 0.5 - start) * 2 for i in range(int(texels / 2 + 2)) if start <= i + 0.5 < start + texels / 2]
        shapes = []
        for across in QUAD_PLACES:
            for down in QUAD_PLACES:
                us, vs = centres(across, g["width"]), centres(down, g["height"])
                mask = Image.new("L", (len(us), len(vs)))
                mask.putdata([255 if sample(u, v) >= 128 else 0 for v in vs for u in us])
                if mask.getbbox():
                    shapes.append(inked_shape(mask))
        glyphs[c] = shapes
    return glyphs


def inked_shape(mask):
    """The set of inked pixels of a mask image (L, inked 255) from its inked box's top-left, and
    the box's size."""
    left, top, right, bottom = mask.getbbox()
    cropped = mask.crop((left, top, right, bottom))
    width = right - left
    return {(i % width, i // width) for i, v in enumerate(cropped.getdata()) if v}, (width, bottom - top)


def read_label(image, area, background, glyphs):
    """The text a white HUD label prints in AREA (a box of image pixels) over BACKGROUND, read glyph
    by glyph: each run of inked columns is the glyph of GLYPHS whose inked pixels it differs from
    least, "?" where none is near it."""
    # The label's ink: its white over the background in the channel where they differ most.
    channel = min(range(3), key=lambda i: background[i])
    base = background[channel]
    cell = image.crop(area).getchannel(channel).point(lambda v: 255 if v - base >= (255 - base) / 2 else 0)
    width, height = cell.size
    data = cell.load()
    columns = [any(data[x, y] for y in range(height)) for x in range(width)]
    runs, start = [], None
    for x, inked in enumerate(columns + [False]):
        if inked and start is None:
            start = x
        elif not inked and start is not None:
            runs.append((start, x))
            start = None
    text = ""
    for left, right in runs:
        shape, size = inked_shape(cell.crop((left, 0, right, height)))

        def differs(glyph):
            return min(len(pixels ^ shape) / float(len(pixels | shape)) if glyph_size == size else 1.0
                       for pixels, glyph_size in glyphs[glyph])
        near = sorted((differs(glyph), glyph) for glyph in glyphs)
        text += near[0][1] if near and near[0][0] <= 0.3 else "?"
    return text


def shots(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".png"))


def write_home(xxtea, home):
    """A returning player's saved players' copy: the fresh home's currencies, a name, and the
    Marshal at level 2 with START_EXPERIENCE."""
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    statics = [("displayText", "Ash"), ("globalFloat1", "500"), ("globalFloat2", "20")] + [
        (name, "0") for name in ("globalInt7", "globalInt6", "shotCount", "globalInt4", "globalInt8", "globalInt10",
                                 "globalInt3", "globalInt5", "headTagSeconds", "globalInt1")]
    rows = [{"element": "savedPlayers", "attributes": statics},
            {"element": "character", "attributes": [
                ("key", SOLDIER), ("groupInt1", "0"), ("groupInt2", "0"), ("groupInt3", "0"), ("groupInt4", "0"),
                ("experience", "%g" % START_EXPERIENCE), ("currentLevel", "2"), ("selectedWeapon", "gun13")]}]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, os.path.join(documents, "players.sav"),
                    shop.CIPHER_KEY], input=json.dumps(rows).encode(), check=True)


def check_booking(log, xxtea, home, failures):
    """The first's booking: time and earnings above zero, level 3; the saved copies agree. The
    booked coins and earnings, or None."""
    booked = BOOKED.findall(log)
    if len(booked) != 1:
        failures.append("the first player's log holds %d bookings, not one" % len(booked))
        return None, None
    played, earned, level, experience, coins = booked[0]
    if not float(played) > 0 or not float(earned) > 0 or level != "3":
        failures.append("the first player's match booked %s s and %s earned to level %s: not above zero to level 3"
                        % (played, earned, level))
    players = shop.decode(xxtea, home, "players.sav")
    marshal = [row for row in players or [] if row.get("key") == SOLDIER]
    if not players or float(players[0].get("globalFloat1")) != float(coins) or float(coins) != FRESH[0] + float(earned):
        failures.append("the saved coins %s are not the booked %s (the fresh home's %g and %s earned)"
                        % (players and players[0].get("globalFloat1"), coins, FRESH[0], earned))
    if not marshal or marshal[0].get("currentLevel") != "3" or marshal[0].get("experience") != experience:
        failures.append("the saved Marshal %s is not level 3 with the booked experience %s" % (marshal, experience))
    return float(coins), earned


def labelled_soldier(image, world):
    """Whether the picture shows a name label (white letters) in WORLD, a box of image pixels, with
    a soldier's skin just under it: the other soldier with his tag (the own soldier carries none).
    A count of the soldiers' places would take two soldiers that stand side by side for one."""
    left, top, right, bottom = world
    pixels = image.load()
    letters = [(x, y) for y in range(top, bottom) for x in range(left, right) if white(*pixels[x, y][:3])]
    if len(letters) < 6:
        return False
    xs = sorted(x for x, _ in letters)
    middle, low = xs[len(xs) // 2], max(y for _, y in letters)
    return len(soldier_pixels.skin_points(image.crop((middle - 12, low, middle + 13, low + 30)))) >= 3


def check_match_shots(work, failures):
    """The first's screenshots: the second's name label over the second's soldier, its own kill
    label, the HUD's earnings changed; its result's counters differ from the second's zero
    earnings."""
    first = [Image.open(path).convert("RGB") for path in shots(os.path.join(work, "shots-a"))]
    match = [in_match(image) for image in first]
    world = box((WORLD_BOX[0] + WORLD_BOX[2]) / 2, (WORLD_BOX[1] + WORLD_BOX[3]) / 2,
                (WORLD_BOX[2] - WORLD_BOX[0]) / 2, (WORLD_BOX[3] - WORLD_BOX[1]) / 2)
    if not any(shown and labelled_soldier(image, world) for image, shown in zip(first, match)):
        failures.append("no match screenshot of the first player shows the second's soldier with its name label")
    # The kill label is the only cyan of the match's screen, over the first's soldier wherever the
    # camera shows it.
    whole = (0, 0) + first[0].size
    killed = [i for i, image in enumerate(first) if match[i] and coloured(image, whole, cyan) >= 4]
    if not killed:
        failures.append("no match screenshot of the first player shows its kill label")
    earnings = box(EARNINGS[0], EARNINGS[1], 24, 8)
    if killed and first[killed[0] - 1].crop(earnings).tobytes() == first[killed[-1]].crop(earnings).tobytes():
        failures.append("the HUD's earnings text did not change with the kill")
    if killed and len(killed) * journey.SHOT_EVERY > 3 * 60:
        failures.append("the kill label showed in %d screenshots, longer than its two seconds" % len(killed))
    before = (LEAVE_FRAME["a"] - journey.SHOT_EVERY) // journey.SHOT_EVERY * journey.SHOT_EVERY
    ended = Image.open(os.path.join(work, "shots-a", "frame-%05d.png" % before)).convert("RGB")
    other = (LEAVE_FRAME["b"] - journey.SHOT_EVERY) // journey.SHOT_EVERY * journey.SHOT_EVERY
    zero = Image.open(os.path.join(work, "shots-b", "frame-%05d.png" % other)).convert("RGB").crop(
        box(*EARNINGS_COUNTER, 30, 7)).tobytes()
    for what, at in (("time", TIME_COUNTER), ("earnings", EARNINGS_COUNTER)):
        if ended.crop(box(*at, 30, 7)).tobytes() == zero:
            failures.append("the first player's result shows %s 0" % what)


def check_pause(work, earned, failures):
    """The first's screenshots with the pause panel in place (its back beside the list, the local
    player's row highlighted at the top): its earnings column reads the booked EARNED, above zero,
    and the HUD's time text (the panel's edge over its lower half) runs on; after them the match goes
    on without the panel."""
    glyphs = font_glyphs("0123456789.-")
    back, highlight = hud_colour("panel"), hud_colour("highlight")
    readings, clocks = [], []
    resumed = False
    for path in shots(os.path.join(work, "shots-a")):
        image = Image.open(path).convert("RGB")
        if not in_match(image):
            continue
        shown = [menus.close(image.getpixel(tuple(int(v) for v in menus.point(x, ROW_Y[0]))), colour)
                 for x, colour in ((-150, back), (135, highlight))]
        if all(shown):
            readings.append((os.path.basename(path), read_label(image, box(EARNINGS_X, ROW_Y[0], 20, 10), highlight, glyphs)))
            clocks.append(image.crop(box(*TIME, 30, 8)).tobytes())
        elif readings and not any(shown):
            resumed = True
    if not readings:
        failures.append("no match screenshot of the first player shows the pause panel in place")
        return
    wrong = [(name, text) for name, text in readings
             if earned is None or not re.fullmatch(r"-?\d+(\.\d+)?", text) or float(text) != float(earned)]
    if wrong:
        failures.append("the pause panel's earnings read %s, not the booked %s" % (wrong, earned))
    elif not float(earned) > 0:
        failures.append("the pause panel's earnings read %s: not above zero" % earned)
    if clocks[0] == clocks[-1]:
        failures.append("the HUD's time text stood still under the pause panel")
    if not resumed:
        failures.append("the pause panel did not leave the match after the resume")


def restart(player, bundle, work, home, failures):
    process, log = journey.play(player, bundle, work, "restart", RESTART, RESTART_FRAMES, dict(os.environ), home=home)
    code = process.wait(timeout=120)
    log.seek(0)
    if code != 0:
        failures.append("the restart: exit code %d" % code)
    journey.check_log(log.read(), failures, "the restart")


def check_bought(xxtea, home, coins, failures):
    players = shop.decode(xxtea, home, "players.sav") or [{}]
    guns = shop.decode(xxtea, home, "guns.sav") or []
    marshal = [row for row in players if row.get("key") == SOLDIER]
    bought = [row for row in guns if row.get("key") == UNLOCKED]
    if not marshal or marshal[0].get("currentLevel") != "3":
        failures.append("the restart did not keep level 3: %s" % marshal)
    if coins is not None and (float(players[0].get("globalFloat1", "nan")) != coins - UNLOCKED_PRICE[0]
                              or float(players[0].get("globalFloat2", "nan")) != FRESH[1] - UNLOCKED_PRICE[1]):
        failures.append("the restart's saved currencies %s and %s are not the booked %g and %g less the shotgun's price"
                        % (players[0].get("globalFloat1"), players[0].get("globalFloat2"), coins, FRESH[1]))
    if not bought or bought[0].get("gunOwned", bought[0].get("owned")) != "1":
        failures.append("the unlocked shotgun was not bought: %s" % bought)


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home-a")
    write_home(xxtea, home)
    failures = []
    logs = journey.online_round(player, bundle, work, failures, None, (FIRST_RUN, FRAMES["a"]), (SECOND_PLAYER, FRAMES["b"]))
    for name, log in zip("ab", logs):
        journey.check_log(log, failures, "player " + name)
    coins, earned = check_booking(logs[0], xxtea, home, failures)
    check_match_shots(work, failures)
    check_pause(work, earned, failures)
    restart(player, bundle, work, home, failures)
    check_bought(xxtea, home, coins, failures)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the players' logs and screenshots are in %s" % work)
        return 1
    print("a returning Marshal played a match from the menus, defeated the second (kill label shown, the second's name "
          "label seen), reached level 3 with the booked time and earnings, and after a restart bought the unlocked shotgun")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
