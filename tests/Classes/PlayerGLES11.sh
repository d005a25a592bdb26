#!/bin/bash
# Runs zentro-player headless on the sample Data with --gles 1 and with --gles 2 and compares the
# two frames: the OpenGL ES 1.1 device draws the sample level on the vertex-lit path where the ES
# 2.0 device draws it on the forward path.
#   PlayerGLES11.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for version in 1 2; do
    timeout 300 "$player" --headless --data "$bundle" --home "$work/home$version" --frames 6 --gles "$version" \
        --screenshot-every 5 --out "$work/shots$version" >"$work/player$version.log" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "--gles $version: exit code $code, expected 0"
done
log="$work/player1.log"
grep -q -x -F "Creating OpenGLES1.x graphics device" "$log" || fail "no OpenGL ES 1.1 device line"
for refused in "null device" "Blend mode not supported" "Shaders are not supported" "^Unsupported: " \
    "Format not supported" "Unsupported color material mode"; do
    ! grep -q -- "$refused" "$log" || fail "$(grep -- "$refused" "$log" | head -1)"
done
/usr/bin/python3 - "$work/shots1/frame-00005.png" "$work/shots2/frame-00005.png" <<'PY' || fail "the two devices' frames differ"
import sys
import numpy as np
from PIL import Image
es1, es2 = (np.asarray(Image.open(p).convert("RGB")).astype(int) for p in sys.argv[1:3])
assert es1.shape == es2.shape, (es1.shape, es2.shape)
colours = len(np.unique(es1.reshape(-1, 3), axis=0))
assert colours > 200 and es1.std() > 20, f"a blank frame: {colours} colours, deviation {es1.std():.1f}"
errors = []
# Fixed-function passes (flat colours, unlit textures, text, the overlay), the render texture's
# quad and the "Diffuse" surfaces (its forward passes on ES 2.0, its fixed-function sub-shader lit
# by the same lights on ES 1.1): the same colour on both devices, within a few LSB.
same = {"yellow pillar": (95, 200), "blue cylinder": (280, 190), "green sphere": (208, 45),
        "orange panel": (120, 60), "lit brick panel": (250, 140), "floor near": (100, 300),
        "floor right": (300, 250), "floor low": (200, 380), "back panel": (60, 60)}
# The pulse cube's red follows its clip at each run's own real frame times (the two runs differ
# under load), so only its green and blue are compared.
x, y = 230, 235
if np.abs(es1[y, x, 1:] - es2[y, x, 1:]).max() > 6:
    errors.append(f"pulse cube shadowed side at ({x}, {y}): ES 1.1 {es1[y, x]}, ES 2.0 {es2[y, x]} (green, blue)")
for name, (x, y) in same.items():
    if np.abs(es1[y, x] - es2[y, x]).max() > 6:
        errors.append(f"{name} at ({x}, {y}): ES 1.1 {es1[y, x]}, ES 2.0 {es2[y, x]}")
assert not errors, "; ".join(errors)
PY
[ "$failures" -eq 0 ] && echo "PASS" || exit 1
