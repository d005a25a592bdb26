#!/usr/bin/env python3
"""Runs zentro-player headless on the sample Data with its sound captured from the null output
(--audio-capture: the clock moves by one frame interval, 1/30 s, per frame, so frames, the scripts'
real time and the capture keep in step on any machine). From frame 60 the sample level's sound board
plays the audio rules' sample objects by resource path; a rule of the board's own, asked after the
level's rules, logs each play they let through. Checks from the log which plays pass the rules and
on which frame, and from the capture (per frame interval, the level of each object's tone) which
sounds play, when and how loud:
  Slots (2): of three clicks asked on one frame, two sound;
  Interrupt (lead 100 ms): a chime asked while one sounds neither cuts nor stretches it;
  Queue (lead 200 ms, grace 20 ms): the step asked while the first sounds waits and starts once
    the first has ended, never over it; the sequence walks on to its third clip;
  Together: the burst's chime copy starts 0.2 s (plus its own 0.1 s delay) after its click copy;
  Fade: the swell rises evenly from 0 to its volume over 0.5 s and holds it;
  LimitCount (1 per 0.5 s): the second bell asked within the hold time is refused.
A capture file that cannot be written is refused at the start.
    sound_board.py <zentro-player> <bundle folder holding Data> <work folder>"""
import math
import os
import re
import shutil
import subprocess
import sys

import numpy as np

player, bundle, work = sys.argv[1:4]
FRAMES = 200
RATE = 44100
INTERVAL = RATE // 30  # output frames mixed per player frame
# A mono clip of amplitude 0.5 from a 2-D source at volume 1, in the left channel (constant power).
FULL = 0.5 * math.cos(math.pi / 4)
HEARD = 0.85 * FULL  # a whole interval of a sound (the clicks' volume varies down to 0.9)
SILENT = 0.02
TONES = {"click0": 1000, "click1": 1200, "click2": 1400, "chime": 1600, "step0": 2200, "step1": 2400,
         "step2": 2600, "bell": 3000, "swell": 800}
CLICKS = ["click0", "click1", "click2"]

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
capture = os.path.join(work, "capture.raw")
if not os.path.isfile(os.path.join(bundle, "Data", "mainData")):
    print(f"FAIL: no sample data at {bundle}/Data/mainData (build the zentro_data target)")
    sys.exit(1)
run = subprocess.run([player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"), "--frames",
                      str(FRAMES), "--audio-capture", capture], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                     timeout=300)
log = run.stdout.decode("utf-8", "replace")
with open(os.path.join(work, "player.log"), "w") as out:
    out.write(log)
lines = log.splitlines()
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


check(run.returncode == 0, f"exit code {run.returncode}")
check(os.path.isdir(os.path.join(work, "home", "Documents")), "the player made no Documents folder")
for bad in ("Exception", "no audio mgr"):
    check(bad not in log, f"the log reports '{bad}'")

# --- the log: what was asked, and what the level's rules let through ---
asked = [line for line in lines if line.startswith("SoundBoard: ") and " asked at frame " in line]
expected_asked = [("ui/clicks", 60, 1), ("ui/clicks", 60, 1), ("ui/clicks", 60, 1), ("ui/chime", 75, 2),
                  ("ui/chime", 80, 2), ("sfx/steps", 90, 3), ("sfx/steps", 91, 3), ("fx/burst", 110, 4),
                  ("music/swell", 125, 5), ("ui/limited", 150, 6), ("ui/limited", 160, 6)]
check(asked == [f"SoundBoard: {p} asked at frame {f}, {n} audio objects" for p, f, n in expected_asked],
      f"the board's plays: {asked}")
check("ui/none missing" in lines and "SoundBoard: ui/none missing, 6 audio objects" in lines,
      "the missing path is not reported")
passes = {}
for line in lines:
    found = re.fullmatch(r"SoundBoard: (\S+) passes the rules at frame (\d+)", line)
    if found:
        passes.setdefault(found.group(1), []).append(int(found.group(2)))
check(passes.get("clicks") == [60, 60], f"Slots: two of the three clicks pass, on frame 60: {passes.get('clicks')}")
chime = passes.get("chime", [])
check(len(chime) == 1 and 78 <= chime[0] <= 79,
      f"Interrupt: one chime passes, after its 0.1 s delay from frame 75: {chime}")
steps = passes.get("steps", [])
check(len(steps) == 2 and steps[0] == 90 and 93 <= steps[1] <= 94,
      f"Queue: the first step on frame 90, the waiting one once the first has ended (0.1 s): {steps}")
together = passes.get("clicks(Clone)", []) + passes.get("chime(Clone)", [])
check(len(together) == 2 and together[0] == 111 and 120 <= together[1] <= 122,
      f"Together: the click copy on the run's first frame, the chime copy 0.2 s + 0.1 s later: {together}")
check(passes.get("swell") == [125], f"the swell passes on frame 125: {passes.get('swell')}")
check(passes.get("limited") == [150], f"LimitCount: only the first bell is played: {passes.get('limited')}")

# --- the capture: the level of each tone in each frame's interval ---
mix = np.fromfile(capture, dtype=np.float32) if os.path.exists(capture) else np.zeros(0, np.float32)
check(mix.size == FRAMES * INTERVAL * 2, f"the capture holds {mix.size // 2} frames, not {FRAMES} x {INTERVAL}")
if mix.size == FRAMES * INTERVAL * 2:
    left = mix.reshape(-1, 2)[:, 0].reshape(FRAMES, INTERVAL)
    window = np.hanning(INTERVAL)
    size = 16384  # zero padding: the peak of a tone between bins loses under 1 %
    spectra = np.abs(np.fft.rfft(left * window, size, axis=1)) * 2 / window.sum()
    freqs = np.fft.rfftfreq(size, 1 / RATE)
    # The clicks' pitch varies by up to 5 %: a click's tone is the peak within 6 % of it. The other
    # objects keep their pitch, so theirs is the peak within 2 %: a band as wide as the clicks' took
    # in the edge of the highest click's spectrum when its pitch came out near 5 % up (the chime's
    # band then heard a click on the run's first frame).
    def band(name, tone):
        spread = 0.06 if name in CLICKS else 0.02
        return spectra[:, (freqs > tone * (1 - spread)) & (freqs < tone * (1 + spread))].max(axis=1)

    level = {name: band(name, tone) for name, tone in TONES.items()}

    def at(name, frame):
        return level[name][frame - 1]

    def sounds(name, first, count):
        return all(HEARD <= at(name, f) <= FULL * 1.01 for f in range(first, first + count))

    def quiet(name, first, last):
        return all(at(name, f) < SILENT for f in range(first, last + 1))

    heard = [c for c in CLICKS if at(c, 60) >= HEARD]
    check(all(quiet(c, 50, 59) for c in CLICKS), "clicks sound before frame 60")
    check(len(heard) == 2 and all(sounds(c, 60, 2) for c in heard) and
          all(at(c, 60) < SILENT for c in CLICKS if c not in heard),
          f"Slots: two click tones from frame 60, not three: {[round(at(c, 60), 3) for c in CLICKS]}")
    if len(chime) == 1:
        # 0.3 s is nine intervals: the chime sounds once, unbroken and not stretched. Quiet up to the
        # burst on frame 110: the end of its click copy sounds across the bands (how loud in the
        # chime's depends on the click's random pitch and volume), and the Together check below
        # takes the chime's band up from after it.
        check(quiet("chime", 70, chime[0] - 1) and sounds("chime", chime[0], 9) and quiet("chime", chime[0] + 9, 109),
              f"Interrupt: the chime sounds frames {chime[0]} to {chime[0] + 8} only: "
              f"{[round(at('chime', f), 3) for f in range(chime[0] - 1, chime[0] + 11)]}")
    if len(steps) == 2:
        check(sounds("step0", 90, 2) and quiet("step0", steps[1], 109),
              "Queue: the first step sounds from frame 90 and has ended when the waiting one starts")
        check(quiet("step2", 90, steps[1] - 1) and sounds("step2", steps[1], 2) and quiet("step1", 96, 109),
              f"Queue: the waiting step (the sequence's third clip) starts on frame {steps[1]}")
    if len(together) == 2:
        check(any(sounds(c, together[0], 2) for c in CLICKS), f"Together: a click on frame {together[0]}")
        # After the click copy's two frames and the one its end sounds across the bands in.
        check(quiet("chime", together[0] + 3, together[1] - 1) and sounds("chime", together[1], 9),
              f"Together: the chime copy from frame {together[1]}")
    # Fade: 0.5 s is 15 frames; the volume rises by a fifteenth of 0.8 each frame, then holds.
    swell = [at("swell", 125 + k) for k in range(0, 17)]
    check(quiet("swell", 115, 125) and all(abs(swell[k] - 0.8 * FULL * k / 15) < 0.005 for k in range(1, 15)),
          f"Fade: the swell rises evenly over 0.5 s: {[round(v, 4) for v in swell]}")
    check(all(abs(at("swell", f) - 0.8 * FULL) < 0.003 for f in range(141, FRAMES + 1)),
          "Fade: the swell holds 0.8 of the clip's level once faded in")
    check(quiet("bell", 100, 149) and sounds("bell", 150, 6) and quiet("bell", 156, FRAMES),
          "LimitCount: one bell, frames 150 to 155, and none for the request on frame 160")

# A capture file that cannot be written ends the start with its name.
unwritable = os.path.join(work, "no such folder", "capture.raw")
refused = subprocess.run([player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"), "--frames", "1",
                          "--audio-capture", unwritable], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
check(refused.returncode == 1 and f"zentro-player: cannot write the file '{unwritable}'" in refused.stdout.decode(),
      f"an unwritable capture: exit code {refused.returncode}")

for failure in failures:
    print("FAIL:", failure)
if failures:
    print("log:", os.path.join(work, "player.log"))
    sys.exit(1)
print("PASS: the sample audio objects play through PlayByPath under the level's rules")
