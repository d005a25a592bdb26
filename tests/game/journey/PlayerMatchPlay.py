#!/usr/bin/python3
"""Both match kinds played as players play them: two rounds of two headless players on the game's
Data, each on a fresh home and driven by scripted taps only, from the title through the main
menu's map button and the level menu's "Flag" or "Basic" into a match, against servers of the
round's own. The first player of a round opens the room and owns it (it stands at team anchor B);
the second joins it (at team anchor A).

The flag round (map A): the owner places team 1's flag on one of the map's eight spawn points
once the second has come. The second walks past all eight (its own anchor's four, then the
owner's), so picks the flag up wherever it stands, carries it for points, and ends its walk three
units east of the owner, who has been firing east all along: the second is defeated there and
drops the flag. The carrier's HUD says that it carries the flag (its screenshots), the owner's
never; its health dial turns red once a hit leaves two fifths of its health or less, is gone at
its defeat and is back at full when its soldier respawns. The placing, the carrier and the drop
are seen on both devices (both logs), the owner is awarded a carrier's defeat, and the room
server's record holds the pickup and release requests and the points each published for the
other's standings: the carrier's ten more each second, the owner's 100.

The basic round (map B): the owner walks up beside the crate east of the map's centre (on its west
side) and fires at it until it breaks; the second fires at the crate west of the centre until it breaks (its shots
count as the owner's device draws them: the owner holds the units); the second, who has then
walked round to the row where the east crate's pickups fall,
walks to and fro along it, sees the crate break and its pickups fall through the room's unit
variable (or finds it broken, when it came late) and claims one, which the server grants.

In both rounds no screenshot of a match shows more soldiers than the room's two.

The two rounds play at the same time. Each player runs until what its round checks has happened
(its log says so) and is then ended as the system ends it (SIGTERM: the quit sequence runs and it
exits 0).

With --window the second player of each round, who walks, plays in an SDL2 window on the display
(DISPLAY, such as VirtualDisplay.py's) at the window's 30 frames a second (the frames of its scripted input
are halved), and the rounds play one after the other: a window that opens takes the focus, which
lets the fingers of the others go.
  PlayerMatchPlay.py <player> <game bundle> <work folder> [--window]
"""
import concurrent.futures
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerLobby as lobby  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import match_hud as hud  # noqa: E402
import match_levels  # noqa: E402
import PlayerDuel as duel  # noqa: E402
from PIL import Image  # noqa: E402

# The default soldier's walking speed (units a second) and how far a pad is pushed.
SPEED = 5.5
PUSH = 30
# The frames by which each player is surely in its match: the first's match starts by about frame
# 300, the second's by about frame 300 of its own run (it starts once the room has).
OWNER_ACTS = 600
SECOND_ACTS = 420
# How long the owner holds its fire pad (game seconds).
FIRE_SECONDS = 150.0


def anchors(level):
    for name, _, anchor_a, anchor_b in match_levels.MODES:
        if name == level:
            return anchor_a, anchor_b
    raise KeyError(level)


def route(start, points, when):
    """The move pad's touch that walks a soldier from START through POINTS ((x, z) in the world) in
    turn, beginning at WHEN (a frame or a timed line): each leg's push points the leg's way as the
    match camera draws it (PlayerDuel.screen_way) and lasts the leg's length at
    the soldier's speed by the game's clock."""
    _, x, y = hud.MOVE_PAD
    lines = []
    at = start
    for number, (px, pz) in enumerate(points):
        dx, dz = px - at[0], pz - at[1]
        length = math.hypot(dx, dz)
        sx, sy = duel.screen_way(dx, dz)
        tx, ty = lobby.menus.point(x + PUSH * sx / math.hypot(sx, sy), y + PUSH * sy / math.hypot(sx, sy))
        if number == 0:
            lines += ["%s touch began 0 %.2f %.2f" % (when, tx, ty), "%s touch moved 0 %.2f %.2f" % (lobby.seconds(2), tx, ty)]
            wait = length / SPEED - 2 / 60.0
        else:
            lines.append("+%.4fs touch moved 0 %.2f %.2f" % (wait, tx, ty))
            wait = length / SPEED
        at = (px, pz)
    _, x_end, y_end = lines[-1].split()[-3:]
    lines.append("+%.4fs touch ended 0 %s %s" % (wait, x_end, y_end))
    return lines


def hold_fire(when, dx, dz, seconds):
    """The fire pad held from WHEN for SECONDS of game time, pushed toward (dx, dz) as the match
    camera draws it: the soldier
    turns that way and fires as fast as its gun allows."""
    _, x, y = hud.FIRE_PAD
    sx, sy = duel.screen_way(dx, dz)
    tx, ty = lobby.menus.point(x + PUSH * sx / math.hypot(sx, sy), y + PUSH * sy / math.hypot(sx, sy))
    return ["%s touch began 0 %.2f %.2f" % (when, tx, ty), "%s touch moved 0 %.2f %.2f" % (lobby.seconds(2), tx, ty),
            "+%.4fs touch ended 0 %.2f %.2f" % (seconds, tx, ty)]


def square(centre, order):
    """The four spawn points about a team anchor, in ORDER (offsets' indices)."""
    return [(round(centre[0] + match_levels.SPAWN_OFFSETS[i][0], 5), round(centre[2] + match_levels.SPAWN_OFFSETS[i][2], 5))
            for i in order]


# Spawn point offsets: 0 (-3, -3), 1 (3, -3), 2 (-3, 3), 3 (3, 3).
def flag_round_inputs():
    """The flag round's two scripts after the menus: the owner fires east from its anchor; the
    second walks its anchor's four spawn points (north-east, north-west, south-west, south-east),
    down the east side to the owner's, round those (north-east, north-west, south-west,
    south-east) clear of the owner's line of fire, and steps into it three units from the
    owner."""
    anchor_a, anchor_b = anchors("MatchModeA")
    walk = square(anchor_a, (3, 2, 0, 1)) + square(anchor_b, (3, 2, 0, 1)) + [(anchor_b[0] + 3, anchor_b[2])]
    owner = hold_fire(OWNER_ACTS, 1, 0, FIRE_SECONDS)
    second = route((anchor_a[0], anchor_a[2]), walk, SECOND_ACTS)
    return owner, second


def unit_position(level, number):
    """Where a unit of a match level stands: (x, z)."""
    anchor_a, anchor_b = anchors(level)
    centre = [(anchor_a[i] + anchor_b[i]) / 2 for i in range(3)]
    return centre[0] - 6 + 12 * number, centre[2]


# The row the second walks to and fro along, south of the crate: the pickups fall 1.2 (the
# regular two) and 1.8 (the bonus) south of it.
ROW_SOUTH = 1.3
ROW_HALF = 2.5
ROW_PASSES = 40


# How far south of the west crate the second stands to fire north at it, clear of the west crate's
# pickups (1.2 and 1.8 south of it). The owner fires east from between the crates: no shot of its
# can reach the west crate, which only the second's shots break.
SECOND_FIRES_SOUTH = 4
SECOND_FIRE_SECONDS = 10.0


def basic_round_inputs():
    """The basic round's two scripts after the menus: the owner walks from its anchor to four units
    west of map B's east crate and fires east at it for long enough to break it; the second walks
    to four units south of the west crate and fires north at it for long enough to break it (its
    shots count where the owner's device draws them), then walks round south of the map's middle
    to the east crate's pickups' row and walks it to and fro."""
    anchor_a, anchor_b = anchors("MatchModeB")
    crate_x, crate_z = unit_position("MatchModeB", 1)
    west_x, west_z = unit_position("MatchModeB", 0)
    stand = (crate_x - 4, crate_z)
    owner = route((anchor_b[0], anchor_b[2]), [stand], OWNER_ACTS) + hold_fire(lobby.seconds(10), 1, 0, 6.0)
    firing = (west_x, west_z - SECOND_FIRES_SOUTH)
    second = route((anchor_a[0], anchor_a[2]), [(west_x - 3, firing[1]), firing], SECOND_ACTS)
    second += hold_fire(lobby.seconds(1), 0, 1, SECOND_FIRE_SECONDS)
    row = crate_z - ROW_SOUTH
    way = [(crate_x - ROW_HALF, crate_z - 3.2), (crate_x - ROW_HALF, row)]
    way += [(crate_x + (ROW_HALF if i % 2 == 0 else -ROW_HALF), row) for i in range(ROW_PASSES)]
    second += route(firing, way, lobby.seconds(1))
    return owner, second


# The flag round's screenshots: every ten frames, so that some fall between the hit that leaves the
# carrier at two fifths of its health or less and the defeat a pistol shot or two later; and after
# each player's pattern enough more for the defeated carrier's respawn (five seconds dying, five
# hidden and three respawning) and a few screenshots of it back in play.
FLAG_SHOTS = (10, 120)
# (round, map button, level menu button, match level, match kind, inputs, what ends the
# round: a pattern each player's log must hold, the screenshots: every how many frames, and how
# many more once the pattern showed).
ROUNDS = [
    ("flag", "Map A Button", "Level Button 2", "MatchModeA", 1, flag_round_inputs,
     (r"^Online match: defeated user \d+, a flag's carrier", r"^Online match: the flag of team 1 dropped at"), FLAG_SHOTS),
    ("basic", "Map B Button", "Level Button 1", "MatchModeB", 0, basic_round_inputs,
     (r"^Online match: unit 'unit1' dropping its", r"^Online match: the pickup 'unit1\S*' claimed$"), (choices.SHOT_EVERY, 0)),
]


def play_round(player, bundle, work, round_name, map_button, level_button, kind, inputs, ends, shots, window):
    """Both players of a round against servers of its own, with a screenshot every SHOTS[0] frames,
    each ended once its log holds its pattern of ENDS and it has taken SHOTS[1] screenshots more (or
    the round's limit passed); their exit codes, logs and the room server's record."""
    folder = os.path.join(work, round_name)
    os.makedirs(folder, exist_ok=True)
    rooms, rooms_log, config, environment = choices.servers(folder)
    scripts = inputs()

    def starter(index, label, name):
        lines = choices.round_input(name, map_button, level_button, kind) + scripts[index]
        return lambda: choices.play(player, bundle, folder, label, lines, choices.FRAMES, environment, window and index == 1,
                                    shots[0])

    return choices.play_until(folder, [starter(0, "first", "First"), starter(1, "second", "Second")], [[e] for e in ends],
                              (rooms, rooms_log, config), shots[1])


def found(pattern, log):
    return re.search(pattern, log, re.M)


def flag_failures(logs, record):
    first, second = logs
    failures = []
    placed = found(r"^Online match: the flag of team 1 placed at \(([-\d.]+), [-\d.]+, ([-\d.]+)\)$", first)
    if not placed:
        return ["the owner placed no flag"]
    spots = square(anchors("MatchModeA")[0], range(4)) + square(anchors("MatchModeA")[1], range(4))
    at = (float(placed.group(1)), float(placed.group(2)))
    # The log writes each coordinate to a tenth.
    if min(max(abs(at[0] - x), abs(at[1] - z)) for x, z in spots) > 0.051:
        failures.append("the flag was placed at %s, on none of the map's spawn points" % (at,))
    if not found(r"^Online match: the flag of team 1 stands at \(%s, [-\d.]+, %s\)$" % placed.groups(), second):
        failures.append("the second did not see the flag stand where the owner placed it")
    for what, pattern, log in (
            ("the second did not pick the flag up", r"^Online match: the flag of team 1 picked up$", second),
            ("the owner did not see the second carry the flag", r"^Online match: the flag of team 1 carried by user 2$", first),
            ("the second earned no points for carrying the flag", r"^Online match: 10 points for carrying the flag, 10 in all$",
             second),
            ("the second did not drop the flag", r"^Online match: the flag of team 1 dropped at", second),
            ("the owner was not awarded a carrier's defeat", r"^Online match: defeated user 2, a flag's carrier, 100 points$",
             first)):
        if not found(pattern, log):
            failures.append(what)
    dropped = found(r"^Online match: the flag of team 1 dropped at \(([-\d.]+), [-\d.]+, ([-\d.]+)\)$", second)
    if dropped and not found(r"^Online match: the flag of team 1 stands at \(%s, [-\d.]+, %s\)$" % dropped.groups(), first):
        failures.append("the owner did not see the flag drop where the second dropped it")
    _, second_sent = lobby.sent_by(record, 1)
    if not second_sent.get("2/26") or not second_sent.get("2/28"):
        failures.append("the second sent no flag pickup and release requests: %s" % sorted(second_sent))
    # The points each published (user variable 5), which the other's standings show: the carrier's
    # ten more each second, the owner's the carrier's defeat.
    carried = published_points(record, 1)
    if not carried or carried != list(range(10, 10 * len(carried) + 1, 10)):
        failures.append("the carrier's published points are %s, not ten more each second" % carried)
    if published_points(record, 0) != [100]:
        failures.append("the owner's published points are %s, not the 100 of a carrier's defeat" % published_points(record, 0))
    return failures


def notice_shown(path):
    """Whether a screenshot shows the HUD's carry notice: its line under the clock inked white (far
    more of it than a name label passing behind takes)."""
    _, x, y, _ = hud.CARRY_NOTICE
    left, top = lobby.menus.point(x - 110, y + 7)
    strip = Image.open(path).convert("L").crop((int(left), int(top), int(left) + 220, int(top) + 14))
    return sum(1 for value in strip.getdata() if value > 200) > 120


def soldier_count_failures(folder):
    """No screenshot of a player's match shows more soldiers than the room's two players (a
    soldier prefab loaded by the match stood drawn at the world's origin)."""
    failures = []
    for who in ("first", "second"):
        first = choices.first_match_shot(os.path.join(folder, "shots-" + who))
        shots = lobby.screenshots(os.path.join(folder, "shots-" + who))
        crowded = [(name, count) for name, count in shots
                   if first is not None and name >= os.path.basename(first) and count > 2]
        if crowded:
            failures.append("the %s player's screenshots show more than two soldiers: %s" % (who, crowded))
    return failures


def carry_view_failures(folder):
    """The HUD tells the carrier (the second) that it carries the flag, in some screenshot of its
    carrying, and never tells the owner, who does not carry it."""
    failures = []
    for who, carries in (("second", True), ("first", False)):
        shots = lobby.screenshots(os.path.join(folder, "shots-" + who))
        shown = [name for name, _ in shots if notice_shown(os.path.join(folder, "shots-" + who, name))]
        if carries and not shown:
            failures.append("no screenshot of the carrier shows the HUD's carry notice")
        if not carries and shown:
            failures.append("the owner's screenshots %s show the carry notice, though it carries no flag" % shown)
    return failures


HIT = re.compile(r"^Online match: a hit of \d+ from user \d+ taken, health (\d+) to (-?\d+)", re.M)
GAUGE_DIALS = {"gauge_dial": "the health dial", "gauge_dial_low": "the low-health dial"}
NEEDLE_REACH = 12


def gauge_reading(image, angles):
    """Which health dial a screenshot shows (None: neither) and the angle of angles (degrees
    clockwise from straight up) its needle points at (None: at none of them)."""
    x, y = hud.HEALTH_GAUGE_AT
    # Left of the pivot, where the needle never turns.
    seen = image.getpixel(tuple(int(v) for v in lobby.menus.point(x - 10, y)))
    dial = next((frame for frame in GAUGE_DIALS if close(seen, hud_colour(frame))), None)
    if dial is None:
        return None, None
    for angle in angles:
        tip = (x + NEEDLE_REACH * math.sin(math.radians(angle)), y + NEEDLE_REACH * math.cos(math.radians(angle)))
        if close(image.getpixel(tuple(int(v) for v in lobby.menus.point(*tip))), hud_colour("gauge_needle")):
            return dial, angle
    return dial, None


def hud_colour(frame):
    return next(colour for name, _, _, colour in hud.frames() if name == frame)


def close(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def health_gauge_failures(folder, logs):
    """Each player's HUD shows its soldier's health: its first match screenshot the dial with the
    needle straight up (full), and every later one that shows a dial the normal dial above two
    fifths of the health and the red one at or below, with the needle at full or at a health the
    player's log reports a hit left it with (a turn of 180 degrees from full to none). A player whose
    soldier a hit left at two fifths or less and a later one defeated sees the red dial in between,
    no dial once defeated, and the normal dial at full again once the soldier is back in play."""
    failures = []
    for who, log in zip(("first", "second"), logs):
        hits = [(int(before), int(after)) for before, after in HIT.findall(log)]
        most = hits[0][0] if hits else 1
        left = [after / most for _, after in hits if after > 0]
        angles = [0.0] + [(1 - ratio) * 180 for ratio in left]
        folder_of = os.path.join(folder, "shots-" + who)
        first = choices.first_match_shot(folder_of)
        if first is None:
            continue
        readings = []
        for name in sorted(n for n in os.listdir(folder_of) if n.endswith(".png")):
            if name < os.path.basename(first):
                continue
            dial, angle = gauge_reading(Image.open(os.path.join(folder_of, name)).convert("RGB"), angles)
            readings.append((name, dial, angle))
            if name == os.path.basename(first) and (dial, angle) != ("gauge_dial", 0.0):
                failures.append("the %s player's first match screenshot %s shows no full health gauge (%s, %s)" % (who, name, dial, angle))
            elif dial is not None and angle is None:
                failures.append("the %s player's %s shows %s with its needle at no health it had" % (who, name, GAUGE_DIALS[dial]))
            elif dial is not None and (dial == "gauge_dial_low") != (angle > 0 and 1 - angle / 180 <= 0.4):
                failures.append("the %s player's %s shows %s at %.0f degrees" % (who, name, GAUGE_DIALS[dial], angle))
        low_first = next((i for i, (before, after) in enumerate(hits) if 0 < after <= 0.4 * most), None)
        if low_first is not None and any(after <= 0 for _, after in hits[low_first:]):
            failures += defeat_gauge_failures(who, readings)
    return failures


def defeat_gauge_failures(who, readings):
    """What the screenshots' READINGS ((name, dial, angle) in order) of a soldier brought low and
    then defeated lack: the red dial, after it no dial (the defeat), after that the normal dial
    at full (back in play)."""
    order = [("gauge_dial_low", "the low-health dial after a hit left two fifths of the health or less"),
             (None, "no health dial after the defeat"),
             ("gauge_dial", "the health dial at full after the respawn")]
    at = 0
    for dial, what in order:
        at = next((i for i in range(at, len(readings)) if readings[i][1] == dial
                   and (dial != "gauge_dial" or readings[i][2] == 0.0)), None)
        if at is None:
            return ["no screenshot of the %s player shows %s" % (who, what)]
    return []


def published_points(record, client):
    """The points (user variable 5) a client published, in order."""
    _, sent = lobby.sent_by(record, client)
    key = lobby.game_key(31)
    points = []
    for payload in sent.get("2/19", []):
        if payload.startswith("0005"):
            data = bytes.fromhex(payload[8:])
            points.append(lobby.qnet_rooms.int_value(data, lobby.qnet_rooms.object_entries(data)[key]))
    return points


def basic_failures(logs, record):
    first, second = logs
    failures = []
    for what, pattern, log in (
            ("the owner's crate did not break", r"^Online match: unit 'unit1' destroyed$", first),
            ("the owner's crate dropped no pickups", r"^Online match: unit 'unit1' dropping its", first),
            ("the second did not see the crate drop its pickups", r"^Online match: unit 'unit1' dropping its", second),
            ("the second's shots did not break the west crate", r"^Online match: unit 'unit0' destroyed$", first),
            ("the second did not see the west crate break", r"^Online match: unit 'unit0' dropping its", second),
            ("the second claimed no pickup of the crate", r"^Online match: the pickup 'unit1\S*' claimed$", second)):
        if not found(pattern, log):
            failures.append(what)
    _, second_sent = lobby.sent_by(record, 1)
    claims = second_sent.get("2/26", [])
    if not claims:
        failures.append("the second sent no pickup claim")
    return failures


def main(player, bundle, work, window=None):
    os.makedirs(work, exist_ok=True)
    failures = []
    # The two rounds play at once, each against servers of its own; with windows one after the
    # other (a window that opens takes the focus, and the others' fingers are let go).
    with concurrent.futures.ThreadPoolExecutor(1 if window else len(ROUNDS)) as pool:
        played = [pool.submit(play_round, player, bundle, work, round_name, map_button, level_button, kind, inputs, ends, shots,
                              window is not None)
                  for round_name, map_button, level_button, _, kind, inputs, ends, shots in ROUNDS]
    for (round_name, _, _, level, kind, _, _, _), outcome in zip(ROUNDS, played):
        codes, logs, record = outcome.result()
        made = sum((choices.player_failures(who, code, log, owner, level, kind)
                    for who, code, log, owner in zip(("first", "second"), codes, logs, (True, False))), [])
        made += flag_failures(logs, record) + carry_view_failures(os.path.join(work, round_name)) if kind == 1 else \
            basic_failures(logs, record)
        made += soldier_count_failures(os.path.join(work, round_name))
        made += health_gauge_failures(os.path.join(work, round_name), logs)
        failures += ["%s: %s" % (round_name, f) for f in made]
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and records under " + work)
        return 1
    print("ok: a flag placed, carried for points and dropped on defeat; a crate broken and its pickup claimed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5) or sys.argv[4:] not in ([], ["--window"]):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
