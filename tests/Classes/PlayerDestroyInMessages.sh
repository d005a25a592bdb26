#!/bin/bash
# Runs zentro-player headless on the destroy-in-messages Data folder (tests/Classes/DestroyInMessages,
# built by the data builder): its scripts destroy their own component, game object or hierarchy with
# DestroyImmediate inside every kind of engine call (Awake, OnEnable, Start, the updates, a coroutine
# step, messages sent by name, OnGUI, OnRenderImage, an animation event). The run must end normally
# once every one has, with none left alive, nothing heard after its destroyer went, and no sanitizer
# report.
#   PlayerDestroyInMessages.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no destroy-in-messages data at $bundle/Data/mainData (build the zentro_destroy_in_messages_data target)"
    exit 1
fi
# The frame limit only bounds a run that goes wrong (the level quits by itself).
timeout 240 "$player" --headless --data "$bundle" --home "$work/home" --frames 2000 >"$work/player.log" 2>&1
code=$?
fail() {
    cat "$work/player.log"
    echo "FAIL: $1"
    exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
for mark in "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:" "==ABORTING"; do
    ! grep -qF "$mark" "$work/player.log" || fail "a sanitizer report ($mark)"
done
grep -qF "DestroyInMessages: 28 of 28 scripts destroyed themselves, 0 left alive" "$work/player.log" ||
    fail "not every script destroyed itself, or one is still alive"
for message in "Awake" "OnEnable" "Start" "Update" "LateUpdate" "FixedUpdate" "a coroutine step" "Update then throw" \
               "Hit" "OnGUI" "the animation event Beat"; do
    for what in "component" "game object"; do
        grep -qF "DestroyInMessages: $message destroyed its $what (" "$work/player.log" ||
            fail "no script destroyed its $what in $message"
    done
done
grep -qF "DestroyInMessages: Hit destroyed its root game object (" "$work/player.log" ||
    fail "the broadcast child did not destroy its root"
grep -qF "DestroyInMessages: OnRenderImage destroyed its component (" "$work/player.log" ||
    fail "no script destroyed its component in OnRenderImage"
# A listener beside a destroyer hears nothing once its game object is gone; nothing runs after its
# script was destroyed; the exception thrown after the destruction is logged.
for line in "ran after" "went on after" "a destroyed receiver's coroutine ran" "SendMessage 1 heard Hit" \
            "BroadcastMessage child 1 heard Hit" "SendMessageUpwards grandparent 1 heard Hit" "Beat game object heard"; do
    ! grep -qF "$line" "$work/player.log" || fail "a line with '$line'"
done
for line in "SendMessage 0 heard Hit" "BroadcastMessage child 0 heard Hit" "SendMessageUpwards child 0 heard Hit" \
            "thrown after the script destroyed itself"; do
    grep -qF "$line" "$work/player.log" || fail "no line with '$line'"
done
echo "every script destroyed itself inside its engine call and the player went on"
