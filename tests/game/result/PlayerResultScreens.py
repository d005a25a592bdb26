#!/usr/bin/python3
"""The screens around a match as two players see them, end to end: the first on a returning
player's home (its Marshal at level 2 with a part of a second over 299 of the 750 s that level 3
needs, four kills and one death; the rating prompt due at this result) in a real SDL2 window on the
virtual X server this runs under, the second headless on a fresh home whose settings choose the
Vandal, both driven by scripted taps
from the title through the main menu's basic match into the listed room, where the first defeats
the second (the progress journey's timetable). After the match each sees its result, leaves it for
the main menu and goes through the level menu to the soldier statistics.

Checked, from the screenshots, the players' logs, the first's journal and captures of the virtual
screen:
- each result's level bar is filled by the soldier's part of the next level's seconds (from the
  booking), the rest of its track empty: two different progresses;
- the first's rating prompt comes up after its result and over it: the virtual screen shows the
  prompt's box with the result dimmed around it (its Menu button, its bar's track); "Not now",
  clicked with xdotool, answers it;
- the main menu's top bar shows each soldier's rank (the Marshal's three chevrons, the Vandal's
  two) and his level's progress bar filled by his level of the top one (TopBar.SetProgress: the
  bar's inset and its share of the rest), the rest of its track empty;
- the statistics read, glyph by glyph, the first's Marshal with 5 kills and 1 death, the second's
  Vandal with 0 kills and 1 death, each soldier's experience as whole seconds.
  PlayerResultScreens.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "journey"))
import PlayerJourney as journey  # noqa: E402
import PlayerProgress as progress  # noqa: E402
from PlayerJourney import lobby, menus, result, screens, tap, where  # noqa: E402
import saved_copy  # noqa: E402

SOLDIERS = {"a": "Marshal", "b": "Vandal"}
RANKS = {"Marshal": "rank_2", "Vandal": "rank_1"}
START = {"experience": 299.578, "kills": 4, "deaths": 1}
# Level 2 reaches 250 s, level 3 750 (Players.xml): the next threshold of each soldier after the
# match, by the level it stands on.
THRESHOLDS = {1: 250.0, 2: 750.0}
# The progress journey's timetable from the basic match on; after its result each player goes on
# through the main menu's Levels and the level menu's Stats.
BASIC_MATCH = progress.BASIC_MATCH
LEAVE = progress.LEAVE_FRAME
TO_LEVELS = {name: frame + 60 for name, frame in LEAVE.items()}
TO_STATS = {name: frame + 110 for name, frame in LEAVE.items()}
FRAMES = {name: frame + 260 for name, frame in LEAVE.items()}
FIRST_RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + lobby.basic_match_taps(BASIC_MATCH)
             + lobby.walk_and_fire(BASIC_MATCH, -30, journey.FIRE_FOR))
SECOND_RUN = lobby.lobby_input("Tester B")
RUNS = {"a": FIRST_RUN, "b": SECOND_RUN}
for _name in "ab":
    RUNS[_name] = (RUNS[_name] + tap(LEAVE[_name], result.LEAVE) + tap(TO_LEVELS[_name], where(screens.MAIN_BUTTONS, "Levels Button"))
                   + tap(TO_STATS[_name], where(screens.LEVEL_BUTTONS, "Level Button 4")))

PROMPT = "Enjoying Emberline? Rate it in the store!"
# The alert's colours (Platform/Host/AlertView.h) and the part of a frame's colour it lets show.
ALERT_BOX = (44, 52, 84)
ALERT_BUTTON = (60, 160, 200)
ALERT_SHOWN = 110 / 256.0
BAR_X, BAR_Y = screens.RESULT_BAR
TRAVEL = screens.RESULT_BAR_TRAVEL
STAT_ROWS = {"kills": 0, "deaths": 1, "experience": 3}
STAT_VALUE_X = -100


def write_settings(xxtea, home, soldier, prompt_counter):
    """A home's settings: the soldier chosen and the results shown so far under the prompt's version."""
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    settings = [{"element": "settings", "attributes": []},
                {"element": "options", "attributes": [("sound", "1"), ("music", "1"), ("soldier", soldier),
                                                      ("promptVersion", "1"), ("promptCounter", str(prompt_counter))]}]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, os.path.join(documents, "settings.sav"),
                    journey.shop.CIPHER_KEY], input=json.dumps(settings).encode(), check=True)


def write_homes(xxtea, work):
    """The first's returning home: its Marshal and the settings that choose him and make the rating
    prompt due at the next result (the fourth); the second's fresh one, whose settings choose the
    Vandal."""
    home = os.path.join(work, "home-a")
    write_settings(xxtea, home, SOLDIERS["a"], 3)
    write_settings(xxtea, os.path.join(work, "home-b"), SOLDIERS["b"], 0)
    documents = os.path.join(home, "Documents")
    statics = [("displayText", "Ash"), ("globalFloat1", "500"), ("globalFloat2", "20")] + [
        (name, "0") for name in ("globalInt7", "globalInt6", "shotCount", "globalInt4", "globalInt8", "globalInt10",
                                 "globalInt3", "globalInt5", "headTagSeconds", "globalInt1")]
    players = [{"element": "savedPlayers", "attributes": statics},
               {"element": "character", "attributes": [
                   ("key", "Marshal"), ("groupInt1", str(START["kills"])), ("groupInt2", str(START["deaths"])),
                   ("groupInt3", "0"), ("groupInt4", "0"), ("experience", "%g" % START["experience"]),
                   ("currentLevel", "2"), ("selectedWeapon", "gun13")]}]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, os.path.join(documents, "players.sav"),
                    journey.shop.CIPHER_KEY], input=json.dumps(players).encode(), check=True)
    return home


def capture():
    """The virtual screen as an image."""
    data = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
    from io import BytesIO
    return Image.open(BytesIO(data)).convert("RGB")


def window_origin():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Emberline", "getwindowgeometry", "--shell"],
                         capture_output=True, text=True).stdout
    found = dict(re.findall(r"^(X|Y)=(\d+)$", out, re.M))
    return (int(found["X"]), int(found["Y"])) if len(found) == 2 else None


def exact(colour):
    return lambda pixel: pixel == colour


def box_of(image, test, within=None):
    """The bounding box (left, top, right, bottom) of the pixels that pass TEST, and their count."""
    left, top, right, bottom = within or (0, 0) + image.size
    xs, ys = [], []
    data = image.load()
    for y in range(top, bottom):
        for x in range(left, right):
            if test(data[x, y]):
                xs.append(x)
                ys.append(y)
    return ((min(xs), min(ys), max(xs) + 1, max(ys) + 1), len(xs)) if xs else (None, 0)


class PromptWatch(threading.Thread):
    """Watches the virtual screen for the alert; once it shows, keeps a capture and clicks its
    second button (Not now)."""

    def __init__(self, work):
        super().__init__(daemon=True)
        self.work, self.stop, self.seen, self.failure = work, threading.Event(), None, None

    def run(self):
        while not self.stop.is_set():
            try:
                shot = capture()
            except subprocess.CalledProcessError:
                time.sleep(0.3)
                continue
            box, count = box_of(shot, exact(ALERT_BOX))
            if count > 2000:
                # The buttons: runs of their colour across the box's lower part.
                buttons, _ = box_of(shot, exact(ALERT_BUTTON), box)
                self.seen = (shot, box, window_origin())
                shot.save(os.path.join(self.work, "prompt.png"))
                if buttons is None:
                    self.failure = "the alert shows no buttons"
                    return
                columns = sorted({x for x in range(buttons[0], buttons[2])
                                  if shot.getpixel((x, (buttons[1] + buttons[3]) // 2)) == ALERT_BUTTON})
                second = [x for x in columns if x > (buttons[0] + buttons[2]) / 2]
                x, y = (second[0] + second[-1]) // 2, (buttons[1] + buttons[3]) // 2
                subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
                time.sleep(0.1)
                subprocess.run(["xdotool", "mouseup", "1"], check=True)
                return
            time.sleep(0.25)


def dimmed(colour):
    return tuple(int(c * ALERT_SHOWN) for c in colour)


def check_prompt(watch, journal, failures):
    if watch.failure:
        failures.append(watch.failure)
    if watch.seen is None:
        failures.append("the first player's rating prompt never showed on the virtual screen")
        return
    shot, box, origin = watch.seen
    if origin is None:
        failures.append("the game's window was not found on the virtual screen")
        return
    # Around the box, the result screen dimmed: its Menu button and its level bar's track.
    def at(x, y):
        px, py = menus.point(x, y)
        return shot.getpixel((origin[0] + int(px), origin[1] + int(py)))
    leave = result.LEAVE
    width, _ = screens.frame_size("small_button")
    seen = {"the result's Menu button": (at(leave[0] - width / 2 + 4, leave[1]), dimmed(menus.colour("small_button"))),
            "the result's bar track": (at(BAR_X + TRAVEL / 2 - 3, BAR_Y), dimmed(menus.colour("bar_track")))}
    for what, (shown, expected) in seen.items():
        if not menus.close(shown, expected, 6):
            failures.append("the prompt's capture shows %s as %s, not the result's %s dimmed to %s" % (what, shown, what, expected))
    answered = [line for line in journal.splitlines() if line.startswith("Alert ") and PROMPT in line]
    if answered != ["Alert  | %s | Rate now, Not now -> 1" % PROMPT]:
        failures.append("the journal's prompt lines are %s, not the prompt answered 'Not now'" % answered)


def booked_experience(log):
    booked = progress.BOOKED.findall(log)
    return (int(booked[0][2]), float(booked[0][3])) if len(booked) == 1 else None


def fill_of(image):
    """The level bar's filled length and its track's, in interface units, along its middle row."""
    fill, track = menus.colour("bar_fill"), menus.colour("bar_track")
    filled = empty = 0
    for x in range(int(BAR_X - TRAVEL / 2), int(BAR_X + TRAVEL / 2)):
        shown = menus.pixel(image, x, BAR_Y)
        filled += menus.close(shown, fill)
        empty += menus.close(shown, track)
    return filled, empty


def shot(work, name, frame, pace):
    every = journey.SHOT_EVERY // pace
    return Image.open(os.path.join(work, "shots-" + name, "frame-%05d.png" % (frame // pace // every * every))).convert("RGB")


def check_bars(work, name, log, pace, failures):
    booked = booked_experience(log)
    if booked is None:
        failures.append("player %s booked no match" % name)
        return None
    level, experience = booked
    image = shot(work, name, LEAVE[name] - 20, pace)
    filled, empty = fill_of(image)
    expected = TRAVEL * experience / THRESHOLDS[level]
    if abs(filled - expected) > 2 or abs(filled + empty - TRAVEL) > 2:
        failures.append("player %s's level bar shows %d filled and %d empty of %d, not %.1f filled for %.1f of %g s"
                        % (name, filled, empty, TRAVEL, expected, experience, THRESHOLDS[level]))
    return filled


def check_rank(work, name, pace, failures):
    """The main menu's top bar shows the soldier's rank: its frame's colour in the rank icon's box,
    as many chevron bands as the rank has down its middle."""
    image = shot(work, name, LEAVE[name] + 40, pace)
    frame = RANKS[SOLDIERS[name]]
    colour = next(rgb for n, _, _, rgb in screens.FRAMES if n == frame)
    _, x, y = screens.BAR_RANK
    bands, inside = 0, False
    for dy in range(-12, 12):
        now = menus.close(menus.pixel(image, x, y - dy), colour, 30)
        bands += now and not inside
        inside = now
    if bands != int(screens.SHAPES[frame][len("chevrons"):]):
        failures.append("player %s's main menu shows %d bands of %s's colour in the rank icon, not %s's"
                        % (name, bands, frame, screens.SHAPES[frame]))


def check_top_progress(work, name, log, pace, failures):
    """The main menu's top bar: the progress bar's shown part and its track's empty part along the
    bar's middle row, for the level the match booked."""
    booked = booked_experience(log)
    if booked is None:
        return
    level = booked[0]
    image = shot(work, name, LEAVE[name] + 40, pace)
    x, width = screens.PROGRESS_BAR
    fill, track = menus.colour("progress"), menus.colour("bar_track")
    shown = [menus.pixel(image, px, screens.BAR_Y) for px in range(int(x - width / 2), int(x + width / 2))]
    filled = sum(menus.close(p, fill) for p in shown)
    empty = sum(menus.close(p, track) for p in shown)
    inset = 7
    expected = inset + (width - inset) * level / 20.0
    if abs(filled - expected) > 2 or abs(filled + empty - width) > 2:
        failures.append("player %s's top bar shows %d of its progress bar and %d of its track empty, not %.1f of %d "
                        "for level %d" % (name, filled, empty, expected, width, level))


def check_stats(work, name, pace, kills, deaths, failures, glyphs):
    image = shot(work, name, FRAMES[name] - 20, pace)
    background = (20, 20, 26)
    read = {}
    for what, row in STAT_ROWS.items():
        y = screens.STATS_ROWS_Y[row]
        read[what] = progress.read_label(image, progress.box(STAT_VALUE_X, y, 30, 7), background, glyphs)
    if read["kills"] != str(kills) or read["deaths"] != str(deaths) or not re.fullmatch(r"\d+", read["experience"]):
        failures.append("player %s's statistics read %s, not %d kills, %d deaths and whole seconds of experience"
                        % (name, read, kills, deaths))


def main(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = write_homes(xxtea, work)
    failures = []
    watch = PromptWatch(work)
    watch.start()
    # The first in the window, at its pace: its frames are the timetable's halved.
    logs = journey.online_round(player, bundle, work, failures, True, (RUNS["a"], FRAMES["a"]), (RUNS["b"], FRAMES["b"]))
    watch.stop.set()
    for name, log in zip("ab", logs):
        journey.check_log(log, failures, "player " + name)
    with open(os.path.join(home, "journal.txt")) as source:
        journal = source.read()
    check_prompt(watch, journal, failures)
    paces = {"a": journey.WINDOW, "b": journey.HEADLESS}
    fills = [check_bars(work, name, log, paces[name], failures) for name, log in zip("ab", logs)]
    if None not in fills and abs(fills[0] - fills[1]) < 10:
        failures.append("the two results' bars show about the same progress (%s)" % fills)
    glyphs = progress.font_glyphs("0123456789")
    for name, log in zip("ab", logs):
        check_rank(work, name, paces[name], failures)
        check_top_progress(work, name, log, paces[name], failures)
    check_stats(work, "a", paces["a"], START["kills"] + 1, START["deaths"], failures, glyphs)
    check_stats(work, "b", paces["b"], 0, 1, failures, glyphs)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the players' logs, screenshots and the prompt's capture are in %s" % work)
        return 1
    print("both results' level bars showed the soldiers' progress (%s of %d), the rating prompt came over the "
          "first's result and 'Not now' answered it, both main menus showed the soldier's rank and both statistics "
          "the kills and deaths of the match" % (fills, TRAVEL))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
