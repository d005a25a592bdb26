#!/usr/bin/python3
"""Plays the match harness headless (tests/game/match: ModeSceneA, B and C in turn, the driver's
timetable on each) and checks the state trace in the log and the screenshots the driver takes.

    PlayerMatch.py <zentro-player> <bundle folder holding Data> <work folder> [frame seconds]

With frame seconds, the driver makes every frame last at least that long (MATCH_FRAME_SECONDS), as
a slow device's would: the same trace and the same hits are expected.
"""

import os
import re
import shutil
import subprocess
import sys

from PIL import Image

PLAYER, BUNDLE, WORK = sys.argv[1:4]
FRAME_SECONDS = sys.argv[4] if len(sys.argv) > 4 else None
TRACE = re.compile(r"^trace: (?:(\d+\.\d+) )?(.*)$")

# Each level's trace in order: a line starting with a match of each pattern (then a space or the
# line's end) must follow the one before.
EXPECTED = {
    0: [r"spawn Marshal mode 0 scene ModeSceneA at \(5\.04, 0\.50, 23\.52\) weapon GunBehaviour\d+",
        r"soldier complete", r"primary IdleState", r"secondary AimState rounds \d+",
        r"write move \(1\.00, 0\.00, 0\.00\)", r"primary code 3", r"primary MoveState",
        r"write move \(-1\.00, 0\.00, 0\.00\)", r"primary code 2",
        r"write move \(1\.00, 0\.00, 1\.00\)", r"primary code 4",
        r"write move \(-1\.00, 0\.00, -1\.00\)", r"primary code 5",
        r"write move \(0\.00, 0\.00, 0\.00\)", r"write primary 1", r"primary code 1", r"primary IdleState",
        r"write secondary 1", r"secondary FireState", r"hit Soldier_Dummy damage \d+ attacker 0",
        r"write secondary 2", r"secondary ReloadState", r"secondary AimState",
        r"write secondary 4", r"secondary ThrowState", r"secondary AimState", r"end mode 0"],
    1: [r"spawn Marshal mode 1 scene ModeSceneB at \(-20\.51, -1\.20, 6\.94\)", r"primary code 3",
        r"primary MoveState", r"primary IdleState", r"secondary FireState", r"end mode 1"],
    2: [r"spawn Marshal mode 2 scene ModeSceneC at \(-36\.31, 0\.50, 4\.83\)", r"primary code 3",
        r"primary MoveState", r"primary IdleState", r"secondary FireState", r"end mode 2"],
}


def levels_of(log):
    levels, current = {}, None
    for line in log.splitlines():
        match = TRACE.match(line)
        if not match:
            continue
        text = match.group(2)
        spawned = re.match(r"spawn \w+ mode (\d)", text)
        if spawned:
            current = int(spawned.group(1))
        if current is not None:
            levels.setdefault(current, []).append(text)
    return levels


def check_trace(levels, failures):
    for level, patterns in EXPECTED.items():
        lines = levels.get(level, [])
        at = 0
        for pattern in patterns:
            while at < len(lines) and not re.match(pattern + "( |$)", lines[at]):
                at += 1
            if at == len(lines):
                failures.append(f"level {level}: no '{pattern}' in order in its trace:\n  " + "\n  ".join(lines))
                break
            at += 1
    # A zero move vector writes no code: nothing but the release follows it.
    first = levels.get(0, [])
    if "write move (0.00, 0.00, 0.00)" in first:
        after = first[first.index("write move (0.00, 0.00, 0.00)") + 1]
        if after != "write primary 1":
            failures.append(f"level 0: the zero move vector was followed by '{after}'")


def count(image, box, test):
    left, top, right, bottom = box
    pixels = image.load()
    return sum(1 for y in range(top, bottom) for x in range(left, right) if test(*pixels[x, y]))


def soldier_cloth(r, g, b):   # the soldiers' cloth, lit: red well above green and blue
    return r > 80 and r > 2 * g and r > 2 * b


def glow(r, g, b):            # shots, flashes and markers
    return r > 150 and g > 110 and b < 90


def blast(r, g, b):           # the grenade's explosion: orange
    return r > 150 and 40 < g < 150 and b < 60 and r - g > 70


def check_shots(documents, failures):
    def shot(name):
        path = os.path.join(documents, name)
        if not os.path.exists(path):
            failures.append(f"no screenshot {name}")
            return None
        image = Image.open(path).convert("RGB")
        if len(set(image.getdata())) < 3:
            failures.append(f"{name} is blank")
            return None
        return image

    for name in ["match-0-35.png", "match-0-69.png", "match-1-17.png", "match-2-17.png"]:
        image = shot(name)
        if image is None:
            continue
        width, height = image.size
        # The camera follows the soldier: its cloth near the middle of the screen.
        centre = (width // 4, height // 4, 3 * width // 4, 3 * height // 4)
        cloth = count(image, centre, soldier_cloth)
        if cloth < 150:
            failures.append(f"{name}: {cloth} pixels of soldier cloth in the middle, expected at least 150")
        if name == "match-0-35.png":
            # While firing: shots or flashes ahead of the soldier (above it on the screen).
            ahead = count(image, (0, 0, width, height * 2 // 5), glow)
            if ahead < 4:
                failures.append(f"{name}: {ahead} glowing pixels of shots ahead of the soldier, expected at least 4")
        if name == "match-0-69.png":
            orange = count(image, (0, 0, width, height), blast)
            if orange < 200:
                failures.append(f"{name}: {orange} pixels of the grenade's blast, expected at least 200")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    home = os.path.join(WORK, "home")
    if not os.path.exists(os.path.join(BUNDLE, "Data", "mainData")):
        print(f"FAIL: no match harness data at {BUNDLE}/Data (build zentro_match_harness_data)")
        return 1
    # The last level quits; the frame limit only bounds a run that goes wrong.
    environment = dict(os.environ)
    if FRAME_SECONDS is not None:
        environment["MATCH_FRAME_SECONDS"] = FRAME_SECONDS
    run = subprocess.run([PLAYER, "--headless", "--data", BUNDLE, "--home", home, "--frames", "3000"],
                         capture_output=True, text=True, timeout=240, env=environment)
    log = run.stdout + run.stderr
    with open(os.path.join(WORK, "player.log"), "w") as stream:
        stream.write(log)
    failures = []
    if run.returncode != 0:
        failures.append(f"exit code {run.returncode}")
    for line in log.splitlines():
        if "Exception" in line:
            failures.append("the log holds an exception: " + line)
    check_trace(levels_of(log), failures)
    check_shots(os.path.join(home, "Documents"), failures)
    if failures:
        print("\n".join("FAIL: " + failure for failure in failures))
        print(f"(the log and screenshots are in {WORK})")
        return 1
    print("the harness played the three mode scenes: spawn, moves, fire, reload and throw in order, on screen")
    return 0


sys.exit(main())
