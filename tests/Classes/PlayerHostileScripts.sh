#!/bin/bash
# Runs zentro-player headless on the hostile-scripts Data folder (tests/Classes/HostileScripts, built
# by the data builder): its script hands the engine NaN, infinite and huge colours and rectangles and
# quits after four frames. The run must end normally, with the script's lines and no sanitizer report.
#   PlayerHostileScripts.sh <zentro-player> <bundle folder holding Data> <work folder> [player options]
# The player options choose its device, for example --gles 1.
set -u
player=$1 bundle=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no hostile-scripts data at $bundle/Data/mainData (build the zentro_hostile_scripts_data target)"
    exit 1
fi
# The frame limit only bounds a run that goes wrong.
timeout 240 "$player" --headless --data "$bundle" --home "$work/home" --frames 100 "$@" >"$work/player.log" 2>&1
code=$?
fail() {
    cat "$work/player.log"
    echo "FAIL: $1"
    exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
if [ "$*" = "--gles 1" ]; then
    grep -q -x -F "Creating OpenGLES1.x graphics device" "$work/player.log" || fail "no OpenGL ES 1.1 device line"
fi
for mark in "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:" "==ABORTING"; do
    ! grep -qF "$mark" "$work/player.log" || fail "a sanitizer report ($mark)"
done
for line in "HostileValues: set a NaN material colour, NaN line colours and points and a NaN pixel rectangle; " \
            "HostileValues: drew 4 frames"; do
    grep -qF "$line" "$work/player.log" || fail "no line starting '$line'"
done
echo "the player drew the hostile script's values and quit"
