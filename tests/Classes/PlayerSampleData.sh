#!/bin/bash
# Runs zentro-player headless on the data builder's sample Data folder for a bounded number of
# frames and checks the start-up lines, the exit code, the sample script's log and the screenshots.
#   PlayerSampleData.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
# The sample probe (content/scripts/WebStreamProbe.cs) opens the on-screen keyboard at its start;
# the scripted input types into it and presses Done.
printf '3 text hello\n4 keyboard done\n' >"$work/input.txt"
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 10 \
    --screenshot-every 5 --out "$work/shots" --input "$work/input.txt" >"$work/player.log" 2>&1
code=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
grep -q -x -F "Initialize engine version: 3.5.6f4" "$work/player.log" || fail "no engine version line"
grep -q -x -F -- "-> applicationWillTerminate()" "$work/player.log" || fail "no terminate line"
# The frames go through the OpenGL ES 2.0 device on Mesa, whose capabilities are logged.
grep -q -x -F "Creating OpenGLES2.0 graphics device" "$work/player.log" || fail "no OpenGL ES 2.0 device line"
grep -q "^Renderer: llvmpipe" "$work/player.log" || fail "no renderer line of the capabilities"
# The two PVRTC textures of the sample (Bark, Leaf) reach the device, which this GPU cannot
# sample: the texture code's decoder the player installs decodes them; nothing is refused.
[ "$(grep -c -x -F "WARNING: PVRTC texture format is not supported, decompressing texture" "$work/player.log")" -eq 2 ] ||
    fail "the two PVRTC textures were not decoded for the device"
! grep -q "cannot be decoded here\|Format not supported" "$work/player.log" ||
    fail "$(grep "cannot be decoded here\|Format not supported" "$work/player.log" | head -1)"
# Every shader the sample Data carries runs on the device.
! grep -q "^Unsupported: " "$work/player.log" || fail "$(grep "^Unsupported: " "$work/player.log" | head -1)"
# The sample level's mover (content/scripts/Mover.cs, fields authored in content/levels/Start.json:
# speed 0.25, direction (1, 0, -2), starting at (0, 0, 2)) logs its start and every step; the
# position after step k is the start plus k * speed * direction.
/usr/bin/python3 - "$work/player.log" <<'PY' || fail "the sample mover's log lines are missing or wrong"
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
number = r"(-?\d+\.\d{3})"
start = [l for l in lines if l.startswith("The sample mover: starts at ")]
assert start == ["The sample mover: starts at (0.000, 0.000, 2.000)"], start
steps = [re.fullmatch(r"The sample mover: step (\d+) at \(%s, %s, %s\)" % (number, number, number), l)
         for l in lines if l.startswith("The sample mover: step ")]
assert steps and all(steps), "unparsed step lines"
counts = [int(m.group(1)) for m in steps]
assert counts == list(range(1, len(counts) + 1)), counts
assert len(counts) >= 5, f"only {len(counts)} steps in 10 frames"
for m in steps:
    k = int(m.group(1))
    found = tuple(float(m.group(i)) for i in (2, 3, 4))
    expected = (0.25 * k, 0.0, 2.0 - 0.5 * k)
    assert all(abs(a - b) < 1e-3 for a, b in zip(found, expected)), (k, found, expected)
PY
# The sample bobber (content/scripts/Bobber.cs) holds a curve field authored in
# content/levels/Start.json (keys (0, 0, out 2), (0.5, 1, 0, 0), (1, 0, in -2), after its last key
# repeating: post-infinity 1); each frame its height is the curve at Time.time, checked against the
# cubic Hermite segment of those keys (a slow run's frames pass the last key and start it again).
/usr/bin/python3 - "$work/player.log" <<'PY' || fail "the sample bobber's log lines are missing or wrong"
import math, re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
assert "The sample bobber: 3 keys, ends at 1.0000" in lines
keys = [(0.0, 0.0, 0.0, 2.0), (0.5, 1.0, 0.0, 0.0), (1.0, 0.0, -2.0, 0.0)]
def hermite(t):
    t = math.fmod(t, 1.0) if t > 1.0 else max(t, 0.0)
    a, b = (keys[0], keys[1]) if t < 0.5 else (keys[1], keys[2])
    dt = b[0] - a[0]
    s = (t - a[0]) / dt
    return ((2 * s**3 - 3 * s**2 + 1) * a[1] + (s**3 - 2 * s**2 + s) * dt * a[3] +
            (s**3 - s**2) * dt * b[2] + (-2 * s**3 + 3 * s**2) * b[1])
frames = [re.fullmatch(r"The sample bobber: frame (\d+) at time (\S+) height (\S+) y (\S+)", l)
          for l in lines if l.startswith("The sample bobber: frame ")]
assert len(frames) >= 5 and all(frames), frames
for m in frames:
    t, h, y = (float(m.group(i)) for i in (2, 3, 4))
    assert abs(h - hermite(t)) < 2e-4, (t, h, hermite(t))
    assert abs(y - (1.0 + h)) < 2e-4, (y, h)
assert float(frames[-1].group(3)) > 0.0, "the bobber never rose"
PY
# The sample camera orbiter (content/scripts/CameraOrbiter.cs, fields in content/levels/Start.json:
# centre (0, 0.5, -40), radius 4, height 1.5, 90 degrees a second) builds its target's mesh and
# material and its camera's render texture from C#; each frame the camera stands on the circle at
# the frame's time facing the centre, and the target's own material reads back the colour set.
/usr/bin/python3 - "$work/player.log" <<'PY' || fail "the sample camera orbiter's log lines are missing or wrong"
import math, re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
start = "The camera orbiter: target 64x64, field of view 45.0000, material Diffuse (Instance) of shader Diffuse"
assert start in lines, [l for l in lines if l.startswith("The camera orbiter: target")]
number = r"(-?\d+\.\d{4})"
vector = r"\(%s, %s, %s\)" % (number, number, number)
frames = [re.fullmatch(r"The camera orbiter: frame (\d+) at time %s position %s centre in view %s colour %s %s %s"
                       % (number, vector, vector, number, number, number), l)
          for l in lines if l.startswith("The camera orbiter: frame ")]
assert len(frames) >= 5 and all(frames), frames
for m in frames:
    values = [float(v) for v in m.groups()[1:]]
    t, position, view, colour = values[0], values[1:4], values[4:7], values[7:10]
    angle = math.radians(90.0 * t)
    expected = (4 * math.sin(angle), 0.5 + 1.5, -40 - 4 * math.cos(angle))
    assert all(abs(a - b) < 2e-3 for a, b in zip(position, expected)), (t, position, expected)
    assert all(abs(a - b) < 2e-3 for a, b in zip(view, (0.5, 0.5, math.hypot(4, 1.5)))), (t, view)
    expected = (0.5 + 0.5 * math.sin(t), 0.5 + 0.5 * math.cos(t), 0.25)
    assert all(abs(a - b) < 2e-4 for a, b in zip(colour, expected)), (t, colour, expected)
assert float(frames[-1].group(2)) > 0, "the orbiter never moved"
PY
# The level's render trace (content/scripts/RenderTrace.cs) on the second camera and on a cube only
# that camera sees, which moves out of view in the frame its hideAtFrame names: the rendering
# messages reach the scripts in the engine's order.
/usr/bin/python3 - "$work/player.log" "$(dirname "$0")/../../content/levels/Start.json" <<'PY' || fail "the render trace is wrong"
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
level = json.load(open(sys.argv[2], encoding="utf-8"))
target = next(o for o in level["gameObjects"] if o["name"] == "Trace Target")
hide = next(c["fields"]["hideAtFrame"] for c in target["components"] if "script" in c)
trace = [re.fullmatch(r"Render trace (camera|target): frame (\d+) (\w+)", l) for l in lines if l.startswith("Render trace ")]
assert trace and all(trace), "unparsed trace lines"
trace = [(m.group(1), int(m.group(2)), m.group(3)) for m in trace]
# Cameras that render before the trace's camera (the orbiter's) send OnRenderObject first: the
# order is checked from the trace camera's first cull.
trace = trace[[e for _, _, e in trace].index("OnPreCull"):]
events = [e for _, _, e in trace]
first = []
for e in events:
    if e != "hidden" and e not in first:
        first.append(e)
assert first == ["OnPreCull", "OnBecameVisible", "OnWillRenderObject", "OnPreRender", "OnPostRender", "OnRenderObject",
                 "OnBecameInvisible"], first
# Became-visible once, inside the first cull; became-invisible once, at the start of the second frame
# after the last frame the cube passed (it moves away in frame `hide`, so the last pass is hide - 1).
assert events.count("OnBecameVisible") == 1 and events.index("OnBecameVisible") == 1, events[:3]
invisible = [t for t in trace if t[2] == "OnBecameInvisible"]
assert len(invisible) == 1 and invisible[0][0] == "target" and invisible[0][1] == hide + 1, invisible
after = next(t for t in trace[trace.index(invisible[0]) + 1:] if t[2] != "OnRenderObject")
assert after[1] == hide + 1 and after[2] == "OnPreCull", after
# Every cull of the camera while the cube is in view asks it OnWillRenderObject; none after it left.
hidden_at = events.index("hidden")
culls = [i for i, e in enumerate(events) if e == "OnPreCull"]
for i in culls:
    expected = ["OnPreCull", "OnWillRenderObject"] if i < hidden_at else ["OnPreCull", "OnPreRender"]
    got = [e for e in events[i:i + 3] if e != "OnBecameVisible"][:2]
    assert got == expected, (i, events[i:i + 3])
assert "OnWillRenderObject" not in events[hidden_at:]
# OnRenderObject: both scripts once after every camera, the first pair right after OnPostRender.
for i in [i for i, e in enumerate(events) if e == "OnPostRender"]:
    assert [(w, e) for w, _, e in trace[i + 1:i + 3]] == [("camera", "OnRenderObject"), ("target", "OnRenderObject")], trace[i:i + 3]
render_objects = [w for w, _, e in trace if e == "OnRenderObject"]
assert render_objects == ["camera", "target"] * (len(render_objects) // 2), render_objects[:6]
assert len(culls) >= hide + 3, f"only {len(culls)} frames traced"
PY
grep -q -x -F "The sample probe: keyboard open" "$work/player.log" || fail "the sample probe opened no keyboard"
[ "$(grep -c -x -F 'The sample probe: keyboard done, text "hello"' "$work/player.log")" -eq 1 ] ||
    fail "the sample probe did not log the typed text once"
# The sample level's web-stream probe (content/scripts/WebStreamProbe.cs) downloads the two packed
# files of the Data folder through file:// and logs each once its web stream is done.
for file in Sample.zentoweb Sample.zentoraw; do
    size=$(stat -c %s "$bundle/Data/$file" 2>/dev/null || echo missing)
    grep -q -x -F "WebStreamProbe: $file done True, error none, $size bytes" "$work/player.log" ||
        fail "no done line of the web-stream probe for $file ($size bytes)"
done
# The level's lit frame (content/levels/Start.json): pixels of the lit floor, the panel the sun does
# not reach and the quad showing the second camera's render texture, against numpy expectations
# from the scene's data, and the particle effects shown or gone as their driver has it by the
# frame (sample_level_pixels.py).
here=$(cd "$(dirname "$0")" && pwd)
content="$here/../../content"
check_frame() { # <label> <png>
    local shot=$2
    [ -s "$shot" ] || { fail "$1: no screenshot $(basename "$shot")"; return; }
    /usr/bin/python3 - "$shot" <<'PY' || fail "$1: $(basename "$shot") is not a 320x480 PNG"
import sys
from PIL import Image
assert Image.open(sys.argv[1]).size == (320, 480)
PY
    local frame=$((10#$(basename "$shot" .png | tr -dc 0-9)))
    /usr/bin/python3 "$here/sample_level_pixels.py" "$content" "$shot" "$frame" >"$shot.check" 2>&1 ||
        fail "$1: $(basename "$shot"): $(cat "$shot.check")"
    # The features camera in the top-right corner: sky, LOD group, line, trail and GUI texture.
    /usr/bin/python3 "$here/sample_features_pixels.py" "$shot" "$frame" \
        >"$shot.features" 2>&1 || fail "$1: $(basename "$shot"): $(cat "$shot.features")"
    # The screen texts against PIL's rendering of the built-in font, the halos and the lens flares
    # (one in the open, one behind a collider) of the flare camera in the bottom-left corner.
    /usr/bin/python3 "$here/sample_overlay_pixels.py" "$shot" "$frame" \
        >"$shot.overlays" 2>&1 || fail "$1: $(basename "$shot"): $(cat "$shot.overlays")"
}
for frame in 00000 00005; do
    check_frame headless "$work/shots/frame-$frame.png"
done
# The sample resource probe (content/scripts/ResourceProbe.cs) loads the resources of
# content/managers.json by path: a text, a texture, a prefab with its child (by its Transform, the
# path in other letter cases) and the path holding a text and then a texture; a primitive it makes
# takes the built-in cube and material.
grep -q -x -F "The line shaper: 2 points from (-99.0, 3.0, 0.0) to (-95.0, 3.0, 0.0), width 0.6" "$work/player.log" ||
    fail "no line shaper line"
# The particle driver (content/scripts/ParticleDriver.cs, frames in content/levels/Start.json): the
# puff's second shot at its start, the puff and the debris cleared on its third update, the sparks
# stopped on its eighth.
for line in "The particle driver: the puff emitted between 6 and 6" \
    "The particle driver: update 3, the puff and the debris cleared" \
    "The particle driver: update 8, the sparks stopped and cleared"; do
    [ "$(grep -c -x -F "$line" "$work/player.log")" -eq 1 ] || fail "not once in the log: $line"
done
for line in 'The sample resources: greeting "Welcome to the Zentro sample game."' \
    'The sample resources: textures/checker Checker 64x64' \
    'The sample resources: props/crate Crate with 1 child Lid, same transform True' \
    'The sample resources: a primitive cube with mesh Cube.fbx of 24 vertices, material Default-Diffuse.mat' \
    'The sample resources: twin TwinNote (TextAsset), as a texture GradientRGB (Texture2D)'; do
    grep -q -x -F -- "$line" "$work/player.log" || fail "no resource probe line: $line"
done
# The same frames in a window on a virtual X server of our own.
display_file="$work/window-display"
Xvfb -displayfd 3 -screen 0 640x960x24 -nolisten tcp -noreset 3>"$display_file" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for waited in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
display=$(head -1 "$display_file")
if [ -z "$display" ]; then
    fail "window: Xvfb reported no display"
else
    DISPLAY=":$display" SDL_VIDEODRIVER=x11 timeout 300 "$player" --window --data "$bundle" --home "$work/window-home" \
        --frames 6 --screenshot-every 5 --out "$work/window-shots" >"$work/window.log" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "window: exit code $code, expected 0"
    grep -q -x -F "Creating OpenGLES2.0 graphics device" "$work/window.log" || fail "window: no OpenGL ES 2.0 device line"
    check_frame window "$work/window-shots/frame-00005.png"
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log"
    exit 1
fi
echo "the player ran the sample data"
