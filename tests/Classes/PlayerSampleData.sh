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
# content/levels/Start.json (keys (0, 0, out 2), (0.5, 1, 0, 0), (1, 0, in -2)); each frame its
# height is the curve at Time.time, checked against the cubic Hermite segment of those keys.
/usr/bin/python3 - "$work/player.log" <<'PY' || fail "the sample bobber's log lines are missing or wrong"
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
assert "The sample bobber: 3 keys, ends at 1.0000" in lines
keys = [(0.0, 0.0, 0.0, 2.0), (0.5, 1.0, 0.0, 0.0), (1.0, 0.0, -2.0, 0.0)]
def hermite(t):
    t = min(max(t, 0.0), 1.0)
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
assert float(frames[-1].group(3)) > 0.05, "the bobber never rose"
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
for frame in 00000 00005; do
    shot="$work/shots/frame-$frame.png"
    [ -s "$shot" ] || { fail "no screenshot frame-$frame.png"; continue; }
    # A valid PNG of the surface's size whose pixel data decodes.
    /usr/bin/python3 - "$shot" "$(cd "$(dirname "$0")" && pwd)" <<'PY' || fail "frame-$frame.png is not a 320x480 PNG of the camera's clear"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (320, 480), (width, height)
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * 3
assert len(raw) == height * (1 + stride), "pixel data"
# Undo the PNG row filters (RGB, 3 bytes per pixel).
previous = bytearray(stride)
rows = []
for r in range(height):
    kind = raw[r * (1 + stride)]
    line = bytearray(raw[r * (1 + stride) + 1:(r + 1) * (1 + stride)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b = previous[i]
        c = previous[i - 3] if i >= 3 else 0
        if kind == 1:
            line[i] = (line[i] + a) & 255
        elif kind == 2:
            line[i] = (line[i] + b) & 255
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
# The level's main camera (content/levels/Start.json) clears its full-screen viewport to its solid
# background (0.2, 0.4, 0.6): every pixel is (51, 102, 153), except where the animation sample's
# character and cube are drawn (sample_screen.py, checked by PlayerAnimationSample.sh).
sys.path.insert(0, sys.argv[2])
import sample_screen
drawn = sample_screen.sample_rects()
bad = [(c, r) for r, line in enumerate(rows) for c in range(width)
       if bytes(line[3 * c:3 * c + 3]) != bytes([51, 102, 153]) and not any(sample_screen.inside(d, c, r) for d in drawn)]
assert not bad, "pixel %s is %s" % (bad[0], list(rows[bad[0][1]][3 * bad[0][0]:3 * bad[0][0] + 3]))
PY
done
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log"
    exit 1
fi
echo "the player ran the sample data"
