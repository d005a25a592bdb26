#!/usr/bin/python3
"""Every gun the shop sells, fired at a soldier as a player aims: two headless players on the
game's Data, their touches written to their scripted input pipes as the test makes them. The
target (a returning player's home, its soldiers at level 11, so that one shot of any gun leaves it
standing) opens a basic match on map A by taps, walks north out of its corner and stands still.
The shooter (a returning player's home: its soldiers at level 11, coins and gems to buy with)
cycles through the twelve guns of the shop in one run: from the main menu it opens the map's level
menu and the loadout, shows the gun's soldier (">"), opens the shop from the gun slot, buys the gun
and equips it, leaves by Done, joins the match by "Basic", and there

- walks to a place from which the target is drawn straight ahead (up the screen) and fires along
  the screen's way from its own soldier to the target, then to one from which it is drawn on a
  diagonal (up and right) and fires again: each shot must hit (the target's own device records
  the hit);
- with the first gun (the Marshal's pistol) also from eight places around the target, each drawn
  about RING_PIXELS away from the own soldier in one of the eight ways (right, up-right, up, ...),
  a hit in each; and it fires into the open until its clip runs empty: the screenshots show the
  clip at 0 with the "Reloading" sign, then the clip full without it, and the log's shots leave no
  earlier than the reload's second after the last one of the clip;

and leaves the match by "II" and "Quit". Every drag of the move pad walks the way the finger
pushed, as the screen draws it (within WALK_BOUND degrees): the median of its frames' steps, each
as drawn by the camera of that frame, at the place the player's log says (the follow puts it over
the own soldier, or moves it toward the target to show him); a soldier who walks into a crate or
the other soldier slides along it a few frames. Where the test walks and aims to is taken from the match
levels' camera (match_levels.CAMERA_*) over the own soldier.
With --window both play in SDL2 windows on virtual X displays of their own (Xvfb), the mouse of
each moved by xdotool as its finger.
  PlayerGuns.py <player> <game bundle> <xxtea reference> <work folder> [--window]
"""
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("tests", "game", "shop"), ("tests", "game", "data"),
               ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerDuel as duel  # noqa: E402
import PlayerFlagRejoin as rejoin  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import PlayerProgress as progress  # noqa: E402
import PlayerShop as shop  # noqa: E402
import match_hud as hud  # noqa: E402
import saved_copy  # noqa: E402
from PlayerMenus import screens, tap as tap_lines, where  # noqa: E402

# The shop's guns of each soldier, in the loadout's order of soldiers from the one it shows first
# on a home without settings (">" goes to the next): its cells list a soldier's guns 0 to 2 from
# the top.
SOLDIERS = ["Marshal", "Warden", "Ranger", "Vandal"]
GUNS = {"Ranger": ["gun01", "gun25", "gun26"], "Vandal": ["gun07", "gun28", "gun29"],
        "Marshal": ["gun13", "gun31", "gun32"], "Warden": ["gun19", "gun34", "gun35"]}
# The places the shooter fires from: the target drawn this many pixels away from the own soldier,
# this way on the screen (degrees from the right toward the top).
STRAIGHT = (90.0, 80.0)
DIAGONAL = (45.0, 100.0)
RING_PIXELS = 100.0
RING = [(float(a), RING_PIXELS) for a in range(0, 360, 45)]
# A drag of the move pad must walk the soldier within this many degrees of its way on the screen.
WALK_BOUND = 4.0
# Only drags that walk at least this far (units) are measured, by their frames' steps of at least
# this length (units; a frame's step at the walk's 6 units a second is 0.1 at 60 frames a second).
WALK_MEASURED = 1.5
STEP_MEASURED = 0.01
# The shooter stands within this many units of the place it walked to before it fires.
NEAR_ENOUGH = 0.6
# How long the fire pad is held for a shot, and how long the shot may take to hit (seconds).
FIRE_HOLD = 0.3
FIRE_INTERVAL = 1.6
HIT_WAIT = 2.5
# The soldiers' walk (units a second), for how long a drag is held.
SPEED = 6.0
LEVEL = 11
EXPERIENCE = 13750
SHOT_EVERY = 10
FRAMES = 60 * 900
RUN_LIMIT = 800
# The target's walk north out of its corner, toward the middle of the map (seconds), and its
# shuffle (a step aside and back) whenever the shooter joins: a soldier that stands still sends no
# place, and a player who joins later draws it at its spawn until it moves.
TARGET_WALK = 6.5
SHUFFLE = 0.25
# A new match is opened when the match has less than this left (seconds): the shooter's twelve
# matches take longer than one match's five minutes.
ROOM_LEFT = 50.0
# Where the target stands after its walk north (z beyond this), away from its corner.
TARGET_NORTH = -12.0
RELOAD_SECONDS = 1.0
# The pistols' clip.
CLIP = 12
# A target whose health is below this waits for it to come back before it is shot again (the
# largest shot of a gun is 132): it stays in play, near the shooter.
SPARED_HEALTH = 140
REGENERATION_DELAY = 5.0
REGENERATION_RATE = 20.0

HIT = re.compile(r"^hit (\d+) from user \d+ at ([-\d.]+) (taken|ignored), health")
HOLDS = re.compile(r"^Weapons: \S* holds (\w+), a clip of (\d+) and (\d+) a shot$", re.M)
OWN_PLACE = re.compile(r"^own \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) at ")
CAMERA_PLACE = re.compile(r"^camera \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) at ")
SHOT_AT = re.compile(r"^shot from .* at ([-\d.]+), speed")
CLIP_TEXT = next((x, y) for name, x, y, _ in hud.TEXTS if name == "Clip Text")
RELOAD_SIGN = hud.RELOAD_SIGN


def write_home(xxtea, home, name, coins, gems):
    """A returning player's saved players' copy: NAME, the currencies, every soldier at LEVEL."""
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    statics = [("displayText", name), ("globalFloat1", str(coins)), ("globalFloat2", str(gems))] + [
        (key, "0") for key in ("globalInt7", "globalInt6", "shotCount", "globalInt4", "globalInt8", "globalInt10",
                               "globalInt3", "globalInt5", "headTagSeconds", "globalInt1")]
    rows = [{"element": "savedPlayers", "attributes": statics}] + [
        {"element": "character", "attributes": [
            ("key", soldier), ("groupInt1", "0"), ("groupInt2", "0"), ("groupInt3", "0"), ("groupInt4", "0"),
            ("experience", str(EXPERIENCE)), ("currentLevel", str(LEVEL)), ("selectedWeapon", GUNS[soldier][0])]}
        for soldier in SOLDIERS]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, os.path.join(documents, "players.sav"),
                    shop.CIPHER_KEY], input=json.dumps(rows).encode(), check=True)


drawn_at = duel.drawn_at


def ground_offset(angle, pixels):
    """The way on the ground (x, z) from a soldier to the place the camera over it draws PIXELS
    away from it along ANGLE (degrees) on the screen."""
    ox, oy, oz = duel.match_levels.CAMERA_OFFSET
    sx = math.cos(math.radians(angle)) * pixels / duel.CAMERA_PIXELS
    sy = math.sin(math.radians(angle)) * pixels / duel.CAMERA_PIXELS
    # The camera's forward and up; the ray through the screen point, down to the ground.
    forward = (0.0, -math.sin(duel.CAMERA_PITCH), math.cos(duel.CAMERA_PITCH))
    upward = (0.0, math.cos(duel.CAMERA_PITCH), math.sin(duel.CAMERA_PITCH))
    ray = (sx, forward[1] + upward[1] * sy, forward[2] + upward[2] * sy)
    t = oy / -ray[1]
    return ox + ray[0] * t, oz + ray[2] * t


def screen_angle(vector):
    return math.degrees(math.atan2(vector[1], vector[0]))


def angle_turn(a, b):
    """The turn (degrees) from B to A, the short way round: from -180 to 180."""
    return (a - b + 180.0) % 360.0 - 180.0


def angle_apart(a, b):
    return abs(angle_turn(a, b))


class Shooter:
    """The shooter's finger, log and what it measured."""

    def __init__(self, finger, log, target_log, target_finger):
        self.finger = finger
        self.target_finger = target_finger
        self.log = log
        self.target_log = target_log
        self.walks = []
        self.fires = []
        self.fired = 0.0

    def text(self):
        return choices.log_text(self.log)

    def own(self):
        return duel.own_places(self.text())[-1][1:]

    def target(self):
        drawn = duel.drawn_places(self.text())
        return drawn[-1][1:3] if drawn else None

    def drag(self, pad, vector, seconds):
        """Holds PAD dragged along VECTOR (screen pixels, right and up) for SECONDS."""
        self.finger.down(*duel.pad_point(pad, vector[0], vector[1], screen=True))
        self.finger.at(*duel.pad_point(pad, vector[0] * 1.01, vector[1], screen=True))
        time.sleep(seconds)
        self.finger.up()

    def walk_to(self, place):
        """Walks to PLACE (x, z) in legs, each a drag along the way the screen draws it; where the
        shooter stands then."""
        for _ in range(4):
            own = self.own()
            apart = math.hypot(place[0] - own[0], place[1] - own[1])
            if apart <= NEAR_ENOUGH:
                break
            pushed = drawn_at(own, place)
            start = time.time()
            self.drag(hud.MOVE_PAD, pushed, max(0.15, apart / SPEED * 0.9))
            time.sleep(0.4)
            self.walks.append((screen_angle(pushed), start, time.time(), own))
        return self.own()

    def shot_times(self):
        """The server seconds of the shooter's shots, as its log has them."""
        return [float(m.group(1)) / 1000.0 for _, line in duel.sync_lines(self.text()) for m in [SHOT_AT.match(line)] if m]

    def hits(self):
        return len([m for _, line in duel.sync_lines(choices.log_text(self.target_log)) for m in [HIT.match(line)] if m])

    def fire_at_target(self):
        """Fires along the screen's way from the own soldier to the target as drawn until the
        target's device records a hit or HIT_WAIT passed: whether it hit, the way (degrees) and
        how far apart the two are drawn (pixels)."""
        own, target = self.own(), self.target()
        vector = drawn_at(own, target)
        before = self.hits()
        # A gun fires once its fire interval (at most 1.5 s) has passed since its last shot.
        time.sleep(max(0.0, self.fired + FIRE_INTERVAL - time.time()))
        # A short hold: an automatic gun fires on the press, one that is not when the pad is let go.
        self.drag(hud.FIRE_PAD, vector, FIRE_HOLD)
        self.fired = time.time()
        hit = wait_until(lambda: self.hits() > before, HIT_WAIT)
        return hit, round(screen_angle(vector), 1), round(math.hypot(*vector))

    def fire_from(self, angle, pixels):
        """Walks to where the target is drawn PIXELS along ANGLE from the own soldier and fires at
        it: (angle, pixels asked, whether it hit, the way and distance it fired at)."""
        ready_target(self.target_log, self.target_finger, self.log)
        target = self.target()
        dx, dz = ground_offset(angle, pixels)
        self.walk_to((target[0] - dx, target[1] - dz))
        hit, way, apart = self.fire_at_target()
        self.fires.append((angle, pixels, hit, way, apart))
        return hit


def wait_until(test, limit):
    ends = time.monotonic() + limit
    while time.monotonic() < ends:
        if test():
            return True
        time.sleep(0.05)
    return False


def tap(finger, point, wait):
    finger.tap(*point)
    time.sleep(wait)


CELL_STEP = screens.CELL_HEIGHT + 4


def shows(shots_folder, point, frame):
    """Whether the player's newest screenshot shows the frame colour FRAME at POINT (a world point
    of the interface): the screen that has it is in place."""
    names = sorted(n for n in os.listdir(shots_folder) if n.endswith(".png")) if os.path.isdir(shots_folder) else []
    if not names:
        return False
    try:
        image = Image.open(os.path.join(shots_folder, names[-1])).convert("RGB")
    except OSError:
        return False
    return choices.menus.close(choices.menus.pixel(image, *point), choices.menus.colour(frame))


def button_edge(point, frame):
    """A point inside a button's frame, clear of its label."""
    return point[0] - screens.frame_size(frame)[0] / 2 + 4, point[1]


MAIN_MENU_SHOWN = (button_edge(where(screens.MAIN_BUTTONS, "Map A Button"), "button"), "button")
LEVEL_MENU_SHOWN = (button_edge(shop.LOADOUT, "level_button"), "level_button")
LOADOUT_SHOWN = ((shop.LOADOUT_NEXT[0] - 14, shop.LOADOUT_NEXT[1]), "arrow")


def wait_for_screen(shots_folder, shown, limit=20):
    """Waits until the newest screenshot shows SHOWN ((point, frame)), and a moment more for its
    buttons to take taps."""
    found = wait_until(lambda: shows(shots_folder, *shown), limit)
    time.sleep(0.4)
    return found


def equip(finger, shots_folder, soldier_steps, cell, owned):
    """From the main menu: map A's level menu, the loadout, SOLDIER_STEPS taps of ">", the gun
    slot's shop, the gun's cell, Buy (unless OWNED) and Equip, Close and Done; then "Basic"."""
    wait_for_screen(shots_folder, MAIN_MENU_SHOWN)
    tap(finger, where(screens.MAIN_BUTTONS, "Map A Button"), 0.2)
    wait_for_screen(shots_folder, LEVEL_MENU_SHOWN)
    # The level menu takes taps once it has slid in: the loadout's tap again until it shows.
    for _ in range(3):
        tap(finger, shop.LOADOUT, 0.2)
        if wait_for_screen(shots_folder, LOADOUT_SHOWN, 3):
            break
    time.sleep(0.6)
    for _ in range(soldier_steps):
        tap(finger, shop.LOADOUT_NEXT, 0.9)
    tap(finger, shop.at(screens.SLOTS, "Slot 0"), 1.3)
    tap(finger, (shop.LIST_X, shop.FIRST_CELL_Y - CELL_STEP * cell), 0.5)
    if not owned:
        tap(finger, shop.BUY, 0.6)
    tap(finger, shop.EQUIP, 0.6)
    tap(finger, shop.CLOSE, 1.1)
    tap(finger, shop.DONE, 0.2)
    wait_for_screen(shots_folder, LEVEL_MENU_SHOWN)
    tap(finger, where(screens.LEVEL_BUTTONS, "Level Button 1"), 0.5)


def reload_failures(shooter, shots_folder):
    """Holds fire into the open through the clip and lets go at its last shot; the screenshots
    after must show the clip at 0 under the "Reloading" sign, then the clip full without it; a
    press of the pad meanwhile fires nothing, and the first shot after the reload comes no earlier
    than the reload's time after the clip's last."""
    failures = []
    own, target = shooter.own(), shooter.target()
    away = drawn_at(own, target)
    away = (-away[0], -away[1])
    # A full clip first (Load), then the pad pressed after the gun's fire interval: a press within
    # it does not fire until the finger moves.
    rejoin.tap_button(shooter.finger, "Reload Button")
    time.sleep(RELOAD_SECONDS + 0.6)
    since = len(shooter.shot_times())
    began = time.time()
    shooter.finger.down(*duel.pad_point(hud.FIRE_PAD, away[0], away[1], screen=True))
    shooter.finger.at(*duel.pad_point(hud.FIRE_PAD, away[0] * 1.01, away[1], screen=True))
    wait_until(lambda: len(shooter.shot_times()) - since >= CLIP, 12 * 0.6)
    shooter.finger.up()
    time.sleep(0.2)
    shooter.drag(hud.FIRE_PAD, away, 0.2)
    time.sleep(RELOAD_SECONDS + 0.5)
    shooter.drag(hud.FIRE_PAD, away, 0.3)
    time.sleep(0.3)
    ended = time.time()
    glyphs = progress.font_glyphs("0123456789")
    seen = []
    for name in sorted(n for n in os.listdir(shots_folder) if n.endswith(".png")):
        path = os.path.join(shots_folder, name)
        if not began <= os.path.getmtime(path) <= ended:
            continue
        image = Image.open(path).convert("RGB")
        area = progress.box(CLIP_TEXT[0], CLIP_TEXT[1], 14, 7)
        clip = progress.read_label(image, area, image.getpixel((area[2] - 1, area[1])), glyphs)
        _, sx, sy, _ = RELOAD_SIGN
        sign = progress.coloured(image, progress.box(sx + 30, sy, 30, 6), progress.white) > 20
        seen.append((name, clip, sign))
    empty = [i for i, (_, clip, sign) in enumerate(seen) if clip == "0" and sign]
    full = [i for i, (_, clip, sign) in enumerate(seen) if clip == str(CLIP) and not sign and empty and i > empty[0]]
    shooter.reload_seen = [seen[empty[0]][0] if empty else None, seen[full[0]][0] if full else None]
    if not empty or not full:
        failures.append("the screenshots of the reload show (clip, sign) %s, not the clip at 0 with the sign and then "
                        "%d without it" % ([(c, s) for _, c, s in seen], CLIP))
    times = shooter.shot_times()[since:]
    gap = times[CLIP] - times[CLIP - 1] if len(times) > CLIP else None
    shooter.reload_gap = gap
    if gap is None or gap < RELOAD_SECONDS:
        failures.append("%d shots fired through the clip of %d and after its reload, the clip's last and the next %s s "
                        "apart: not the reload's %g s" % (len(times), CLIP, gap, RELOAD_SECONDS))
    return failures


def viewed_track(text):
    """(wall, own soldier's place, camera's place) of each frame, both (x, y, z): the camera is the
    one the frame's touches were read through, wherever the follow put it (over the own soldier, or
    moved toward the other to show him)."""
    track, own = [], None
    for wall, line in duel.sync_lines(text):
        m = OWN_PLACE.match(line)
        if m:
            own = tuple(float(v) for v in m.groups())
            continue
        m = CAMERA_PLACE.match(line)
        if m and own is not None:
            track.append((wall, own, tuple(float(v) for v in m.groups())))
            own = None
    return track


def drawn_walk(track, start, end, pushed):
    """The way (degrees) the screen draws the own soldier's walk between the wall times START and
    END, pushed along PUSHED: the median of its frames' steps (each as the camera of its frame
    draws it) about PUSHED. A soldier who walks into a crate or another soldier slides along it for
    a few frames, the way the finger pushed no longer his; the median is the way of the others."""
    apart = []
    for (w0, a, _), (w1, b, camera) in zip(track, track[1:]):
        if start <= w0 and w1 <= end and math.hypot(b[0] - a[0], b[2] - a[2]) >= STEP_MEASURED:
            (ax, ay), (bx, by) = duel.drawn_from(camera, a), duel.drawn_from(camera, b)
            apart.append(angle_turn(screen_angle((bx - ax, by - ay)), pushed))
    return pushed + statistics.median(apart) if apart else None


def walk_failures(shooter):
    """The drags of the move pad whose walk the screen draws off the way they pushed."""
    failures, measured = [], []
    track = duel.own_places(shooter.text())
    viewed = viewed_track(shooter.text())
    for pushed, start, end, own in shooter.walks:
        a, b = duel.at_time(track, start + 0.05), duel.at_time(track, end + 0.3)
        if not a or not b or math.hypot(b[0] - a[0], b[1] - a[1]) < WALK_MEASURED:
            continue
        seen = drawn_walk(viewed, start + 0.05, end + 0.3, pushed)
        if seen is None:
            continue
        measured.append(round(angle_apart(seen, pushed), 2))
        if angle_apart(seen, pushed) > WALK_BOUND:
            failures.append("a drag pushed at %.1f degrees walked at %.1f degrees on the screen" % (pushed, seen))
    if len(measured) < 8:
        failures.append("only %d drags walked far enough to measure" % len(measured))
    shooter.walk_apart = measured
    return failures


def run(player, bundle, xxtea, work, window=False):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rooms, rooms_log, config, environment = choices.servers(work, RUN_LIMIT, end_when_empty=False)
    environment = dict(environment, EMBERLINE_SYNC_TRACE="1")
    failures, made, fingers, displays = [], [], [], []
    report = {"guns": []}
    try:
        for label, coins, gems in (("target", 0, 0), ("shooter", 100000, 1000)):
            home = os.path.join(work, "home-" + label)
            lines = tap_lines(40, where(screens.TITLE_BUTTONS, "Play Button"))
            if label == "target":
                lines += tap_lines(70, where(screens.MAIN_BUTTONS, "Map A Button")) + tap_lines(
                    100, where(screens.LEVEL_BUTTONS, "Level Button 1"))
            write_home(xxtea, home, label.capitalize(), coins, gems)
            if window:
                displays.append(duel.Display())
                made.append(start_player(player, bundle, work, label, None, environment, displays[-1]))
                fingers.append(duel.Finger(displays[-1]))
                time.sleep(3.0)
                fingers[-1].tap(*where(screens.TITLE_BUTTONS, "Play Button"))
                time.sleep(1.5)
                if label == "target":
                    tap(fingers[-1], where(screens.MAIN_BUTTONS, "Map A Button"), 1.0)
                    tap(fingers[-1], where(screens.LEVEL_BUTTONS, "Level Button 1"), 0.5)
            else:
                fingers.append(duel.PipeFinger(os.path.join(work, "input-%s.pipe" % label), lines))
                made.append(start_player(player, bundle, work, label, fingers[-1].path, environment))
            if label == "target":
                if not duel.wait_for([made[0][1]], [duel.HUD_STARTED], 90):
                    return ["the target did not reach its match"], report
                time.sleep(1.0)
                duel.walk(fingers[0], 0, 1, TARGET_WALK)
                report["matches"] = 1
        target_log, shooter_log = made[0][1], made[1][1]
        shooter = Shooter(fingers[1], shooter_log, target_log, fingers[0])
        time.sleep(2.0)
        shots_folder = os.path.join(work, "shots-shooter")
        for index, soldier in enumerate(SOLDIERS):
            for cell, gun in enumerate(GUNS[soldier]):
                if left_in_match(shooter_log) < ROOM_LEFT:
                    if not fresh_match(fingers[0], target_log, os.path.join(work, "shots-target")):
                        failures.append("the target could not open a new match")
                        return failures, report
                matches = len(re.findall(duel.HUD_STARTED, shooter.text(), re.M))
                equip(fingers[1], shots_folder, 1 if cell == 0 and index > 0 else 0, cell, cell == 0)
                if not wait_until(lambda: len(re.findall(duel.HUD_STARTED, shooter.text(), re.M)) > matches, 40) \
                        or not wait_until(lambda: shooter.target() is not None, 20):
                    failures.append("%s: the shooter did not reach the match" % gun)
                    return failures, report
                # A joining soldier is out of play a moment (it respawns): the pads do nothing.
                wait_until(lambda: target_in_play(shooter_log), 10)
                duel.walk(fingers[0], 1, 0, SHUFFLE)
                duel.walk(fingers[0], -1, 0, SHUFFLE)
                if not wait_until(lambda: drawn_where_it_stands(shooter_log, target_log), 10):
                    failures.append("%s: the shooter does not draw the target where it stands" % gun)
                held = HOLDS.findall(shooter.text())
                if not held or held[-1][0] != gun:
                    failures.append("the match after equipping %s holds %s" % (gun, held[-1:] or None))
                elif int(held[-1][1]) < int(held[-1][2]):
                    failures.append("%s holds a clip of %s, smaller than its shot of %s" % held[-1])
                wait_until(lambda: target_in_play(target_log), 20)
                hits = [shooter.fire_from(*STRAIGHT), shooter.fire_from(*DIAGONAL)]
                report["guns"].append((gun, hits, shooter.fires[-2:]))
                if not all(hits):
                    failures.append("%s: fired straight ahead and on the diagonal, hits %s (%s)" % (gun, hits, shooter.fires[-2:]))
                if index == 0 and cell == 0:
                    for angle, pixels in RING:
                        wait_until(lambda: target_in_play(target_log), 20)
                        if not shooter.fire_from(angle, pixels):
                            failures.append("the pistol fired at the target drawn %g px away at %g degrees: no hit (%s)" % (
                                pixels, angle, shooter.fires[-1]))
                    report["ring"] = shooter.fires[-8:]
                    failures += reload_failures(shooter, shots_folder)
                rejoin.tap_button(fingers[1], "Pause Button")
                time.sleep(1.0)
                rejoin.tap_button(fingers[1], "Quit Button")
        failures += walk_failures(shooter)
        report["walks"] = shooter.walk_apart
        report["reload"] = (getattr(shooter, "reload_seen", None), getattr(shooter, "reload_gap", None))
    finally:
        codes = duel.end_run(made, (rooms, config), fingers, displays)
    for who, code in zip(("target", "shooter"), codes):
        if code != 0:
            failures.append("the %s player exited %s" % (who, code))
    return failures, report


HEALTH = re.compile(r"^hit \d+ from user \d+ at [-\d.]+ taken, health -?\d+ to (-?\d+)$")


def ready_target(log, finger, shooter_log):
    """Waits until the target is in play with its health back above SPARED_HEALTH, walking it north
    again when it was defeated (it respawns at its corner), and until the shooter draws it where it
    stands."""
    wait_until(lambda: target_in_play(log), 30)
    taken = [(wall, int(m.group(1))) for wall, line in duel.sync_lines(choices.log_text(log)) for m in [HEALTH.match(line)] if m]
    if taken and 0 < taken[-1][1] < SPARED_HEALTH:
        back = taken[-1][0] + REGENERATION_DELAY + (SPARED_HEALTH - taken[-1][1]) / REGENERATION_RATE + 0.3
        time.sleep(max(0.0, back - time.time()))
    own = duel.own_places(choices.log_text(log))
    if own and own[-1][2] < TARGET_NORTH:
        time.sleep(0.5)
        duel.walk(finger, 0, 1, TARGET_WALK)
    wait_until(lambda: drawn_where_it_stands(shooter_log, log), 10)


def left_in_match(log):
    """The seconds the player's HUD last showed left in its match (300 before one)."""
    shown = duel.hud_clock(choices.log_text(log))
    return shown[-1][1] if shown else 300.0


def fresh_match(finger, log, shots_folder):
    """The target leaves its match by "II" and "Quit", opens a new one from the main menu and walks
    north again; whether it reached it."""
    matches = len(re.findall(duel.HUD_STARTED, choices.log_text(log), re.M))
    rejoin.tap_button(finger, "Pause Button")
    time.sleep(1.0)
    rejoin.tap_button(finger, "Quit Button")
    wait_for_screen(shots_folder, MAIN_MENU_SHOWN)
    tap(finger, where(screens.MAIN_BUTTONS, "Map A Button"), 0.2)
    wait_for_screen(shots_folder, LEVEL_MENU_SHOWN)
    tap(finger, where(screens.LEVEL_BUTTONS, "Level Button 1"), 0.5)
    if not wait_until(lambda: len(re.findall(duel.HUD_STARTED, choices.log_text(log), re.M)) > matches, 40):
        return False
    time.sleep(1.0)
    duel.walk(finger, 0, 1, TARGET_WALK)
    return True


def drawn_where_it_stands(shooter_log, target_log):
    """Whether the shooter draws the target within NEAR_ENOUGH of where the target's own device has
    it."""
    drawn = duel.drawn_places(choices.log_text(shooter_log))
    own = duel.own_places(choices.log_text(target_log))
    return bool(drawn and own) and math.hypot(drawn[-1][1] - own[-1][1], drawn[-1][2] - own[-1][2]) <= NEAR_ENOUGH


def target_in_play(log):
    own = [m.group(4) for _, text in duel.sync_lines(choices.log_text(log)) for m in [duel.OWN.match(text)] if m]
    return bool(own) and own[-1] not in duel.OUT_OF_PLAY


def start_player(player, bundle, work, label, script, environment, display=None):
    """A headless player on its written home, its input from SCRIPT, a screenshot every SHOT_EVERY
    frames; with DISPLAY in an SDL2 window there (at its 30 frames a second)."""
    shots = os.path.join(work, "shots-" + label)
    shutil.rmtree(shots, ignore_errors=True)
    log = choices.lobby.child_log(os.path.join(work, "player-%s.log" % label))
    pace = choices.WINDOW_PACE if display else 1
    how = ["--window", "--audio", "null"] if display else ["--headless"]
    if display:
        environment = dict(environment, DISPLAY=display.name, SDL_VIDEODRIVER="x11")
    command = [player] + how + ["--data", bundle, "--home", os.path.join(work, "home-" + label), "--view-size",
                                choices.menus.VIEW, "--frames", str(FRAMES // pace), "--screenshot-every",
                                str(SHOT_EVERY // pace), "--out", shots]
    if script:
        command += ["--input", script]
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log


def main(player, bundle, xxtea, work, *options):
    failures, report = run(player, bundle, xxtea, work, "--window" in options)
    for gun, hits, fires in report.get("guns", []):
        print("%s: hits straight ahead and on the diagonal %s; (way asked, pixels asked, hit, way fired, pixels apart) %s"
              % (gun, hits, fires))
    print("the ring around the target: %s" % report.get("ring"))
    print("the drags' walks off their way (degrees): %s" % report.get("walks"))
    print("the reload: screenshots (empty with the sign, then full) %s; the clip's last shot and the next %s s apart" % report.get(
        "reload", (None, None)))
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and screenshots under " + work)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
