#!/bin/bash
# Runs zentro-player headless on the sample Data folder long enough for the sample level's physics
# stage (its bodies authored in content/levels/Start.json; content/scripts/PhysicsStage.cs,
# CollisionLogger.cs, RayPusher.cs, CollisionSound.cs) to drop its stack through a trigger, come to
# rest and be pushed by the ray pusher, with a script-made clip played on the landing, and its
# character course (content/scripts/CharacterCourse.cs, JointBreakLogger.cs) to walk a unit once
# round a square over a step and a mesh ramp, break a hinge, swing a door and lift a body, and
# checks what the scripts logged.
#   PlayerPhysicsSample.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
# The ray pusher casts first at 3.5 s of game time and twice in all; 300 frames of the headless
# player take longer (a busy machine's frames longer still, which the scene's casts do not follow).
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 300 >"$work/player.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code, expected 0"; exit 1; }
/usr/bin/python3 - "$work/player.log" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
failures = []
def check(condition, what):
    if not condition:
        failures.append(what)

check("The physics stage: a ground and 3 bodies in the level, gravity (0.000, -9.810, 0.000)" in lines,
      "no line finding the level's bodies with the authored gravity")
def index(line):
    return lines.index(line) if line in lines else -1
# The lowest box lands on the ground: both sides hear Enter, then Stay, in that order; each side's
# first contact normal points away from the other side.
body_enter = index("Stack 0: OnCollisionEnter Physics Ground, 4 contacts, first normal (0.000, 1.000, 0.000)")
ground_enter = index("Physics Ground: OnCollisionEnter Stack 0, 4 contacts, first normal (0.000, -1.000, 0.000)")
body_stay = index("Stack 0: OnCollisionStay Physics Ground, 4 contacts, first normal (0.000, 1.000, 0.000)")
check(body_enter >= 0 and ground_enter >= 0 and body_stay >= 0, "missing Enter or Stay lines of the lowest box")
check(0 <= body_enter < ground_enter < body_stay, "Enter does not come first on both sides before Stay")
check(sum(1 for l in lines if l.startswith("Stack 0: OnCollisionEnter Physics Ground")) == 1, "more than one Enter")
check(any(l.startswith("Stack 2: OnCollisionEnter Stack 1") for l in lines), "the sphere on top never landed")
# The sphere falls through the trigger box before it lands: both sides hear Enter, then Exit, once.
trigger_lines = [l for l in lines if "OnTrigger" in l]
check(trigger_lines == ["Physics Trigger: OnTriggerEnter Stack 2", "Stack 2: OnTriggerEnter Physics Trigger",
                        "Physics Trigger: OnTriggerExit Stack 2", "Stack 2: OnTriggerExit Physics Trigger"],
      f"trigger lines {trigger_lines}")
sphere_landed = next((i for i, l in enumerate(lines) if l.startswith("Stack 2: OnCollisionEnter Stack 1")), -1)
check(index("Stack 2: OnTriggerExit Physics Trigger") < sphere_landed, "the sphere left the trigger after it landed")
# The collision sound: its clip is filled from the script's reader in pieces no larger than the
# reader array (6000 samples: 4096 and the rest), holds what the reader wrote, and is played once
# when the lowest box lands on the ground.
made = [l for l in lines if l.startswith("The collision sound: made ")]
m = re.fullmatch(r"The collision sound: made Knock, 6000 samples at 44100 Hz from 2 reader calls of at most "
                 r"4096 samples, peak (\d\.\d+) as written (\d\.\d+)", made[0]) if made else None
check(m is not None and m.group(1) == m.group(2) and float(m.group(1)) > 0.5, f"clip line {made[:1]}")
played = [i for i, l in enumerate(lines) if l.startswith("The collision sound: played ")]
check(len(played) == 1 and lines[played[0]] == "The collision sound: played Knock for Stack 0", f"played lines {played}")
check(bool(played) and played[0] > ground_enter, "the clip played before the ground heard the landing")
# The stack rests: the reports at 2 s and 3 s give the same positions.
reports = {}
for l in lines:
    m = re.fullmatch(r"The physics stage: (Stack \d) at \((-?\d+\.\d+), (-?\d+\.\d+), (-?\d+\.\d+)\)", l)
    if m:
        reports.setdefault(m.group(1), []).append(tuple(float(m.group(i)) for i in (2, 3, 4)))
check(sorted(reports) == ["Stack 0", "Stack 1", "Stack 2"], f"stack reports {sorted(reports)}")
for name, positions in sorted(reports.items()):
    check(len(positions) >= 4, f"{name}: only {len(positions)} reports")
    if len(positions) >= 3:
        resting = positions[1:3]
        check(all(abs(a - b) < 0.005 for a, b in zip(*resting)), f"{name} moved while resting: {resting}")
        expected_y = {"Stack 0": 0.5, "Stack 1": 1.5, "Stack 2": 2.5}[name]
        check(abs(resting[1][1] - expected_y) < 0.02, f"{name} rests at {resting[1]}")
# The ray pusher hits the lowest box from 5.5 units away and pushes it along +z.
hits = [l for l in lines if l.startswith("The ray pusher: hit ")]
check(bool(hits) and re.fullmatch(r"The ray pusher: hit Stack 0 at distance 5\.(49\d|50\d)", hits[0]) is not None,
      f"first ray hit {hits[:1]}")
if len(reports.get("Stack 0", [])) >= 5:
    check(reports["Stack 0"][-1][2] > reports["Stack 0"][2][2] + 0.01, "the push did not move the lowest box")
# The character course: a lap of the square (-44, -3) .. (-38, 3) with a character controller.
def vec(text):
    return tuple(float(v) for v in text.strip("()").split(", "))
check("The walker: starts at (-44.000, 1.081, -3.000)" in lines, "the walker did not start where the level puts it")
corners = {}
for i, l in enumerate(lines):
    m = re.fullmatch(r"The walker: corner (\d) at (\(.*\))", l)
    if m:
        corners[int(m.group(1))] = (i, vec(m.group(2)))
expected_corners = {1: (-38, -3), 2: (-38, 3), 3: (-44, 3), 4: (-44, -3)}
check(sorted(corners) == [1, 2, 3, 4], f"corners {sorted(corners)}")
for k, (x, z) in expected_corners.items():
    if k in corners:
        _, p = corners[k]
        check(abs(p[0] - x) < 0.01 and abs(p[2] - z) < 0.01, f"corner {k} at {p}")
check([corners[k][0] for k in sorted(corners)] == sorted(corners[k][0] for k in corners), "corners out of order")
# Every logged position lies on the side being walked.
sides = {1: (2, -3.0), 2: (0, -38.0), 3: (2, 3.0), 4: (0, -44.0)}
walk = []
for i, l in enumerate(lines):
    m = re.fullmatch(r"The walker: at (\(.*\)) flags (\d)", l)
    if m:
        side = 1 + sum(1 for k in corners if corners[k][0] < i)
        walk.append((side, vec(m.group(1))))
check(len(walk) > 40, f"only {len(walk)} walker positions")
for side, p in walk:
    if side in sides:
        axis, value = sides[side]
        check(abs(p[axis] - value) < 0.01, f"side {side}: {p} is off the square")
# Flat ground: the capsule's centre half its height (1) and the skin (0.08) above the ground; on
# the step 0.4 higher.
flat = [p for side, p in walk if side == 1 and p[0] < -42.3]
check(flat and all(abs(p[1] - 1.08) < 0.01 for p in flat), f"before the step {flat[:3]}")
on_step = [p for side, p in walk if side == 1 and -41.5 < p[0] < -40.5]
check(on_step and all(abs(p[1] - 1.48) < 0.01 for p in on_step), f"on the step {on_step}")
jumps = [l for l in lines if l.startswith("The walker: jumps at ")]
check(len(jumps) == 1 and abs(vec(jumps[0].rsplit(" at ", 1)[1])[1] - 1.08) < 0.01, f"jumps {jumps}")
# On the ramp (rising 0.35 per unit of z from z = -3): the lower cap's centre, 0.7 below the
# capsule's (height 2, radius 0.3), a grown radius (0.3 + 0.08) off the plane along its normal.
import math
on_ramp = [p for side, p in walk if side == 2 and -2.3 < p[2] < 2.9]
check(len(on_ramp) >= 5, f"only {len(on_ramp)} positions on the ramp")
for p in on_ramp:
    expected = 0.35 * (p[2] + 3.0) + 0.38 * math.sqrt(1.0 + 0.35 ** 2) + 0.7
    check(abs(p[1] - expected) < 0.01, f"on the ramp at {p}, expected y {expected:.3f}")
for name in ("Course Ground", "Course Step", "Course Ramp"):
    check(any(l.startswith(f"The walker: hit {name} normal ") for l in lines), f"no OnControllerColliderHit from {name}")
# The breakable hinge breaks once under its body's weight (49 N against 20) and its component goes.
breaks = [i for i, l in enumerate(lines) if l.startswith("Breakable Hinge: OnJointBreak with a force of ")]
check("Breakable Hinge: hinge joint present at the start" in lines, "the breakable hinge had no joint at its start")
check(len(breaks) == 1 and float(lines[breaks[0]].rsplit(" ", 1)[1]) > 20, f"break lines {[lines[i] for i in breaks]}")
gone = index("Breakable Hinge: the hinge joint is gone")
check(bool(breaks) and gone > breaks[0], "the broken hinge's component was not destroyed")
# The door, turned by its constant torque against its spring, holds at its 80-degree limit.
door = [l for l in lines if l.startswith("The walker: the door turned ")]
m = re.fullmatch(r"The walker: the door turned (-?\d+\.\d) degrees, hinge present", door[0]) if door else None
check(m is not None and 75.0 <= float(m.group(1)) <= 81.0, f"door line {door[:1]}")
rock = [l for l in lines if l.startswith("The walker: the rock rests at ")]
check(bool(rock) and abs(vec(rock[0].rsplit(" at ", 1)[1])[1] - 1.0) < 0.05, f"rock line {rock[:1]}")
lifted = [l for l in lines if l.startswith("The walker: the lifted body is at ")]
m = re.fullmatch(r"The walker: the lifted body is at (\(.*\)), constant force present", lifted[0]) if lifted else None
check(m is not None and vec(m.group(1))[1] > 5.0, f"lifted body line {lifted[:1]}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PY
