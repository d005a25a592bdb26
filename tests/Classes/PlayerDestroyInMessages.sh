#!/bin/bash
# Runs zentro-player headless on the destroy-in-messages Data folder (tests/Classes/DestroyInMessages,
# built by the data builder): its scripts destroy their own component, game object or hierarchy with
# DestroyImmediate inside every kind of engine call (Awake, OnEnable, Start, the updates, a coroutine
# step, messages sent by name, OnGUI, OnRenderImage, an animation event). The run must end normally
# once every one has, with none left alive, nothing heard after its destroyer went, and no sanitizer
# report.
#   PlayerDestroyInMessages.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
. "$(dirname "$0")/level_run.sh"
run_level "$1" "$2" "$3" zentro_destroy_in_messages_data 2000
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
