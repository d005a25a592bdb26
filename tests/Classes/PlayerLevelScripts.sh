#!/bin/bash
# Runs zentro-player headless on the level-scripts Data folder (tests/Classes/LevelScripts, built by
# the data builder) and checks the scripts' log (LevelScriptsLog.py).
#   PlayerLevelScripts.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no level-scripts data at $bundle/Data/mainData (build the zentro_level_scripts_data target)"
    exit 1
fi
# The kept script quits once it is through both level changes; the frame limit only bounds a run
# that goes wrong.
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 400 >"$work/player.log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    cat "$work/player.log"
    echo "FAIL: exit code $code, expected 0"
    exit 1
fi
if ! /usr/bin/python3 "$here/LevelScriptsLog.py" "$work/player.log"; then
    cat "$work/player.log"
    exit 1
fi
echo "the kept scripts went through both level changes in order"
