#!/usr/bin/python3
"""The own soldier in sight wherever it walks, on each of the three maps: one player on the game's
Data and a fresh home, headless (its touches written to its scripted input pipe as the test makes
them) or (--window) in an SDL2 window on a virtual X display of its own (Xvfb, the mouse moved by
xdotool as the player's finger), reaches a basic match of the map by taps through the title, the
main menu's map button (map C through its pop-up) and the level menu, as the owner of the room the
test's game server opens, and starts at its team's anchor. There it drags the move pad eight ways
(up, up-right, right and on round), each for DRAG_SECONDS and back, then walks south to the map's
edge and round it along the walls, each way until a wall holds it at a corner, back to where it met
the edge. The maps play at the same time, each against servers of its own.

Every screenshot of the match (SHOT_EVERY frames apart) must show the player's own soldier (the
only one in the match) on the screen, near its middle and under none of the HUD's controls
(PlayerMatchChoices.own_soldier_failures); each of the eight drags must move the soldier, as the
match camera shows its way (its own log's places, seen from the camera's view over its start),
within ANGLE_BOUND of the way the finger pushed the pad; the walk round the edge must reach each of
the map's four corners (within CORNER_NEAR of its walls' inner faces, match_levels.ARENAS) and never
pass beyond them.
  PlayerMapEdges.py <player> <game bundle> <work folder> [--window] [maps: a b c]
"""
import concurrent.futures
import math
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerDuel as duel  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import match_hud as hud  # noqa: E402
import match_levels  # noqa: E402

# (map, main menu button, match level).
MAPS = [("a", "Map A Button", "MatchModeA"), ("b", "Map B Button", "MatchModeB"), ("c", "Map C Button", "MatchModeC")]
# Screenshots a third of a second apart (frames of the headless player's 60 a second).
SHOT_EVERY = 20
# Each of the eight drags lasts this long, and its way back as long.
DRAG_SECONDS = 0.8
# Each drag's way, as the pad is pushed on the screen (x right, y up), and how far (degrees) the
# soldier's way on the screen may be from it.
WAYS = [(round(math.sin(math.radians(a)), 6), round(math.cos(math.radians(a)), 6)) for a in range(0, 360, 45)]
ANGLE_BOUND = 15.0
# The soldier is held by a wall once it moved less than this (units) over HELD_SECONDS.
HELD_MOVE = 0.3
HELD_SECONDS = 0.6
# The walk round the edge: (way along the edge, the corner reached) from the south edge, the
# edge on the soldier's right; each leg's push leans INTO_WALL toward it, so that the soldier
# slides along the wall (a window's mouse, at whole pixels, pushes a degree or so off the way).
INTO_WALL = 0.1
EDGE_LEGS = [((1, 0), "south-east"), ((0, 1), "north-east"), ((-1, 0), "north-west"), ((0, -1), "south-west"),
             ((1, 0), "south-east")]
# A soldier at a corner stands its radius (0.4) and a little from each wall's inner face.
CORNER_NEAR = 1.0
# How long a leg may last (a soldier walks 5.5 units a second) and the whole run.
LEG_LIMIT = 30.0
RUN_LIMIT = 240


def own_track(log):
    """(wall seconds, x, z) of the player's own soldier each frame."""
    return duel.own_places(choices.log_text(log))


def walk_until_held(finger, log, way, limit=LEG_LIMIT):
    """Holds the move pad pushed WAY until a wall holds the soldier (it moves less than HELD_MOVE
    over HELD_SECONDS) or LIMIT passed; where it stands then."""
    finger.down(*duel.pad_point(hud.MOVE_PAD, *way))
    finger.at(*duel.pad_point(hud.MOVE_PAD, way[0] * 1.01 + 0.001, way[1]))
    ends = time.monotonic() + limit
    started = time.time()
    try:
        while time.monotonic() < ends:
            time.sleep(0.2)
            track = own_track(log)
            now = track[-1]
            before = duel.at_time(track, now[0] - HELD_SECONDS)
            if now[0] - started > HELD_SECONDS + 0.3 and before and math.hypot(now[1] - before[0], now[2] - before[1]) < HELD_MOVE:
                break
    finally:
        finger.up()
    time.sleep(0.2)
    return own_track(log)[-1]


def camera_view(at, point):
    """Where the match camera, over AT (x, z) by its offset and pitched down, draws POINT (x, z on
    the ground): (right, up) on its image plane, a unit from it."""
    pitch = math.radians(match_levels.CAMERA_PITCH)
    ox, oy, oz = match_levels.CAMERA_OFFSET
    rx, ry, rz = point[0] - (at[0] + ox), -oy, point[1] - (at[1] + oz)
    forward = -math.sin(pitch) * ry + math.cos(pitch) * rz
    up = math.cos(pitch) * ry + math.sin(pitch) * rz
    return rx / forward, up / forward


def screen_way(track, start, end):
    """The soldier's way on the screen (degrees, x right and y up) from its place at START to its
    place at END (wall seconds), as the camera over its start shows it; its walk (units)."""
    a, b = duel.at_time(track, start), duel.at_time(track, end)
    if not a or not b:
        return None, 0.0
    (x0, y0), (x1, y1) = camera_view(a, a), camera_view(a, b)
    return math.degrees(math.atan2(y1 - y0, x1 - x0)), math.hypot(b[0] - a[0], b[1] - a[1])


def angle_apart(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def walk_map(player, bundle, work, name, map_button, level, window):
    """One map's walks; its failures and, for the report, what was measured."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rooms, rooms_log, config, environment = choices.servers(folder)
    environment = dict(environment, EMBERLINE_SYNC_TRACE="1")
    lines = choices.round_input("Walker", map_button, "Level Button 1", 0)
    display = duel.Display() if window else None
    failures, measured = [], {"drags": [], "corners": []}
    process, log, finger = None, None, None
    try:
        if window:
            environment["DISPLAY"] = display.name
            process, log = choices.play(player, bundle, folder, "walker", lines, 60 * RUN_LIMIT, environment, True,
                                        shot_every=SHOT_EVERY)
            finger = duel.Finger(display)
        else:
            finger = duel.PipeFinger(os.path.join(folder, "input-walker.pipe"), lines)
            process, log = choices.play(player, bundle, folder, "walker", lines, 60 * RUN_LIMIT, environment,
                                        shot_every=SHOT_EVERY, script=finger.path)
        if not duel.wait_for([log], [duel.HUD_STARTED], 90) or not duel.wait_for([log], [r"^Sync: own \("], 20):
            return ["the player did not reach its match"], measured
        time.sleep(1.0)
        measured["from"] = time.time()
        # The eight drags from the start, each there and back.
        for way in WAYS:
            start = time.time()
            duel.walk(finger, way[0], way[1], DRAG_SECONDS, screen=True)
            end = time.time()
            time.sleep(0.2)
            duel.walk(finger, -way[0], -way[1], DRAG_SECONDS, screen=True)
            time.sleep(0.3)
            measured["drags"].append((way, start, end))
        # Down to the south edge, then round it.
        walk_until_held(finger, log, (0, -1))
        for (dx, dz), corner in EDGE_LEGS:
            measured["corners"].append((corner, walk_until_held(finger, log, (dx + INTO_WALL * dz, dz - INTO_WALL * dx))))
        measured["to"] = time.time()
        time.sleep(0.5)
    finally:
        if process is not None and process.poll() is None:
            process.send_signal(15)
        code = process.wait(timeout=60) if process is not None else None
        for server in (rooms, config):
            if server.poll() is None:
                server.kill()
        if display is not None:
            display.stop()
        if isinstance(finger, duel.PipeFinger):
            finger.close()
    text = choices.log_text(log)
    failures += choices.player_failures("walking", code, text, True, level, 0)
    failures += walk_failures(name, text, os.path.join(folder, "shots-walker"), measured)
    return failures, measured


def corner_failures(arena, corners):
    """The corners of the walk round the edge that the soldier did not reach, within CORNER_NEAR of
    the walls' inner faces."""
    west, east, south, north = arena
    places = {"south-east": (east, south), "north-east": (east, north), "north-west": (west, north), "south-west": (west, south)}
    failures = []
    for corner, (_, x, z) in corners:
        cx, cz = places[corner]
        if abs(x - cx) > CORNER_NEAR or abs(z - cz) > CORNER_NEAR:
            failures.append("the walk round the edge stopped at (%.2f, %.2f), not at the %s corner (%g, %g)" % (x, z, corner, cx, cz))
    return failures


def walk_failures(name, text, shots, measured):
    """The screenshots of the walks whose soldier is off the screen, away from its middle or under
    the HUD; the drags that moved it off their way; the corners missed and the places past the
    map's edge."""
    failures = []
    track = duel.own_places(text)
    level = dict((n, lv) for n, _, lv in MAPS)[name]
    arena = match_levels.ARENAS[level]
    if "to" not in measured:
        return ["the walks did not end"]
    for way, start, end in measured["drags"]:
        seen, walked = screen_way(track, start + 0.1, end)
        pushed = math.degrees(math.atan2(way[1], way[0]))
        measured.setdefault("ways", []).append((round(pushed), None if seen is None else round(seen, 1), round(walked, 2)))
        if seen is None or walked < 2.0 or angle_apart(seen, pushed) > ANGLE_BOUND:
            failures.append("a drag pushed at %g degrees moved the soldier %.2f units at %s degrees on the screen" % (
                pushed, walked, seen))
    failures += corner_failures(arena, measured["corners"])
    west, east, south, north = arena
    walked = [(wall, x, z) for wall, x, z in track if measured["from"] <= wall <= measured["to"]]
    beyond = [(round(x, 2), round(z, 2)) for _, x, z in walked if not (west <= x <= east and south <= z <= north)]
    if beyond:
        failures.append("the soldier stood past the map's edge at %d frames: %s" % (len(beyond), beyond[:5]))
    # Every screenshot taken while it walked (by the file's time), its soldier in the clear.
    names = sorted(n for n in os.listdir(shots) if n.endswith(".png")) if os.path.isdir(shots) else []
    sampled = [os.path.join(shots, n) for n in names
               if measured["from"] <= os.path.getmtime(os.path.join(shots, n)) <= measured["to"]]
    measured["shots"] = len(sampled)
    if len(sampled) < 30:
        failures.append("only %d screenshots while the soldier walked" % len(sampled))
    for path in sampled:
        failures += choices.own_soldier_failures(path, "walking")
    return failures


def main(player, bundle, work, *names):
    window = "--window" in names
    names = [n for n in names if n != "--window"]
    os.makedirs(work, exist_ok=True)
    chosen = [m for m in MAPS if not names or m[0] in names]
    with concurrent.futures.ThreadPoolExecutor(len(chosen)) as pool:
        walked = [pool.submit(walk_map, player, bundle, work, name, button, level, window) for name, button, level in chosen]
    failures = []
    for (name, _, _), outcome in zip(chosen, walked):
        made, measured = outcome.result()
        print("map %s: the drags' ways (pushed, seen on the screen, units walked): %s; corners %s; %s screenshots checked" % (
            name.upper(), measured.get("ways"), [(c, round(x, 2), round(z, 2)) for c, (_, x, z) in measured["corners"]],
            measured.get("shots")))
        failures += ["map %s: %s" % (name.upper(), f) for f in made]
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures[:40]))
        print("logs and screenshots under " + work)
        return 1
    print("ok: the own soldier in the clear on every screenshot of its walks on maps %s" % ", ".join(
        n.upper() for n, _, _ in chosen))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
