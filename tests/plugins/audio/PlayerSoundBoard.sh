#!/bin/bash
# Runs zentro-player headless on the sample Data: from frame 60 the sample level's sound board plays
# the audio rules' sample objects by resource path through its QAudioPlayer. Checks from the log
# that each path loads and instantiates its prefab once (paths ending in one name share it), that
# the immediate plays sound, that a missing path only warns, and that the home's Documents folder
# was made at start.
#   PlayerSoundBoard.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
timeout 300 "$player" --headless --audio null --data "$bundle" --home "$work/home" --frames 160 >"$work/player.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, expected 0 (log: $work/player.log)"
[ -d "$work/home/Documents" ] || fail "the player made no Documents folder in $work/home"

expect() {
    grep -q -x -F "$1" "$work/player.log" || fail "no line '$1' in $work/player.log"
}
expect "SoundBoard: ui/clicks plays, 1 audio objects"
expect "SoundBoard: music/swell plays, 5 audio objects"
expect "SoundBoard: ui/limited plays, 6 audio objects"
expect "ui/none missing"
expect "SoundBoard: ui/none missing, 6 audio objects"
for path in "ui/chime:2" "sfx/steps:3" "fx/burst:4"; do
    grep -q -E "^SoundBoard: ${path%%:*} (plays|not playing yet), ${path##*:} audio objects$" "$work/player.log" ||
        fail "no line for ${path%%:*} with ${path##*:} audio objects"
done
[ "$(grep -c '^SoundBoard: ' "$work/player.log")" -eq 10 ] || fail "not every path was played once"
if grep -q -E "Exception|no audio mgr" "$work/player.log"; then
    grep -E "Exception|no audio mgr" "$work/player.log" | head -5
    fail "the audio rules reported errors"
fi
[ "$failures" -eq 0 ] && echo "PASS: the sample audio objects play through PlayByPath" || exit 1
