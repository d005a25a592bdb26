#!/usr/bin/python3
"""A flag match whose carrier leaves it, played as players play it: headless players on the game's
Data, each on a fresh home, whose scripted input is a named pipe that the test writes each touch to
as it makes it (the pipe's lines come on the frame that reads them), reach map A's flag match by
taps through the title, the main menu's map button and the level menu's "Flag". The first lists
the room the test's game server holds, opened AGE seconds before (as a player's room, only older),
joins it and owns it; it places team 1's flag on a spawn point once the second has come. Then:

- the second walks the map's spawn points (its anchor's four, down the east side, the owner's four,
  as its own log says its soldier stands) until it has picked the flag up, and carries it on to
  three units east of the owner for points; there it leaves: by the HUD's "II" and the pause
  panel's "Quit" in the "quit" round, by its process killed (SIGKILL: its connection cut, nothing
  said) in the "cut" round;
- the owner's device drops the flag beside where it drew the carrier, says so in its log and
  publishes it in full form (the room server's record); the carrier comes back (a new run of the
  same name) and its device, joining the running match, has the flag standing where the owner's
  dropped it; it walks down the map to where its screen shows the flag lying;
- the owner then walks onto the dropped flag as its own log says it stands, picks it up and
  carries it for points; the returning carrier's device shows it carried by the owner, and so does
  a third player's, who joins after (at the owner's anchor: the returning one is still in);
- the match's clock runs out: the owner's result is booked with its points above 0 (those it
  published for the others' standings).

The two rounds play at the same time, each against servers of its own. Every player's log is free
of errors and (but the killed one's) it ends as the system ends it (SIGTERM: the quit sequence
runs and it exits 0). The players take a screenshot every SHOT_EVERY frames: the owner's and the
returning carrier's show the flag's cloth lying where its carrier left it (before the owner walks),
the new player's the owner carrying it.
  PlayerFlagRejoin.py <player> <game bundle> <work folder> [rounds: quit cut]
"""
import concurrent.futures
import math
import os
import re
import shutil
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerDuel as duel  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import PlayerMatchPlay as play  # noqa: E402
import PlayerProgress as progress  # noqa: E402
import match_hud as hud  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

LEVEL = "MatchModeA"
MAP_BUTTON = "Map A Button"
FLAG_BUTTON = "Level Button 2"
# Map A's flag match: mode 0 plus three times match kind 1.
MODE_SLOT = 3
# The room is this old (seconds) when the first player lists it: its match has 300 - AGE left,
# enough for the leave, both joins and the owner's carrying, and the returning and the new player
# still find it young enough to join.
AGE = 190
ROUND_LIMIT = 240
SHOT_EVERY = 30
# How near (units) a walk comes to its point, and the longest leg walked before looking again.
NEAR = 0.25
LEG_SECONDS = 1.5
# Players' wall-clock limits (seconds) for what each step waits for.
MEET_LIMIT = 90
STEP_LIMIT = 60
# How long the carrier carries the flag on at its last point before it leaves (at least one
# second's points), and how many screenshots each joiner takes of what it found.
CARRY_SECONDS = 1.5
SHOTS_AFTER = 3

OWN = re.compile(r"^Sync: own \(([-\d.]+), [-\d.]+, ([-\d.]+)\) at ", re.M)
PLACED = re.compile(r"^Online match: the flag of team 1 placed at \(([-\d.]+), [-\d.]+, ([-\d.]+)\)$", re.M)
PICKED = r"^Online match: the flag of team 1 picked up$"
CARRY_POINTS = re.compile(r"^Online match: 10 points for carrying the flag, (\d+) in all$", re.M)
LEFT_DROP = re.compile(r"^Online match: the flag of team 1 dropped at \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) as its carrier, "
                       r"user (\d+), left$", re.M)
STANDS = r"^Online match: the flag of team 1 stands at \(%s, [-\d.]+, %s\)$"
CARRIED_BY = r"^Online match: the flag of team 1 carried by user %d$"


def log_text(log):
    return choices.log_text(log)


def own_place(log):
    """Where the player's own soldier stood in its last traced frame: (x, z), or None."""
    text = log_text(log)
    at = text.rfind("\nSync: own ")
    found = OWN.search(text, at + 1) if at >= 0 else None
    return (float(found.group(1)), float(found.group(2))) if found else None


def walk_to(finger, log, point, stop=None, tries=12):
    """Walks the player's soldier to POINT ((x, z)) in legs, each toward it from where the player's
    own log says the soldier stands, until it is within NEAR (or STOP, a pattern, shows in the log).
    Whether it got there."""
    for _ in range(tries):
        if stop and re.search(stop, log_text(log), re.M):
            return True
        at = own_place(log)
        if at is None:
            time.sleep(0.2)
            continue
        dx, dz = point[0] - at[0], point[1] - at[1]
        distance = math.hypot(dx, dz)
        if distance <= NEAR:
            return True
        duel.walk(finger, dx, dz, min(distance / duel.SPEED, LEG_SECONDS))
        time.sleep(0.15)
    return False


def carrier_route():
    """The carrier's walk as PlayerMatchPlay's flag round walks it (every spawn point of the map,
    which the flag stands on one of), ending three units east of the owner's anchor."""
    anchor_a, anchor_b = play.anchors(LEVEL)
    return play.square(anchor_a, (3, 2, 0, 1)) + play.square(anchor_b, (3, 2, 0, 1)) + [(anchor_b[0] + 3, anchor_b[2])]


def watcher_route():
    """The returning carrier's walk from its anchor (A) down the map's east side to four units
    north of where the carrier left the flag (three east of the owner's anchor, B), off the spawn
    points (a flag placed later may stand on one), where its screen shows the flag lying and the
    owner coming to take it."""
    anchor_a, anchor_b = play.anchors(LEVEL)
    return play.square(anchor_a, (1,)) + play.square(anchor_b, (3,)) + [(anchor_b[0] + 4, anchor_b[2] + 4)]


# The flag's cloth as the screen draws it, lit and in shade (the BlastOrange material); no other
# thing of a flag match without shots or blasts has its colour. A screenshot that shows the flag
# holds this many of its pixels at least (some 30 at the match camera's distance).
CLOTH = ((204, 92, 10), (228, 103, 11))
CLOTH_PIXELS = 12


def cloth_pixels(path):
    pixels = np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)
    return int(sum(np.all(np.abs(pixels - shade) <= 14, axis=2).sum() for shade in CLOTH))


def shots_between(folder, start, end):
    """The screenshots of a player's folder written between START and END (wall seconds)."""
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png")) if os.path.isdir(folder) else []
    return [os.path.join(folder, n) for n in names if start <= os.path.getmtime(os.path.join(folder, n)) <= end]


def flag_shown(made, label, start, end, what):
    """A failure unless one of the last screenshots of LABEL's between START and END shows the
    flag's cloth."""
    shots = shots_between(os.path.join(made.folder, "shots-" + label), start, end)[-SHOTS_AFTER:]
    counts = [cloth_pixels(path) for path in shots]
    made.seen["%s's flag pixels" % label] = max(counts or [0])
    if not counts or max(counts) < CLOTH_PIXELS:
        return ["no screenshot of the %s player shows %s: %s" % (label, what, list(zip([os.path.basename(p) for p in shots], counts)))]
    return []


def menu_lines(name):
    return choices.round_input(name, MAP_BUTTON, FLAG_BUTTON, 1)


def tap_button(finger, name):
    for entry in hud.BUTTONS:
        if entry[0] == name:
            finger.tap(entry[2], entry[3])
            return
    for entry in hud.PANEL_BUTTONS:
        if entry[0] == name:
            # The pause panel slides up from its rest by 380 units into the screen's middle.
            finger.tap(entry[2], entry[3] + hud.PANEL_REST_Y + 380)
            return
    raise KeyError(name)


class Round:
    """One round's servers, players and what the test saw them do."""

    def __init__(self, player, bundle, work, name):
        self.player, self.bundle, self.name = player, bundle, name
        self.folder = os.path.join(work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        key = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
        room = lobby.setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName")
        rooms_file = os.path.join(self.folder, "rooms.json")
        with open(rooms_file, "w") as out:
            out.write('{"key": "%s", "clock": %d, "clock_rate": 1, "time_limit": %d, "rooms": [{"name": "%s", "mode": %d, '
                      '"age": %d, "aged_from": "first_list", "opened": true}]}\n'
                      % (key, lobby.SERVER_CLOCK, ROUND_LIMIT, room, MODE_SLOT, AGE))
        self.rooms, self.rooms_log, port = lobby.start(
            ["/usr/bin/python3", os.path.join(choices.NET_TESTS, "qnet_test_server.py"), "--rooms", rooms_file], self.folder, "rooms")
        self.config, _, config_port = lobby.start(
            ["/usr/bin/python3", os.path.join(choices.NET_TESTS, "qnet_config_server.py"), "--port", str(port), "--time-limit",
             str(ROUND_LIMIT)], self.folder, "config")
        self.environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
        # label: (process, log, finger or None)
        self.players = {}
        self.killed = set()
        self.seen = {}

    def start(self, label, name, walks):
        """A player's run under LABEL as NAME; one that WALKS reads its input from a pipe the test
        writes its touches to (and traces its own soldier's place each frame)."""
        lines = menu_lines(name)
        environment = dict(self.environment, EMBERLINE_SYNC_TRACE="1") if walks else self.environment
        finger = duel.PipeFinger(os.path.join(self.folder, "input-%s.pipe" % label), lines) if walks else None
        process, log = choices.play(self.player, self.bundle, self.folder, label, lines, choices.FRAMES, environment,
                                    shot_every=SHOT_EVERY, script=finger.path if finger else None)
        self.players[label] = (process, log, finger)
        return finger, log

    def log(self, label):
        return log_text(self.players[label][1])

    def shots(self, label):
        return choices.shot_count(os.path.join(self.folder, "shots-" + label))

    def wait(self, waits, limit=STEP_LIMIT):
        """Waits until each (label, pattern) shows in that player's log; False when LIMIT passed
        first or a player ended."""
        return duel.wait_for([self.players[label][1] for label, _ in waits], [pattern for _, pattern in waits], limit)

    def wait_shots(self, label, more, limit=30):
        ends, wanted = time.monotonic() + limit, self.shots(label) + more
        while time.monotonic() < ends and self.shots(label) < wanted:
            time.sleep(0.2)

    def end(self, label):
        process = self.players[label][0]
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)

    def finish(self):
        for label in self.players:
            self.end(label)
        codes = {}
        for label, (process, _, finger) in self.players.items():
            try:
                codes[label] = process.wait(timeout=60)
            except Exception:
                process.kill()
                codes[label] = None
            if finger:
                finger.close()
        for process in (self.rooms, self.config):
            if process.poll() is None:
                process.kill()
        return codes


def play_round(player, bundle, work, name):
    """One round (NAME "quit" or "cut"): its failures."""
    made = Round(player, bundle, work, name)
    failures = []
    try:
        failures = steps(made, name)
    finally:
        codes = made.finish()
    for label, owner in (("first", True), ("second", False), ("again", False), ("third", False)):
        if label not in made.players:
            continue
        text = made.log(label)
        # A player that did not end within a minute of its SIGTERM counts as exit code -1; the
        # killed carrier's code is the kill's.
        code = codes[label] if codes[label] is not None else -1
        found = choices.player_failures(label, code, text, owner, LEVEL, 1)
        failures += [f for f in found if "exit code" not in f or label not in made.killed]
    record = log_text(made.rooms_log).splitlines()
    failures += record_failures(made, record)
    print("round %s: %s" % (name, ", ".join("%s %s" % (k, v) for k, v in sorted(made.seen.items()))))
    return ["%s: %s" % (name, f) for f in failures]


def steps(made, how):
    """The round's play, step by step; the failures (the first step that did not come ends it)."""
    owner, owner_log = made.start("first", "First", True)
    for _ in range(1200):
        if "packet 0 2 30 " in log_text(made.rooms_log) or made.players["first"][0].poll() is not None:
            break
        time.sleep(0.05)
    carrier, carrier_log = made.start("second", "Second", True)
    if not made.wait([("first", PLACED.pattern), ("second", duel.SPAWNED)], MEET_LIMIT):
        return ["the owner placed no flag, or the second did not see the owner's soldier"]
    placed = PLACED.search(made.log("first"))
    if not made.wait([("second", STANDS % placed.groups())]):
        return ["the second did not see the flag stand where the owner placed it: %s" % (placed.groups(),)]
    # The carrier walks the spawn points to the flag and carries it on to the owner's side.
    began = time.monotonic()
    for point in carrier_route():
        if not walk_to(carrier, carrier_log, point):
            return ["the second did not reach %s of its walk: it stands at %s" % (point, own_place(carrier_log))]
    if not made.wait([("second", PICKED), ("first", CARRIED_BY % 2)], 5):
        return ["the second did not pick the flag up on its walk, or the owner did not see it carried"]
    time.sleep(CARRY_SECONDS)
    if not made.wait([("second", CARRY_POINTS.pattern)], 5):
        return ["the second earned no points for carrying the flag"]
    made.seen["carried"] = "%.0f s" % (time.monotonic() - began)
    stood = own_place(carrier_log)
    if how == "quit":
        tap_button(carrier, "Pause Button")
        time.sleep(1.0)
        tap_button(carrier, "Quit Button")
    else:
        made.players["second"][0].kill()
        made.killed.add("second")
    if not made.wait([("first", LEFT_DROP.pattern)], 20):
        return ["the owner's device did not drop the flag when its carrier left"]
    left, left_wall = time.monotonic(), time.time()
    drop = LEFT_DROP.search(made.log("first"))
    dropped = (float(drop.group(1)), float(drop.group(3)))
    made.seen["dropped"] = dropped
    failures = []
    # Beside where the carrier stood, as a defeat's drop lies: one unit east at the flag's height.
    if drop.group(4) != "2" or float(drop.group(2)) != 0.5 or math.hypot(dropped[0] - stood[0] - 1.0, dropped[1] - stood[1]) > 0.3:
        failures.append("the owner dropped the flag of user %s at %s, not one unit east of where the carrier stood, %s"
                        % (drop.group(4), drop.groups()[:3], stood))
    if how == "quit" and not made.wait([("second", r"^Online play: over \(")], 10):
        failures.append("the carrier's quit did not end its online play")
    made.end("second")
    # The owner's view of the flag where it lies.
    made.wait_shots("first", 2)
    # The carrier comes back and finds the flag where the owner's device dropped it; it walks to
    # where its screen shows the flag lying.
    watcher, watcher_log = made.start("again", "Second", True)
    text = ["%.1f" % v for v in dropped]
    if not made.wait([("again", duel.SPAWNED), ("again", STANDS % tuple(text))], MEET_LIMIT):
        return failures + ["the returning carrier did not find the flag standing at %s: %s" % (
            dropped, re.findall(r"^Online match: the flag.*$", made.log("again"), re.M))]
    made.seen["rejoined"] = "%.0f s after the leave" % (time.monotonic() - left)
    for point in watcher_route():
        if not walk_to(watcher, watcher_log, point):
            return failures + ["the returning carrier did not reach %s: it stands at %s" % (point, own_place(watcher_log))]
    arrived = time.time()
    made.wait_shots("again", SHOTS_AFTER)
    # Both screens show the flag lying there: the owner's since the carrier left, the returning
    # carrier's since it came near.
    failures += flag_shown(made, "first", left_wall, time.time(), "the flag lying where its carrier left it")
    failures += flag_shown(made, "again", arrived, time.time(), "the flag lying where its carrier left it")
    # The owner walks onto it and carries it; the returning carrier sees it carried by the owner.
    if not walk_to(owner, owner_log, dropped, stop=PICKED) or not made.wait([("first", PICKED)], 5):
        return failures + ["the owner did not pick up the dropped flag: it stands at %s" % (own_place(owner_log),)]
    if not made.wait([("first", CARRY_POINTS.pattern), ("again", CARRIED_BY % 1)], 20):
        failures.append("the owner earned no carrying points, or the returning carrier did not see the owner carry the flag")
    made.wait_shots("again", SHOTS_AFTER)
    # A new player joins after (the returning one still in: the new one starts at the owner's
    # anchor) and finds the owner carrying the flag.
    made.start("third", "Third", False)
    if not made.wait([("third", duel.SPAWNED), ("third", CARRIED_BY % 1)], MEET_LIMIT):
        failures.append("the new player did not find the owner carrying the flag: %s" % (
            re.findall(r"^Online match: the flag.*$", made.log("third"), re.M)))
    made.seen["third joined"] = "%.0f s after the leave" % (time.monotonic() - left)
    joined = time.time()
    made.wait_shots("third", SHOTS_AFTER)
    failures += flag_shown(made, "third", joined, time.time(), "the owner carrying the flag")
    made.end("third")
    made.end("again")
    # The match's clock runs out with the owner still carrying: its result is booked.
    if not made.wait([("first", progress.BOOKED.pattern)], 300 - AGE + 30):
        failures.append("the owner's match did not end with its result booked")
    made.wait_shots("first", 4)
    points = [int(p) for p in CARRY_POINTS.findall(made.log("first"))]
    made.seen["owner's points"] = points[-1] if points else 0
    if not points or points[-1] <= 0:
        failures.append("the owner ended with no points")
    return failures


def record_failures(made, record):
    """What the room server's record lacks: the owner's device published the dropped flag in full
    form after the carrier left, the flag lying where its log says, and the owner's points above 0
    for the others' standings."""
    failures = []
    left = next((i for i, line in enumerate(record) if re.match(r"^left 1 2 ", line)), None)
    if left is None:
        return ["the room server saw the carrier (client 1, user 2) leave no room"]
    owner_flags = [line.split()[6] for line in record[left:] if line.startswith("packet 0 2 17 ") and line.split()[6][:4] == "0003"]
    if not owner_flags or lobby.game_key(24).encode().hex() not in owner_flags[0] or "706f73" not in owner_flags[0]:
        failures.append("after the carrier left the owner published no free flag in full form: %s" % owner_flags[:1])
    for line in record:
        if line.startswith("packet ") and line.split()[1] not in ("0", "1", "2", "3"):
            failures.append("the room server saw a fifth client: %s" % line[:40])
            break
    points = play.published_points(record, 0)
    if not points or points[-1] <= 0:
        failures.append("the owner published no points above 0: %s" % points)
    return failures


def main(player, bundle, work, *names):
    os.makedirs(work, exist_ok=True)
    rounds = [n for n in ("quit", "cut") if not names or n in names]
    with concurrent.futures.ThreadPoolExecutor(len(rounds)) as pool:
        played = [pool.submit(play_round, player, bundle, work, name) for name in rounds]
    failures = sum((outcome.result() for outcome in played), [])
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and records under " + work)
        return 1
    print("ok: a carrier's quit and cut connection each dropped the flag for the owner, who carried it for points; "
          "the returning carrier and a new player found it where it was")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
