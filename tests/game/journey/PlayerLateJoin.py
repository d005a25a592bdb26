#!/usr/bin/python3
"""A player who joins a running match draws a soldier who stands still where he stands, played as
players play it: two headless players on the game's Data, each on a fresh home, whose scripted
input is a named pipe, reach a basic match of map A by taps through the title, the main menu's map
button and the level menu. The first walks north from its spawn for TARGET_WALK seconds and then
stands; the second joins only after that. Both write the per-frame sync lines (EMBERLINE_SYNC_TRACE):
the first's own place stays where it stopped from before the second joined to the end, and every
frame of the second's draws the first's soldier within NEAR_ENOUGH of that place, from the frame
its model appears on, which it does within JOIN_LIMIT seconds of the second's match start.
  PlayerLateJoin.py <player> <game bundle> <xxtea reference> <work folder>
"""
import math
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import PlayerGuns as guns  # noqa: E402
from PlayerGuns import choices, duel, screens, tap_lines, where  # noqa: E402

# The walk puts the first soldier far from its spawn (some 35 units north of it).
TARGET_WALK = guns.TARGET_WALK
NEAR_ENOUGH = guns.NEAR_ENOUGH
MATCH_LIMIT = 90
JOIN_LIMIT = 20
# How long the second watches the first stand after its model appeared.
WATCH_SECONDS = 4.0
RUN_LIMIT = 240


def failures_of(target_log, joiner_log, stood):
    """What the logs show against the first standing at STOOD (x, z) all along."""
    failures = []
    own = duel.own_places(choices.log_text(target_log))
    moved = [p for p in own if p[0] >= stood[0] and math.hypot(p[1] - stood[1], p[2] - stood[2]) > 0.01]
    if moved:
        failures.append("the first soldier moved after it stopped, to (%.3f, %.3f)" % moved[0][1:3])
    drawn = duel.drawn_places(choices.log_text(joiner_log))
    if not drawn:
        failures.append("the joining player never drew the first soldier")
    off = [p for p in drawn if math.hypot(p[1] - stood[1], p[2] - stood[2]) > NEAR_ENOUGH]
    if off:
        failures.append("the joining player drew the soldier standing at (%.3f, %.3f) at (%.3f, %.3f) in %d of its %d frames"
                        % (stood[1], stood[2], off[0][1], off[0][2], len(off), len(drawn)))
    return failures


def run(player, bundle, xxtea, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rooms, _, config, environment = choices.servers(work, RUN_LIMIT, end_when_empty=False)
    environment = dict(environment, EMBERLINE_SYNC_TRACE="1")
    failures, made, fingers = [], [], []
    stood = None
    try:
        for label in ("target", "joiner"):
            home = os.path.join(work, "home-" + label)
            lines = tap_lines(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap_lines(
                70, where(screens.MAIN_BUTTONS, "Map A Button")) + tap_lines(100, where(screens.LEVEL_BUTTONS, "Level Button 1"))
            guns.write_home(xxtea, home, label.capitalize(), 0, 0)
            fingers.append(duel.PipeFinger(os.path.join(work, "input-%s.pipe" % label), lines))
            made.append(guns.start_player(player, bundle, work, label, fingers[-1].path, environment))
            if not duel.wait_for([made[-1][1]], [duel.HUD_STARTED], MATCH_LIMIT):
                return ["the %s did not reach its match" % label]
            if label == "target":
                time.sleep(1.0)
                duel.walk(fingers[0], 0, 1, TARGET_WALK)
                time.sleep(1.0)
                own = duel.own_places(choices.log_text(made[0][1]))
                if not own:
                    return ["the first player wrote no sync lines"]
                stood = own[-1]
        if not guns.wait_until(lambda: duel.drawn_places(choices.log_text(made[1][1])), JOIN_LIMIT):
            failures.append("the joining player drew no other soldier")
        time.sleep(WATCH_SECONDS)
        failures += failures_of(made[0][1], made[1][1], stood)
    finally:
        codes = duel.end_run(made, (rooms, config), fingers)
    for who, code in zip(("target", "joiner"), codes):
        if code != 0:
            failures.append("the %s player exited %s" % (who, code))
    return failures


def main(player, bundle, xxtea, work):
    failures = run(player, bundle, xxtea, work)
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs under " + work)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
