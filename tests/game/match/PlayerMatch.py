#!/usr/bin/python3
"""Plays the match harness headless (tests/game/match: ModeSceneA, B and C in turn, the driver's
timetable on each) and checks the state trace in the log and the screenshots the driver takes.

    PlayerMatch.py <zentro-player> <bundle folder holding Data> <work folder> [--both-devices | frame seconds]

With --both-devices it plays the harness on the OpenGL ES 1.1 device and on the ES 2.0 one, checks
each run, and compares the two runs' screenshots (colours_agree). With frame seconds, the driver
makes every frame last at least that long (MATCH_FRAME_SECONDS), as a slow device's would: the same
trace and the same hits are expected.
"""

import os
import re
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

PLAYER, BUNDLE, WORK = sys.argv[1:4]
BOTH_DEVICES = sys.argv[4:] == ["--both-devices"]
FRAME_SECONDS = sys.argv[4] if len(sys.argv) > 4 and not BOTH_DEVICES else None
SHOTS = ["match-0-35.png", "match-0-69.png", "match-1-17.png", "match-2-17.png"]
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
    # The barrel the shots leave along stays level and along the facing while the soldier aims,
    # moves and fires (a degree off is 0.4 units at 24 units, within a soldier's height and width).
    for level, lines in sorted(levels.items()):
        aims = [re.match(r"aim over (\d+) frames \((\d+) in the fire clip\) at most ([\d.]+) degrees off level, "
                         r"([\d.]+) off the facing", line) for line in lines]
        aims = [aim for aim in aims if aim]
        if not aims or int(aims[0].group(1)) == 0:
            failures.append(f"level {level}: no aim measured")
        elif float(aims[0].group(3)) > 1.0 or float(aims[0].group(4)) > 1.0:
            failures.append(f"level {level}: {aims[0].group(0)}")
    # The last level's submachine gun plays its fire clip while it fires.
    rifle = [line for line in levels.get(2, []) if line.startswith("aim over")]
    if rifle and " (0 in the fire clip)" in rifle[0]:
        failures.append(f"level 2: the submachine gun's fire clip never played: {rifle[0]}")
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


SOLDIER_CLOTH = 60


def soldier_cloth(r, g, b):   # the soldiers' cloth, lit: red well above green and blue
    return r > 80 and r > 2 * g and r > 2 * b


def glow(r, g, b):            # shots, flashes and markers
    return r > 150 and g > 110 and b < 90


def blast(r, g, b):           # the grenade's explosion: orange
    return r > 150 and 40 < g < 150 and b < 60 and r - g > 70


def check_shots(documents, failures, gameplay=True):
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

    for name in SHOTS:
        image = shot(name)
        if image is None:
            continue
        width, height = image.size
        # The camera follows the soldier: its cloth near the middle of the screen (from the camera
        # 32 units away, about a hundred pixels of it at 480 x 320).
        centre = (width // 4, height // 4, 3 * width // 4, 3 * height // 4)
        cloth = count(image, centre, soldier_cloth)
        if cloth < SOLDIER_CLOTH:
            failures.append(f"{name}: {cloth} pixels of soldier cloth in the middle, expected at least {SOLDIER_CLOTH}")
        if gameplay and name == "match-0-35.png":
            # While firing: shots or flashes ahead of the soldier (above it on the screen).
            ahead = count(image, (0, 0, width, height * 2 // 5), glow)
            if ahead < 4:
                failures.append(f"{name}: {ahead} glowing pixels of shots ahead of the soldier, expected at least 4")
        if gameplay and name == "match-0-69.png":
            # The soldier's own cloth holds a few hundred pixels of the blast's colours; the blast
            # covers thousands.
            orange = count(image, (0, 0, width, height), blast)
            if orange < 2000:
                failures.append(f"{name}: {orange} pixels of the grenade's blast, expected at least 2000")


def colours_agree(es1_documents, es2_documents, failures):
    """The two devices draw the same scene: every colour that covers a surface in one device's
    screenshot (0.1% of the pixels or more) is in the other's within 3 levels per channel. Each
    face of the match's still meshes is lit by the directional light alone, so its colour does not
    depend on where the camera is at the moment of the shot; only how many pixels it covers does.
    What moves by the match's clock, whose moment differs between the runs, is left out: the
    soldiers' cloth (their animated poses), the shots, flashes and markers, and the grenade's blast."""

    def surfaces(path):
        pixels = np.asarray(Image.open(path).convert("RGB")).reshape(-1, 3).astype(int)
        colours, counts = np.unique(pixels, axis=0, return_counts=True)
        still = np.array([not (soldier_cloth(*c) or glow(*c) or blast(*c)) for c in colours])
        return colours, colours[still & (counts >= len(pixels) // 1000)]

    for name in SHOTS:
        paths = [os.path.join(folder, name) for folder in (es1_documents, es2_documents)]
        if not all(os.path.exists(path) for path in paths):
            continue
        (es1_all, es1_surfaces), (es2_all, es2_surfaces) = surfaces(paths[0]), surfaces(paths[1])
        for device, wanted, other in (("ES 1.1", es1_surfaces, es2_all), ("ES 2.0", es2_surfaces, es1_all)):
            for colour in wanted:
                if np.abs(other - colour).max(axis=1).min() > 3:
                    failures.append(f"{name}: the {device} device's surface colour {tuple(colour)} is not in the "
                                    "other device's screenshot")


def play(gles, work, failures):
    """Plays the harness in work on the given device (None: the player's choice) and checks it;
    returns the folder of its screenshots. On a chosen device only what the device decides is
    checked: the run, the shaders and the soldier on screen. The trace and the shots' and blast's
    timing are the gameplay's, which the default run checks; its moves follow each run's real frame
    times, so two runs' soldiers stand apart."""
    os.makedirs(work)
    home = os.path.join(work, "home")
    # The last level quits; the frame limit only bounds a run that goes wrong.
    command = [PLAYER, "--headless", "--data", BUNDLE, "--home", home, "--frames", "3000"]
    if gles is not None:
        command += ["--gles", str(gles)]
    environment = dict(os.environ)
    if FRAME_SECONDS is not None:
        environment["MATCH_FRAME_SECONDS"] = FRAME_SECONDS
    run = subprocess.run(command, capture_output=True, text=True, timeout=240, env=environment)
    log = run.stdout + run.stderr
    with open(os.path.join(work, "player.log"), "w") as stream:
        stream.write(log)
    device = "" if gles is None else f"--gles {gles}: "
    found = []
    if run.returncode != 0:
        found.append(f"exit code {run.returncode}")
    for line in log.splitlines():
        if "Exception" in line:
            found.append("the log holds an exception: " + line)
        if line.startswith("Unsupported: "):
            found.append("a shader the device cannot draw: " + line)
    if gles is None:
        check_trace(levels_of(log), found)
    check_shots(os.path.join(home, "Documents"), found, gameplay=gles is None)
    failures += [device + failure for failure in found]
    return os.path.join(home, "Documents")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    if not os.path.exists(os.path.join(BUNDLE, "Data", "mainData")):
        print(f"FAIL: no match harness data at {BUNDLE}/Data (build zentro_match_harness_data)")
        return 1
    failures = []
    if BOTH_DEVICES:
        es1 = play(1, os.path.join(WORK, "gles1"), failures)
        es2 = play(2, os.path.join(WORK, "gles2"), failures)
        colours_agree(es1, es2, failures)
    else:
        play(None, os.path.join(WORK, "player"), failures)
    if failures:
        print("\n".join("FAIL: " + failure for failure in failures))
        print(f"(the logs and screenshots are in {WORK})")
        return 1
    devices = " on both devices, in the same colours" if BOTH_DEVICES else ""
    print(f"the harness played the three mode scenes: spawn, moves, fire, reload and throw in order, on screen{devices}")
    return 0


sys.exit(main())
