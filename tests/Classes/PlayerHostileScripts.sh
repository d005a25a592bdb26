#!/bin/bash
# Runs zentro-player headless on the hostile-scripts Data folder (tests/Classes/HostileScripts, built
# by the data builder): its script hands the engine NaN, infinite and huge colours and rectangles and
# quits after four frames. The run must end normally, with the script's lines and no sanitizer report.
#   PlayerHostileScripts.sh <zentro-player> <bundle folder holding Data> <work folder> [player options]
# The player options choose its device, for example --gles 1.
set -u
. "$(dirname "$0")/level_run.sh"
run_level "$1" "$2" "$3" zentro_hostile_scripts_data 100 "${@:4}"
if [ "${*:4}" = "--gles 1" ]; then
    grep -q -x -F "Creating OpenGLES1.x graphics device" "$work/player.log" || fail "no OpenGL ES 1.1 device line"
fi
for line in "HostileValues: set a NaN material colour, NaN line colours and points and a NaN pixel rectangle; " \
            "HostileValues: drew 4 frames"; do
    grep -qF "$line" "$work/player.log" || fail "no line starting '$line'"
done
echo "the player drew the hostile script's values and quit"
