#!/usr/bin/python3
"""A fight between two players on each of the three maps, in SDL2 windows, as players fight: two
players on the game's Data, each on a fresh home and in a window on a virtual X display of its own
(Xvfb: one pointer is one finger, and both players need theirs at once), or (--headless) two
headless players whose scripted input is a named pipe that the test writes each touch to as it
makes it (the pipe's lines come on the frame that reads them), reach a basic match of the map by
scripted taps through the title, the main menu's map button (map C through its pop-up)
and the level menu; both join the room the test's game server lists, opened AGE seconds before the
first player asks for it, so that the match's clock runs out soon after the fight. From there on
the mouse (headless: the pipe's touches) is each player's finger, moved as a player moves it:

- the second player stalls once for STALL_SECONDS, as a window the system holds up does (the
  engine clamps that frame's time);
- the second walks toward the first as its own screen draws it and stops STAND_OFF units away,
  then walks across the first's view, there and back twice; from its stop on, the first turns
  toward the second's soldier as its own screen draws it (the way from its own soldier to the
  remote model's drawn place, read from the first's own log) by dragging inside the fire pad,
  whose hold fires, until the second is defeated;
- the second, back in play, taps the HUD's "?", then the pop-up's OK, walks toward the first as
  drawn and fires at it as drawn until the first is defeated.

Both players write a line each frame (EMBERLINE_SYNC_TRACE) with the server time their clock
reads, their HUD's seconds left, their own soldier's place and state and every remote soldier's
drawn place, each with the wall clock's time, which both share. From these the test checks, over
the whole match, that the two HUD clocks agree within CLOCK_BOUND at every frame, and that each
player draws the other's soldier where the other's own device had it no more than the
interpolator's back time and one frame before (within PLACE_SLACK units of its path then; the
frames about a defeat and respawn left out). Both result screens then show one kill, one death and
the booked earnings, above zero, and the saved players' copy (tests/game/data/saved_copy.py)
holds the booked coins, the kill and the death. The players' hit lines (sent by the shooter, taken
by the target, each with the shot's server time) show at least one of the first's hits taken off
the second's health while the second's own device had it walking, and no hit taken by a defeated
soldier.
  PlayerDuel.py <player> <game bundle> <xxtea reference> <work folder> [--headless] [maps: a b c]
"""
import bisect
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("tests", "game", "shop"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerLobby as lobby  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import PlayerProgress as progress  # noqa: E402
import PlayerShop as shop  # noqa: E402
import match_hud as hud  # noqa: E402
import match_levels  # noqa: E402
from PIL import Image  # noqa: E402
from PlayerMenus import screens, where  # noqa: E402
from VirtualDisplay import Display  # noqa: E402

# (map, main menu button, match level, the listed room's mode slot: a basic match of the map).
MAPS = [("a", "Map A Button", "MatchModeA", 0), ("b", "Map B Button", "MatchModeB", 1),
        ("c", "Map C Button", "MatchModeC", 2)]
# The room is this old (seconds) when the first player lists it: the match has 300 - AGE left.
AGE = 235
ROUND_LIMIT = 200
# The bounds: the two HUD clocks within 100 ms; a drawn soldier no further from its player's path
# over the last back time and frame than this (units; it walks 5.5 a second).
CLOCK_BOUND = 0.1
PLACE_SLACK = 0.1
# How far a pad is pushed from its centre (interface units) and how long the second walks.
PUSH = 30
SPEED = 5.5
STAND_OFF = 4.0
STOP_SECONDS = 2.0
# How long the second walks across the first's view each way (there, back, there and back) while
# the first fires at it.
ACROSS_SECONDS = 0.8
# How long the second's window stalls once (seconds).
STALL_SECONDS = 1.5
# How long a player may fire before the other is defeated (seconds of real time).
FIRE_LIMIT = 25.0
AIM_EVERY = 0.1

SYNC = re.compile(r"^Sync: (.*), wall ([\d.]+)$", re.M)
OWN = re.compile(r"^own \(([-\d.]+), [-\d.]+, ([-\d.]+)\) at ([-\d.]+), state (\d+)$")
DRAWN = re.compile(r"^user (\d+) drawn \(([-\d.]+), [-\d.]+, ([-\d.]+)\) at ([-\d.]+), back time ([\d.]+)$")
HUD_LINE = re.compile(r"^HUD ([-\d.]+) s left at ([-\d.]+)")
HIT_TAKEN = re.compile(r"^hit (\d+) from user \d+ at ([-\d.]+) (taken|ignored), health (-?\d+) to (-?\d+)$")
HIT_SENT = re.compile(r"^hit (\d+) sent at ([-\d.]+), shot at \(([-\d.]+), [-\d.]+, ([-\d.]+)\), "
                      r"model at \(([-\d.]+), [-\d.]+, ([-\d.]+)\)$")
DEFEATED = r"^Online match: defeated user \d+"
HUD_STARTED = r"^Match HUD: "
SPAWNED = r"^Online match: remote character of user \d+ \(\S+\) spawned at"


def sync_lines(log):
    """The log's sync lines: (wall seconds, text), in order."""
    return [(float(wall) / 1000.0, text) for text, wall in SYNC.findall(log)]


def own_places(log):
    """(wall, x, z) of the player's own soldier each frame."""
    return [(wall, float(m.group(1)), float(m.group(2))) for wall, text in sync_lines(log) for m in [OWN.match(text)] if m]


def drawn_places(log):
    """(wall, x, z, back time in seconds) of the remote soldier each frame."""
    return [(wall, float(m.group(2)), float(m.group(3)), float(m.group(5)) / 1000.0)
            for wall, text in sync_lines(log) for m in [DRAWN.match(text)] if m]


def own_by_server_time(log):
    """(server seconds, x, z) of the player's own soldier each frame, by the time its clock read."""
    return [(float(m.group(3)) / 1000.0, float(m.group(1)), float(m.group(2))) for _, text in sync_lines(log)
            for m in [OWN.match(text)] if m]


def hits_taken(log):
    """(server seconds of the shot, damage, health before, after) of each hit the player's soldier
    took (the hits ignored while it was out of play left out)."""
    return [(float(m.group(2)) / 1000.0, int(m.group(1)), int(m.group(4)), int(m.group(5))) for _, text in sync_lines(log)
            for m in [HIT_TAKEN.match(text)] if m and m.group(3) == "taken"]


def hits_sent(log):
    """(server seconds, shot point (x, z), the remote model's place (x, z)) of each hit the player's
    shots sent."""
    return [(float(m.group(2)) / 1000.0, (float(m.group(3)), float(m.group(4))), (float(m.group(5)), float(m.group(6))))
            for _, text in sync_lines(log) for m in [HIT_SENT.match(text)] if m]


def speed_at(track, at, span=0.1):
    """How fast (units a second) a track of (seconds, x, z) moved over the SPAN before AT; None
    outside it."""
    a, b = at_time(track, at - span), at_time(track, at)
    return math.hypot(b[0] - a[0], b[1] - a[1]) / span if a and b else None


def moving_hit_failures(shooter, target, back):
    """Whether a hit the shooter sent landed on the target while the target's own device had it
    walking, both when the shooter's screen drew the place it hit (BACK seconds before the shot) and
    at the shot, and whether its health change came on the target: the failures and, for the report,
    the hits' speeds and how far each shot met the model from the model's drawn place. A hit taken
    by a defeated target fails too."""
    own = own_by_server_time(target)
    taken = hits_taken(target)
    sent = hits_sent(shooter)
    moving = []
    for at, damage, before, after in taken:
        speeds = [speed_at(own, at - back), speed_at(own, at)]
        if None not in speeds and min(speeds) >= SPEED / 2 and after == before - damage:
            if any(abs(s_at - at) < 0.05 for s_at, _, _ in sent):
                moving.append((round(at, 3), [round(v, 2) for v in speeds], before, after))
    offsets = [math.hypot(point[0] - model[0], point[1] - model[1]) for _, point, model in sent]
    report = {"taken": len(taken), "sent": len(sent), "moving": moving, "offset": max(offsets or [0.0])}
    failures = []
    if not moving:
        failures.append("no hit the shooter sent (%d) took health off the target (%d taken) while the target's own device "
                        "had it walking: %s" % (len(sent), len(taken), [(round(at, 3), [speed_at(own, at - back), speed_at(own, at)])
                                                                        for at, _, _, _ in taken]))
    # A defeated soldier takes no more damage: its later hits are ignored, not taken.
    dead = [(round(at, 3), before, after) for at, _, before, after in taken if before <= 0]
    if dead:
        failures.append("the target took hits while defeated (health at or below 0): %s" % dead)
    return failures, report


def hud_clock(log):
    """(wall, seconds left) of the HUD each frame."""
    return [(wall, float(m.group(1))) for wall, text in sync_lines(log) for m in [HUD_LINE.match(text)] if m]


def at_time(track, wall):
    """A track's value (the tuple after its wall time) at WALL, linear between its samples; None
    outside them."""
    walls = [entry[0] for entry in track]
    i = bisect.bisect_left(walls, wall)
    if i == 0 or i >= len(track):
        return None
    (w0, *a), (w1, *b) = track[i - 1], track[i]
    f = (wall - w0) / (w1 - w0) if w1 > w0 else 0.0
    return [x + (y - x) * f for x, y in zip(a, b)]


def clock_differences(first, second):
    """How far apart the two HUD clocks are at each of the first's frames that the second's frames
    surround (seconds)."""
    other = hud_clock(second)
    return [abs(left - shown[0]) for wall, left in hud_clock(first) for shown in [at_time(other, wall)] if shown]


def segment_distance(p, a, b):
    ax, az = a
    bx, bz = b
    dx, dz = bx - ax, bz - az
    length = dx * dx + dz * dz
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - az) * dz) / length))
    return math.hypot(p[0] - ax - t * dx, p[1] - az - t * dz)


OUT_OF_PLAY = ("0", "6", "7")


def out_of_play(log):
    """The wall times of the frames in which the player's own soldier was out of play (dying,
    hidden or respawning: the dead are not moved and the respawned are put at their spawn point)."""
    return [wall for wall, text in sync_lines(log) for m in [OWN.match(text)] if m and m.group(4) in OUT_OF_PLAY]


def lag_misses(viewer, walker, start=0.0, end=float("inf")):
    """The viewer's frames between START and END (wall seconds) that draw the walker's soldier
    further than PLACE_SLACK from where the walker's own device had it over the back time and one
    frame before, leaving out the frames near the walker's time out of play: (wall, drawn place,
    distance) each; and how many frames were checked."""
    own = own_places(walker)
    drawn = drawn_places(viewer)
    away = out_of_play(walker)
    misses, checked = [], 0
    for i in range(1, len(drawn)):
        wall, x, z, back = drawn[i]
        if not start <= wall <= end:
            continue
        frame = wall - drawn[i - 1][0]
        since = wall - back - frame
        gone = bisect.bisect_left(away, since - 0.5)
        if gone < len(away) and away[gone] <= wall:
            continue
        path = [(w, ox, oz) for w, ox, oz in own if since <= w <= wall]
        before = at_time(own, since)
        points = ([tuple(before)] if before else []) + [(ox, oz) for _, ox, oz in path]
        if not points:
            continue
        checked += 1
        near = min(segment_distance((x, z), a, b) for a, b in zip(points, points[1:] + points[-1:]))
        if near > PLACE_SLACK:
            misses.append((round(wall - start, 3), (x, z), round(near, 3)))
    return misses, checked


def lag_seconds(viewer, walker, start, end):
    """For each of the viewer's frames from START to END: how long ago (seconds, by the wall clock)
    the walker's own device last had its soldier within PLACE_SLACK of the drawn place (None when
    not within the last ten seconds). The measure behind the bound, for the report."""
    own = own_places(walker)
    lags = []
    for wall, x, z, _ in drawn_places(viewer):
        if not start <= wall <= end:
            continue
        found = None
        for w, ox, oz in reversed(own):
            if w > wall:
                continue
            if wall - w > 10.0:
                break
            if math.hypot(ox - x, oz - z) <= PLACE_SLACK:
                found = wall - w
                break
        lags.append(found)
    return lags


class Finger:
    """The mouse of a player's display as its finger: pressed, dragged and lifted in its window, at
    view points of the interface (menus.point)."""

    def __init__(self, display):
        self.environment = dict(os.environ, DISPLAY=display.name)
        self.window = None

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.environment, check=True,
                              stdout=subprocess.PIPE, timeout=30).stdout.decode()

    def find_window(self):
        if self.window is None:
            self.window = self.xdotool("search", "--sync", "--onlyvisible", "--name", "Emberline").split()[0]
        return self.window

    def at(self, ui_x, ui_y):
        x, y = lobby.menus.point(ui_x, ui_y)
        return self.xdotool("mousemove", "--window", self.find_window(), int(round(x)), int(round(y)))

    def down(self, ui_x, ui_y):
        self.at(ui_x, ui_y)
        self.xdotool("mousedown", 1)

    def up(self):
        self.xdotool("mouseup", 1)

    def tap(self, ui_x, ui_y):
        self.down(ui_x, ui_y)
        time.sleep(0.1)
        self.up()


class PipeFinger:
    """A headless player's finger: its touches written, as they happen, to the named pipe the player
    reads its scripted input from (each line comes on the frame that reads it), at view points of
    the interface (menus.point), as Finger moves a window's mouse."""

    def __init__(self, path, lines):
        os.mkfifo(path)
        self.path = path
        # Read and write: the pipe stays open whether or not the player holds it yet, and a write
        # never waits for a reader. The menu's taps go first, on their own frames.
        self.pipe = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.place = None
        self.pressed = False
        self.write(lines)

    def write(self, lines):
        os.write(self.pipe, ("\n".join(lines) + "\n").encode())

    def at(self, ui_x, ui_y):
        self.place = lobby.menus.point(ui_x, ui_y)
        if self.pressed:
            self.write(["+0s touch moved 0 %.2f %.2f" % self.place])

    def down(self, ui_x, ui_y):
        self.place = lobby.menus.point(ui_x, ui_y)
        self.pressed = True
        self.write(["+0s touch began 0 %.2f %.2f" % self.place])

    def up(self):
        self.pressed = False
        self.write(["+0s touch ended 0 %.2f %.2f" % self.place])

    def tap(self, ui_x, ui_y):
        self.down(ui_x, ui_y)
        time.sleep(0.1)
        self.up()

    def close(self):
        os.close(self.pipe)


# The match camera over the own soldier (the match levels' main camera, which the follow keeps
# over it): its pitch and how many screen pixels a unit of its image plane spans.
CAMERA_PITCH = math.radians(match_levels.CAMERA_PITCH)
CAMERA_PIXELS = lobby.menus.SIZE[1] / 2 / math.tan(math.radians(match_levels.CAMERA_FIELD_OF_VIEW) / 2)


def end_run(made, servers, fingers, displays=()):
    """Ends a run: SIGTERM to each player still running (its quit sequence), then the servers, the
    pipe fingers and the virtual displays; the players' exit codes."""
    for process, _ in made:
        if process.poll() is None:
            process.send_signal(15)
    codes = [process.wait(timeout=60) for process, _ in made]
    for server in servers:
        if server.poll() is None:
            server.kill()
    for finger in fingers:
        if isinstance(finger, PipeFinger):
            finger.close()
    for display in displays:
        display.stop()
    return codes


def drawn_from(camera, point):
    """Where the match camera at CAMERA (x, y, z), turned down by its pitch, draws POINT (x, y, z):
    pixels (right, up) from the screen's middle."""
    rx, ry, rz = (p - c for p, c in zip(point, camera))
    depth = -math.sin(CAMERA_PITCH) * ry + math.cos(CAMERA_PITCH) * rz
    up = math.cos(CAMERA_PITCH) * ry + math.sin(CAMERA_PITCH) * rz
    return rx / depth * CAMERA_PIXELS, up / depth * CAMERA_PIXELS


def drawn_at(own, place):
    """Where the camera over OWN (x, z) draws PLACE (x, z) on the ground: pixels (right, up) from
    the screen's middle, where it draws OWN."""
    ox, oy, oz = match_levels.CAMERA_OFFSET
    return drawn_from((own[0] + ox, oy, own[1] + oz), (place[0], 0.0, place[1]))


def screen_way(dx, dz):
    """The way on the screen (right, up) along which the match camera draws the way (dx, dz) on the
    ground from the soldier it is over: its tilt draws the ground's depth shorter than its width."""
    length = math.hypot(dx, dz) or 1.0
    return drawn_at((0.0, 0.0), (5.0 * dx / length, 5.0 * dz / length))


def pad_point(pad, dx, dz, screen=False):
    """The interface point PUSH units from a pad's centre toward (dx, dz) in the world as the match
    camera draws it (with SCREEN, (dx, dz) is the way on the screen itself, x right and y up): a
    pad pushed along the screen's way walks or aims the soldier along the ground's way it draws."""
    _, x, y = pad
    if not screen:
        dx, dz = screen_way(dx, dz)
    length = math.hypot(dx, dz) or 1.0
    return x + PUSH * dx / length, y + PUSH * dz / length


def walk(finger, dx, dz, seconds, screen=False):
    finger.down(*pad_point(hud.MOVE_PAD, dx, dz, screen))
    finger.at(*pad_point(hud.MOVE_PAD, dx * 1.01, dz, screen))
    time.sleep(seconds)
    finger.up()


def walk_toward(finger, log, legs=1):
    """Walks the player's soldier the first of LEGS equal legs toward STAND_OFF units from the other
    soldier as this player's screen draws it (its own log); the way (dx, dz) and a leg's seconds."""
    text = log_text(log)
    own, drawn = own_places(text)[-1], drawn_places(text)[-1]
    dx, dz = drawn[1] - own[1], drawn[2] - own[2]
    leg = max(0.2, math.hypot(dx, dz) - STAND_OFF) / legs / SPEED
    walk(finger, dx, dz, leg)
    return dx, dz, leg


def walk_near(finger, log, tries=4):
    """Walks toward the other soldier as drawn (walk_toward) until the two stand no further than
    STAND_OFF and a half apart (a crate or wall in the way holds the soldier back while it slides
    along: the next leg starts from where it stands); the last way (dx, dz)."""
    for _ in range(tries):
        dx, dz, _ = walk_toward(finger, log)
        time.sleep(0.5)
        text = log_text(log)
        own, drawn = own_places(text)[-1], drawn_places(text)[-1]
        if math.hypot(drawn[1] - own[1], drawn[2] - own[2]) <= STAND_OFF + 1.5:
            break
    return dx, dz


def log_text(log):
    return choices.log_text(log)


def wait_for(logs, patterns, limit):
    """Waits until each log holds its pattern (None: nothing asked); False when LIMIT passed first."""
    ends = time.monotonic() + limit
    while time.monotonic() < ends:
        if all(p is None or re.search(p, log_text(log), re.M) for log, p in zip(logs, patterns)):
            return True
        time.sleep(0.1)
    return False


SHOT_LINE = re.compile(r"^shot from .* speed ([\d.]+)$")
SHOT_AIM = re.compile(r"^shot from \(.*\) toward \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) at ")
# A shot leaves within a degree of level (0.4 units over 24, well within a soldier's height).
LEVEL_BOUND = math.sin(math.radians(1.0))


def shot_speed(log):
    """The speed of the player's last shot (units a second), as its log has it; None before one."""
    speeds = [float(m.group(1)) for _, text in sync_lines(log) for m in [SHOT_LINE.match(text)] if m]
    return speeds[-1] if speeds else None


def lead_place(drawn, own, speed):
    """Where to aim at the remote soldier as drawn (its last drawn places): ahead of its last drawn
    place by its drawn velocity over the time until the drag's shot meets it, as a player leads a
    soldier walking across the view: since that place was drawn, until the next re-aim and the
    frame that takes the drag, and the shot's flight from OWN (None: no shot seen yet)."""
    wall, x, z = drawn[-1][:3]
    before = [entry for entry in drawn if entry[0] <= wall - 0.1]
    if not before:
        return x, z
    w0, x0, z0 = before[-1][:3]
    vx, vz = (x - x0) / (wall - w0), (z - z0) / (wall - w0)
    flight = math.hypot(x - own[1], z - own[2]) / speed if speed else 0.0
    ahead = max(0.0, time.time() - wall) + AIM_EVERY / 2 + 1.0 / 30 + flight
    return x + vx * ahead, z + vz * ahead


def fire_at_drawn(finger, log, defeats_before, limit=FIRE_LIMIT):
    """Holds the fire pad, dragging it every AIM_EVERY toward the remote soldier as this player's
    own log says its screen draws it (leading it as it walks, lead_place), until the log holds one
    more defeat than DEFEATS_BEFORE or LIMIT passed. Whether the defeat came."""
    ends = time.monotonic() + limit
    pressed = False
    try:
        while time.monotonic() < ends:
            text = log_text(log)
            if len(re.findall(DEFEATED, text, re.M)) > defeats_before:
                return True
            own, drawn = own_places(text), drawn_places(text)
            if own and drawn:
                x, z = lead_place(drawn, own[-1], shot_speed(text))
                aim = pad_point(hud.FIRE_PAD, x - own[-1][1], z - own[-1][2])
                if pressed:
                    finger.at(*aim)
                else:
                    finger.down(*aim)
                    pressed = True
            time.sleep(AIM_EVERY)
        return False
    finally:
        if pressed:
            finger.up()


def wait_in_play(log, since, limit=40):
    """Waits until the player's own soldier, out of play (dying, hidden or respawning: state codes 0,
    6 and 7) after SINCE (wall seconds), is back in play."""
    ends = time.monotonic() + limit
    while time.monotonic() < ends:
        states = [(wall, m.group(4)) for wall, text in sync_lines(log_text(log)) if wall >= since
                  for m in [OWN.match(text)] if m]
        out = [i for i, (_, code) in enumerate(states) if code in ("0", "6", "7")]
        if out and any(code not in ("0", "6", "7") for _, code in states[out[0]:]):
            return True
        time.sleep(0.2)
    return False


def result_counters(path):
    """The result screen's time, earnings, kills and deaths counters as a screenshot shows them."""
    image = Image.open(path).convert("RGB")
    glyphs = progress.font_glyphs("0123456789")
    read = []
    for _, _, _, cy in screens.COUNTERS[:4]:
        area = progress.box(screens.COUNTERS_X[1] + 5, cy, 20, 7)
        background = image.getpixel((area[2] - 1, area[1]))
        read.append(progress.read_label(image, area, background, glyphs))
    return read


def result_shot(folder):
    """The last screenshot that shows the result screen's leave button."""
    leave = where(screens.RESULT_BUTTONS, "Leave Button")
    edge = (leave[0] - screens.frame_size("small_button")[0] / 2 + 4, leave[1])
    shown = [path for path in progress.shots(folder)
             if lobby.menus.close(lobby.menus.pixel(Image.open(path).convert("RGB"), *edge), lobby.menus.colour("small_button"))]
    return shown[-1] if shown else None


def fight(player, bundle, xxtea, work, name, map_button, level, mode, window):
    """One map's fight, in two windows (WINDOW) or by two headless players; its failures and
    measurements."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    key = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    room = lobby.setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName")
    rooms_file = os.path.join(folder, "rooms.json")
    with open(rooms_file, "w") as out:
        out.write('{"key": "%s", "clock": %d, "clock_rate": 1, "time_limit": %d, "rooms": [{"name": "%s", "mode": %d, '
                  '"age": %d, "aged_from": "first_list"}]}\n' % (key, lobby.SERVER_CLOCK, ROUND_LIMIT, room, mode, AGE))
    rooms, rooms_log, port = lobby.start(["/usr/bin/python3", os.path.join(choices.NET_TESTS, "qnet_test_server.py"), "--rooms",
                                          rooms_file], folder, "rooms")
    config, _, config_port = lobby.start(["/usr/bin/python3", os.path.join(choices.NET_TESTS, "qnet_config_server.py"), "--port",
                                          str(port), "--time-limit", str(ROUND_LIMIT)], folder, "config")
    displays = [Display(), Display()] if window else []
    made = []
    fingers = []
    failures = []
    measured = {}
    try:
        for index, label in enumerate(("first", "second")):
            environment = dict(os.environ, EMBERLINE_SYNC_TRACE="1",
                               EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
            lines = choices.round_input(label.capitalize(), map_button, "Level Button 1", 0)
            if window:
                environment["DISPLAY"] = displays[index].name
                made.append(choices.play(player, bundle, folder, label, lines, choices.FRAMES, environment, True))
                fingers.append(Finger(displays[index]))
            else:
                fingers.append(PipeFinger(os.path.join(folder, "input-%s.pipe" % label), lines))
                made.append(choices.play(player, bundle, folder, label, lines, choices.FRAMES, environment,
                                         script=fingers[-1].path))
        logs = [log for _, log in made]
        if not wait_for(logs, [SPAWNED, SPAWNED], 90) or not wait_for(logs, [HUD_STARTED, HUD_STARTED], 30):
            return ["the players did not meet in the match"], measured
        # The second's window stalls (as a window does that the system holds up): its frame time,
        # which the engine clamps, falls behind the wall clock, which its match clock must not.
        made[1][0].send_signal(signal.SIGSTOP)
        time.sleep(STALL_SECONDS)
        made[1][0].send_signal(signal.SIGCONT)
        time.sleep(1.0)
        # The second walks toward the first as its screen draws it and stops, then walks on (a
        # little aside) while the first fires at it as drawn.
        walked_from = time.time()
        dx, dz = walk_near(fingers[1], logs[1])
        time.sleep(STOP_SECONDS)
        second_walk = threading.Thread(target=lambda: [walk(fingers[1], side * dz, -side * dx, ACROSS_SECONDS)
                                                       for side in (1, -1, 1, -1)])
        second_walk.start()
        if not fire_at_drawn(fingers[0], logs[0], 0):
            failures.append("the first, firing at the second as drawn for %g s, did not defeat it" % FIRE_LIMIT)
        defeated_at = time.time()
        second_walk.join()
        measured["walk"] = (walked_from, defeated_at)
        # The second, respawned and back in play, opens the help and closes it, walks and fires at
        # the first.
        if not wait_in_play(logs[1], defeated_at - 1.0):
            failures.append("the second was not back in play after its defeat")
        fingers[1].tap(*[v for n, _, v0, v1, _, _ in hud.BUTTONS if n == "Info Button" for v in (v0, v1)])
        time.sleep(1.0)
        _, _, ok_x, ok_y, _, _ = hud.POPUP_BUTTON
        fingers[1].tap(ok_x, ok_y)
        time.sleep(0.5)
        before_walk = own_places(log_text(logs[1]))[-1]
        walk_toward(fingers[1], logs[1])
        time.sleep(0.3)
        after_walk = own_places(log_text(logs[1]))[-1]
        if math.hypot(after_walk[1] - before_walk[1], after_walk[2] - before_walk[2]) < 1.0:
            failures.append("after the help's OK the second's soldier did not walk: %s to %s" % (before_walk, after_walk))
        if not fire_at_drawn(fingers[1], logs[1], 0):
            failures.append("the second, after the help's OK, did not defeat the first")
        # The match runs out; both show their result.
        if not wait_for(logs, [progress.BOOKED.pattern, progress.BOOKED.pattern], 120):
            failures.append("the match did not end for both")
        time.sleep(6.0)
    finally:
        codes = end_run(made, (rooms, config), fingers, displays)
    texts = [log_text(log) for _, log in made]
    for who, code, text in zip(("first", "second"), codes, texts):
        failures += choices.player_failures(who, code, text, False, level, 0)[:1]
        failures += result_failures(who, text, xxtea, os.path.join(folder, "home-" + who), os.path.join(folder, "shots-" + who))
    measured["texts"] = texts
    return failures, measured


def result_failures(who, log, xxtea, home, shots):
    """What the player's result screen and saved copy lack: one kill and one death, earnings above
    zero, as the booking logged them and the saved players' copy holds them."""
    booked = progress.BOOKED.findall(log)
    if len(booked) != 1:
        return ["the %s player's log holds %d bookings, not one" % (who, len(booked))]
    _, earned, _, _, coins = booked[0]
    failures = []
    shot = result_shot(shots)
    shown = result_counters(shot) if shot else None
    if not shown or shown[1:] != ["%d" % float(earned), "1", "1"] or not float(earned) > 0:
        failures.append("the %s player's result shows time, earnings, kills and deaths %s (%s), not the booked %s earned "
                        "(above 0), one kill and one death" % (who, shown, shot, earned))
    rows = shop.decode(xxtea, home, "players.sav") or [{}]
    soldiers = [row for row in rows if "groupInt1" in row]
    saved = (rows[0].get("globalFloat1"), sum(int(row["groupInt2"]) for row in soldiers),
             sum(int(row["groupInt1"]) for row in soldiers))
    if saved[0] is None or float(saved[0]) != float(coins) or saved[1:] != (1, 1):
        failures.append("the %s player's saved copy holds coins, kills and deaths %s, not the booked %s coins, one kill "
                        "and one death" % (who, saved, coins))
    return failures


def sync_failures(name, texts, walk):
    """The two HUD clocks apart by more than CLOCK_BOUND at a moment both showed, and each player's
    frames that drew the other's soldier off the other's own path (lag_misses), over the whole
    match; the measures are printed."""
    failures = []
    differences = clock_differences(*texts)
    print("map %s: the HUD clocks %.3f s apart at most over %d frames" % (name, max(differences or [0]), len(differences)))
    if not differences or max(differences) > CLOCK_BOUND:
        failures.append("the HUD clocks were up to %s s apart (%d frames compared)" % (max(differences or [None]), len(differences)))
    for viewer, walker, who in ((0, 1, "the first"), (1, 0, "the second")):
        misses, checked = lag_misses(texts[viewer], texts[walker])
        print("map %s: %s player's frames drew the other's soldier off its path over the back time and a frame: %d of %d"
              % (name, who, len(misses), checked))
        if misses or checked < 300:
            failures.append("%s player drew the other's soldier off its path over the back time and a frame in %d of %d "
                            "frames: %s" % (who, len(misses), checked, misses[:5]))
    for text, who in zip(texts, ("the first", "the second")):
        rises = [float(m.group(2)) for _, line in sync_lines(text) for m in [SHOT_AIM.match(line)] if m]
        print("map %s: %s player's %d shots rose or fell at most %.4f a unit" % (name, who, len(rises),
                                                                              max(map(abs, rises or [0]))))
        if not rises or max(map(abs, rises)) > LEVEL_BOUND:
            failures.append("%s player's shots left off level (%d shots, at most %s a unit up or down)"
                            % (who, len(rises), max(map(abs, rises or [0]))))
    back = max(entry[3] for entry in drawn_places(texts[0]))
    moved, hits = moving_hit_failures(texts[0], texts[1], back)
    print("map %s: of the first's %d hits sent, the second took %d; while it walked: %s; a shot met the model at most "
          "%.3f units from its drawn place" % (name, hits["sent"], hits["taken"], hits["moving"], hits["offset"]))
    failures += moved
    if walk:
        lags = [lag for lag in lag_seconds(texts[0], texts[1], *walk) if lag is not None]
        print("map %s: while the second walked, the first drew it where the second had been up to %.3f s before" % (
            name, max(lags or [0])))
    return failures


def main(player, bundle, xxtea, work, *names):
    window = "--headless" not in names
    names = [n for n in names if n != "--headless"]
    os.makedirs(work, exist_ok=True)
    failures = []
    for name, map_button, level, mode in MAPS:
        if names and name not in names:
            continue
        made, measured = fight(player, bundle, xxtea, work, name, map_button, level, mode, window)
        failures += ["map %s: %s" % (name.upper(), f) for f in made]
        texts = measured.get("texts")
        if texts:
            failures += ["map %s: %s" % (name.upper(), f) for f in sync_failures(name, texts, measured.get("walk"))]
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and records under " + work)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
