#!/bin/bash
# Runs zentro-player headless on the GUI destroy level (GUIDestroyLevel/, built by the data builder)
# under its scripted press, drag and release: its GUI scripts destroy themselves, their game objects
# and each other with DestroyImmediate inside OnGUI in every event the player dispatches, and from a
# window's function, and a close button destroys its script. The run must end normally once every one
# is gone, with each control asked for after a self-destruction refused, no destroyed script run
# again, and no sanitizer report.
#   PlayerGUIDestroy.sh <zentro-player> <bundle folder holding Data> <input file> <work folder>
set -u
. "$(dirname "$0")/../../Classes/level_run.sh"
run_level "$1" "$2" "$4" zentro_gui_destroy_level_data 2000 --input "$3"
grep -qF "GUIDestroy: 36 of 36 GUI scripts destroyed, 0 left alive, 20 controls refused after a script destroyed itself" \
    "$work/player.log" || fail "not every GUI script was destroyed, or a control after a self-destruction was not refused"
for event in Layout MouseDown MouseDrag MouseUp Repaint; do
    for what in "component" "game object" "script in front" "script behind" "component from its window"; do
        grep -qF "GUIDestroy: $event destroyed $what ($event " "$work/player.log" ||
            fail "no script destroyed its $what in $event"
    done
done
grep -qF "GUIDestroy: MouseUp destroyed its component by its close button (close button)" "$work/player.log" ||
    fail "the close button did not destroy its script"
for line in "ran after it was destroyed" "a control was made after" "unexpected exception"; do
    ! grep -qF "$line" "$work/player.log" || fail "a line with '$line'"
done
echo "every GUI script destroyed its target inside OnGUI and the player went on"
