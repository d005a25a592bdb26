#!/bin/bash
# Runs zentro-player headless on the data builder's sample Data folder for a bounded number of
# frames and checks the start-up lines, the exit code and the screenshots.
#   PlayerSampleData.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 10 \
    --screenshot-every 5 --out "$work/shots" >"$work/player.log" 2>&1
code=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
grep -q -x -F "Initialize engine version: 3.5.6f4" "$work/player.log" || fail "no engine version line"
grep -q -x -F -- "-> applicationWillTerminate()" "$work/player.log" || fail "no terminate line"
for frame in 00000 00005; do
    shot="$work/shots/frame-$frame.png"
    [ -s "$shot" ] || { fail "no screenshot frame-$frame.png"; continue; }
    # A valid PNG of the surface's size whose pixel data decodes.
    /usr/bin/python3 - "$shot" <<'PY' || fail "frame-$frame.png is not a valid 320x480 PNG"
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
assert len(zlib.decompress(idat)) == height * (1 + width * 3), "pixel data"
PY
done
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log"
    exit 1
fi
echo "the player ran the sample data"
