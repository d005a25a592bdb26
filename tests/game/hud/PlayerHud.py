#!/usr/bin/python3
"""The match HUD on the player: the HUD harness (make_hud.py) headless at 480 x 320, driven by
scripted touches on the move pad (forward, then to the right, released), the fire pad (held, then
released), the pause button (the panel slides in over its blocker with the standings), the move
pad again while the panel blocks it, and the panel's resume button (the panel slides away); then
the "?" button (the pop-up over the same blocker), the move pad under it, the pop-up's OK, and the
move pad, the fire pad and the pause button again, which answer once the pop-up is closed. The
driver's log lines ("hud: <frame> code ... firing ... panel <y> blocking ... popup ... rows ...
time ...") and the screenshots (the layout and colours of game/content/match_hud.py) are checked.

    PlayerHud.py <zentro-player> <bundle folder holding Data> <work folder>
"""
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "game", "content"))
import match_hud as hud  # noqa: E402

PLAYER, BUNDLE, WORK = sys.argv[1:4]
VIEW = "320x480@1"
SIZE = (480, 320)
FRAMES = 260
SHOT_EVERY = 10
LINE = re.compile(r"^hud: (\d+) code (\d+) firing (\w+) move (\w+) fire (\w+) panel (-?[\d.]+) blocking (\w+) popup (\w+) rows (\d+) "
                  r"time (\S+) started (\w+) at ([\d.]+)$")
PANEL_OPEN_Y = hud.PANEL_REST_Y + 380


def point(x, y):
    """A world point of the interface camera as view points (origin top-left, y down)."""
    return SIZE[0] / 2 + x - 0.5, SIZE[1] - (SIZE[1] / 2 + y + 0.5)


def touch(frame, phase, x, y):
    px, py = point(x, y)
    return "%d touch %s 0 %.2f %.2f" % (frame, phase, px, py)


def tap(frame, x, y):
    return [touch(frame, "began", x, y), touch(frame + 2, "ended", x, y)]


def button(name):
    for entry in hud.BUTTONS + hud.PANEL_BUTTONS + [hud.POPUP_BUTTON]:
        if entry[0] == name:
            return entry[2], entry[3]
    raise KeyError(name)


_, MOVE_X, MOVE_Y = hud.MOVE_PAD
_, FIRE_X, FIRE_Y = hud.FIRE_PAD
RESUME_X, RESUME_Y = button("Resume Button")
SCRIPT = ([touch(20, "began", MOVE_X, MOVE_Y + 30), touch(26, "moved", MOVE_X + 30, MOVE_Y), touch(32, "ended", MOVE_X + 30, MOVE_Y)]
          + [touch(40, "began", FIRE_X, FIRE_Y + 20), touch(46, "ended", FIRE_X, FIRE_Y + 20)]
          + tap(60, *button("Pause Button"))
          + [touch(84, "began", MOVE_X, MOVE_Y + 30), touch(88, "ended", MOVE_X, MOVE_Y + 30)]
          + tap(100, RESUME_X, PANEL_OPEN_Y + RESUME_Y)
          + tap(150, *button("Info Button"))
          + [touch(164, "began", MOVE_X, MOVE_Y + 30), touch(168, "ended", MOVE_X, MOVE_Y + 30)]
          + tap(175, *button("Popup Close Button"))
          + [touch(185, "began", MOVE_X, MOVE_Y + 30), touch(191, "ended", MOVE_X, MOVE_Y + 30)]
          + [touch(195, "began", FIRE_X, FIRE_Y + 20), touch(201, "ended", FIRE_X, FIRE_Y + 20)]
          + tap(210, *button("Pause Button"))
          + tap(235, RESUME_X, PANEL_OPEN_Y + RESUME_Y))
# Each (what, pattern over the driver's fields) must follow the one before in the log.
EXPECTED = [
    ("started at 180 s less the frames since", lambda f: f["started"] == "True" and f["time"].startswith("02:5")),
    ("forward on the move pad", lambda f: f["code"] == "4" and f["move"] == "pad_move_down"),
    ("to the right", lambda f: f["code"] == "3"),
    ("released: standing", lambda f: f["code"] == "1" and f["move"] == "pad_move"),
    ("the fire pad held", lambda f: f["firing"] == "True" and f["fire"] == "pad_fire_down"),
    ("released", lambda f: f["firing"] == "False" and f["fire"] == "pad_fire"),
    ("paused: the blocker up, the standings filled", lambda f: f["blocking"] == "True" and f["rows"] == "1"),
    ("the panel in place", lambda f: float(f["panel"]) == PANEL_OPEN_Y),
    ("resumed: the blocker down", lambda f: f["blocking"] == "False"),
    ("the panel away", lambda f: float(f["panel"]) == hud.PANEL_REST_Y),
    ("the pop-up up over its blocker", lambda f: f["popup"] == "True" and f["blocking"] == "True"),
    ("the pop-up closed by its OK, the blocker down", lambda f: f["popup"] == "False" and f["blocking"] == "False"),
    ("the move pad answering again", lambda f: f["code"] == "4"),
    ("the fire pad answering again", lambda f: f["firing"] == "True"),
    ("paused again", lambda f: f["blocking"] == "True" and f["rows"] == "1"),
    ("resumed again", lambda f: f["blocking"] == "False"),
]


def colour(frame):
    for name, _, _, rgb in hud.frames():
        if name == frame:
            return rgb
    raise KeyError(frame)


def pixel(image, x, y):
    px, py = point(x, y)
    return image.getpixel((int(px), int(py)))[:3]


def close(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def inked(image, x, y, half_width, half_height):
    left, top = point(x - half_width, y + half_height)
    return image.crop((int(left), int(top), int(left) + 2 * half_width, int(top) + 2 * half_height)).convert("L").getextrema()[1] > 200


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    script = os.path.join(WORK, "input.txt")
    with open(script, "w") as out:
        out.write("\n".join(sorted(SCRIPT, key=lambda line: int(line.split()[0]))) + "\n")
    shots = os.path.join(WORK, "shots")
    command = [PLAYER, "--headless", "--data", BUNDLE, "--home", os.path.join(WORK, "home"), "--view-size", VIEW,
               "--frames", str(FRAMES), "--screenshot-every", str(SHOT_EVERY), "--out", shots, "--input", script]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    log = done.stdout.decode("utf-8", "replace")
    with open(os.path.join(WORK, "player.log"), "w") as out:
        out.write(log)
    failures = []
    if done.returncode != 0:
        failures.append("exit code %d" % done.returncode)
    for bad in ("Exception", "NullReference", "could not call", "couldn't be loaded", " missing"):
        if bad in log:
            failures.append("the log reports '%s'" % bad)
    names = ["frame", "code", "firing", "move", "fire", "panel", "blocking", "popup", "rows", "time", "started", "at"]
    lines = [dict(zip(names, match.groups())) for match in map(LINE.match, log.splitlines()) if match]
    at = 0
    seen = {}
    for what, holds in EXPECTED:
        while at < len(lines) and not holds(lines[at]):
            at += 1
        if at == len(lines):
            failures.append("the log never shows %s after what came before" % what)
            break
        seen[what] = (int(lines[at]["frame"]), float(lines[at]["at"]))
    # The open panel heads its columns for the basic match the driver plays, and the local
    # player's row fills each with what it is: the coins (none yet), the soldier, kills, +/-.
    heads = [line.split(" first row ") for line in log.splitlines() if line.startswith("hud: standings heads ")]
    wanted = ["#|Coins|Soldier|Kills|+/-", "1|0|%s|0|0"]
    shown = [(h[len("hud: standings heads "):], row) for h, row in heads if row != "none"]
    if not shown:
        failures.append("the log never shows a filled standings row")
    for head, row in shown:
        cells = row.split("|")
        if head != wanted[0] or len(cells) != 5 or row != wanted[1] % cells[2]:
            failures.append("the standings show heads '%s' over '%s', not '%s' over '%s'" % (head, row, wanted[0], wanted[1] % "<name>"))
    # The pad under the open panel's or pop-up's blocker takes no touch: the code stays 1 while it blocks.
    for fields in lines:
        if fields["blocking"] == "True" and fields["code"] != "1":
            failures.append("frame %s: the move pad answered under the blocker (code %s)" % (fields["frame"], fields["code"]))
    # The slide of 380 over 0.5 s takes about a quarter of a second of Time.time, over
    # however many frames a loaded machine gives it: the paused frame takes its first step.
    if "the panel in place" in seen and "paused: the blocker up, the standings filled" in seen:
        opened, opened_at = seen["paused: the blocker up, the standings filled"]
        placed, placed_at = seen["the panel in place"]
        if placed <= opened or not 0.1 <= placed_at - opened_at <= 0.45:
            failures.append("the panel slid in from frame %d to %d, over %.3f s" % (opened, placed, placed_at - opened_at))

    def shot(frame):
        path = os.path.join(shots, "frame-%05d.png" % frame)
        if not os.path.exists(path):
            failures.append("no screenshot of frame %d" % frame)
            return None
        return Image.open(path).convert("RGB")

    # Before the pause: both pads, the time text; after it opened: the panel's back and the local
    # player's highlighted row; after the resume: the backdrop where the panel was; the pop-up's
    # back while it is up, and the backdrop there once its OK closed it.
    panel_x, panel_y = -150, PANEL_OPEN_Y + 90
    row_y = hud.LIST_Y + hud.LIST_SIZE[1] / 2 + PANEL_OPEN_Y - 10
    popup_width, popup_height = hud.frame_size("popup")
    popup_x, popup_y = 4 - popup_width / 2, popup_height / 2 - 4
    gauge_x, gauge_y = hud.HEALTH_GAUGE_AT
    checks = [(50, [("move pad", MOVE_X - 40, MOVE_Y, colour("pad_move")), ("fire pad", FIRE_X + 40, FIRE_Y, colour("pad_fire")),
                    ("health dial", gauge_x - 10, gauge_y, colour("gauge_dial")),
                    ("health needle, straight up", gauge_x, gauge_y + 12, colour("gauge_needle")),
                    ("health dial right of the needle", gauge_x + 10, gauge_y, colour("gauge_dial"))]),
              (90, [("pause panel", panel_x, panel_y, colour("panel")), ("highlighted row", 135, row_y, colour("highlight"))]),
              (140, [("backdrop after the resume", panel_x, panel_y, (26, 31, 26))]),
              (160, [("pop-up", popup_x, popup_y, colour("popup"))]),
              (180, [("backdrop after the pop-up's OK", popup_x, popup_y, (26, 31, 26))])]
    for frame, marks in checks:
        image = shot(frame)
        if image is None:
            continue
        for what, x, y, rgb in marks:
            found = pixel(image, x, y)
            if not close(found, rgb):
                failures.append("frame %d: %s at (%g, %g) is %s, not %s" % (frame, what, x, y, found, rgb))
    image = shot(50)
    if image is not None and not inked(image, 0, 140, 30, 8):
        failures.append("frame 50: no time text")
    if image is not None and not inked(image, gauge_x, gauge_y + hud.HEALTH_LABEL_Y, 18, 6):
        failures.append("frame 50: no Health label under the health dial")
    # The open panel's title is inked and no row is drawn over it.
    image = shot(90)
    if image is not None:
        title_y = PANEL_OPEN_Y + hud.TITLE_Y
        if not inked(image, 0, title_y, 40, 7):
            failures.append("frame 90: no panel title")
        left, top = point(-140, title_y + 7)
        strip = image.crop((int(left), int(top), int(left) + 280, int(top) + 14))
        rows = [name for name in ("row", "highlight") if any(close(rgb, colour(name)) for _, rgb in strip.getcolors(280 * 14))]
        if rows:
            failures.append("frame 90: the standings' %s is drawn over the panel title" % " and ".join(rows))
        # The headings are inked on their own line: between it and the title, and between it and
        # the list's first row, nothing is drawn; no row reaches it.
        heads_y = PANEL_OPEN_Y + hud.HEADINGS_Y
        for _, x in hud.ROW_TEXTS[:4]:
            if not inked(image, x, heads_y, 8, 6):
                failures.append("frame 90: no heading at x %d" % x)
        for what, y in (("title", (title_y + heads_y) / 2), ("first row", heads_y - 7)):
            if inked(image, 0, y, 140, 1):
                failures.append("frame 90: the headings run into the %s (ink at y %g)" % (what, y))
        # A row spans the list's width: its ends, where no text is, show whether one reaches up.
        ends = [pixel(image, x, heads_y + dy) for x in (-138, 138) for dy in range(-6, 7)]
        if any(close(rgb, colour(name)) for rgb in ends for name in ("row", "highlight")):
            failures.append("frame 90: a standings row is drawn over the headings")
    failures += figures_runs()
    if failures:
        print("\n".join(failures))
        print("log: %s" % os.path.join(WORK, "player.log"))
        sys.exit(1)
    print("the HUD's pads, fire pad and pause panel answered the touches: %s; its counter keeps a space at four and five "
          "digits and the reloading sign shows while the gun reloads" % seen)


def ink_columns(image, left, right, y, half_height):
    """The view columns between two world x's whose pixels along a text's line are inked."""
    l, top = point(left, y + half_height)
    r, _ = point(right, y + half_height)
    strip = image.crop((int(l), int(top), int(r), int(top) + 2 * half_height)).convert("L")
    return [int(l) + x for x in range(strip.size[0]) if max(strip.getpixel((x, row)) for row in range(strip.size[1])) > 120]


def figures_runs():
    """The HUD with large figures already earned: a flag match at four and five digits of points, a
    basic match's coins, headless on the player. The counter's word ends and its figure starts
    with clear columns between them, and the figure is as wide as its digits; and with the gun
    held reloading, the reloading sign is drawn over the rounds."""
    failures = []
    word_x, figure_x, y = hud.COUNTER_AT
    for name, figures, counted, extra in (("points-1110", "1 1110 12", "Points", {}), ("points-99999", "1 99999 12", "Points", {}),
                                       ("coins-1470", "0 0 1470", "Coins", {"HUD_RELOADING": "1"})):
        work = os.path.join(WORK, name)
        os.makedirs(work)
        shots = os.path.join(work, "shots")
        env = dict(os.environ, HUD_FIGURES=figures, **extra)
        command = [PLAYER, "--headless", "--data", BUNDLE, "--home", os.path.join(work, "home"), "--view-size", VIEW,
                   "--frames", "60", "--screenshot-every", "20", "--out", shots]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, env=env)
        log = done.stdout.decode("utf-8", "replace")
        with open(os.path.join(work, "player.log"), "w") as out:
            out.write(log)
        if done.returncode != 0 or "Exception" in log:
            failures.append("%s: the player ended with %d (log %s)" % (name, done.returncode, work))
            continue
        image = Image.open(os.path.join(shots, "frame-00040.png")).convert("RGB")
        word_columns = ink_columns(image, word_x - 2, figure_x - 1, y, 6)
        figure_columns = ink_columns(image, figure_x - 1, 238, y, 6)
        if not word_columns or not figure_columns:
            failures.append("%s: the counter's word (%d columns) or figure (%d columns) is not drawn" %
                            (name, len(word_columns), len(figure_columns)))
            continue
        gap = min(figure_columns) - max(word_columns) - 1
        if gap < 2:
            failures.append("%s: the counter's word and figure have %d clear columns between them" % (name, gap))
        digits = len(figures.split()[1 if counted == "Points" else 2])
        if max(figure_columns) - min(figure_columns) < 4 * digits:
            failures.append("%s: the figure is %d columns wide for %d digits" % (name, max(figure_columns) - min(figure_columns), digits))
        if extra:
            sx, sy, _ = hud.RELOAD_SIGN[1:]
            if not inked(image, sx, sy, 20, 5):
                failures.append("%s: no reloading sign while the gun reloads" % name)
        elif inked(image, hud.RELOAD_SIGN[1], hud.RELOAD_SIGN[2], 20, 5):
            failures.append("%s: a reloading sign while the gun is ready" % name)
    return failures


main()
