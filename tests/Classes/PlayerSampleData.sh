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
    [ -s "$work/shots/frame-$frame.png" ] || fail "no screenshot frame-$frame.png"
done
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log"
    exit 1
fi
echo "the player ran the sample data"
