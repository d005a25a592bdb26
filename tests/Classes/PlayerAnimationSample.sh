#!/bin/bash
# Runs zentro-player headless on the sample Data folder and checks the animation sample of the
# start level (content/levels/Start.json): the skinned character cross-fades idle -> walk -> run
# and queues its one-shot wave (content/scripts/CharacterDirector.cs), the cube's clip drives its
# material colour and its script's glow field (CubePulse.cs), and the box-culled spinner turns once
# a camera sees its clip bounds (SpinReport.cs). Screenshots at two frame counts differ where the
# character stands and match everywhere outside the animated objects and the flare camera's view.
#   PlayerAnimationSample.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 61 \
    --screenshot-every 20 --out "$work/shots" >"$work/player.log" 2>&1
code=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
! grep -q "could not be played\|bind poses doesn't match\|requires a mesh with skinning" "$work/player.log" ||
    fail "$(grep "could not be played\|bind poses doesn't match\|requires a mesh with skinning" "$work/player.log" | head -1)"

/usr/bin/python3 - "$work/player.log" <<'PY' || fail "the animation sample's log lines are missing or out of order"
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
steps = [l for l in lines if l.startswith("The sample character: ")]
assert steps == ["The sample character: 4 states, playing True",
                 "The sample character: cross-fade to Character Walk",
                 "The sample character: cross-fade to Character Run",
                 "The sample character: queued Character Wave True"], steps
# The cube's clip ping-pongs the glow field from 0 up to 1: every frame's value lies in [0, 1]
# and it rises from its start. Headless frames run back to back on real time, so how far it gets
# in 61 frames depends on the machine: a fast one spends well under a second on them.
glows = [float(m.group(1)) for m in (re.fullmatch(r"The sample pulse: frame \d+ glow (\S+)", l) for l in lines) if m]
assert len(glows) >= 50, len(glows)
assert all(0.0 <= g <= 1.0 for g in glows), glows
assert max(glows) > glows[0] + 0.02, (glows[0], max(glows))
assert "The box-culled spinner: turned" in lines
PY

PYTHONPATH="$here" /usr/bin/python3 - "$work/shots/frame-00020.png" "$work/shots/frame-00060.png" <<'PY' ||
import sys
import sample_screen as s
_, _, a = s.read_png(sys.argv[1])
_, _, b = s.read_png(sys.argv[2])
character, cube = s.sample_rects()
# The flare camera's viewport in the bottom-left corner, whose halo moves and whose flares fade
# on real time (sample_overlay_pixels.py checks it).
flares = (0, s.HEIGHT - 60, 159, s.HEIGHT - 1)
background = bytes([51, 102, 153])
def pixel(rows, c, r):
    return rows[r][3 * c:3 * c + 3]
changed_character = changed_cube = drawn = 0
for r in range(s.HEIGHT):
    for c in range(s.WIDTH):
        pa, pb = pixel(a, c, r), pixel(b, c, r)
        if s.inside(character, c, r):
            changed_character += pa != pb
            drawn += pa != background
        elif s.inside(cube, c, r):
            changed_cube += pa != pb
        elif s.inside(flares, c, r):
            pass
        else:
            assert pa == pb, "pixel (%d, %d) outside the animated objects changed: %s -> %s" % (c, r, list(pa), list(pb))
assert drawn > 500, "the character covers only %d pixels" % drawn
assert changed_character > 200, "the character's pose changed only %d pixels" % changed_character
assert changed_cube > 200, "the cube's colour changed only %d pixels" % changed_cube
PY
    fail "the screenshots do not show the character's new pose (or changed elsewhere)"
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log"
    exit 1
fi
echo "the animation sample played"
