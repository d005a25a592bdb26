#!/bin/bash
# Runs zentro-player headless on the destroy-while-in-use Data folder (tests/Classes/DestroyWhileInUse,
# built by the data builder), mixing its sound on the mixer's own thread each frame (--audio-capture):
# its scripts destroy cameras in their own culling and rendering messages, renderers and materials
# in the culling callbacks, OnPreRender and an opaque image filter, animation states and clips in
# their events, and audio sources and clips while they play, one of them from OnAudioFilterRead,
# and a script filter sets the pitch, volume and loop of a source and looks it up while the main
# thread destroys its clips. The run must end normally once every case ran, with everything
# destroyed gone, every frame drawn and no sanitizer report.
# With "mixer-thread" and a count, the level runs that many times on the SDL output (its disk
# driver), whose thread mixes in real time beside the main thread's frames: the script filter's
# calls then meet the clips' destruction at any moment.
# With "stuck-filter", a script filter of the level never returns (ZENTRO_TEST_STUCK_FILTER) while
# the mixer's thread holds what the main thread needs: a termination signal must still end the
# player, with a line and exit code 1, once the quit sequence's 20 seconds are over.
#   PlayerDestroyWhileInUse.sh <zentro-player> <bundle folder holding Data> <work folder> [mixer-thread <runs> | stuck-filter]
set -u
. "$(dirname "$0")/level_run.sh"
if [ "${4:-}" = stuck-filter ]; then
    work=$3
    rm -rf "$work" && mkdir -p "$work"
    ZENTRO_TEST_STUCK_FILTER=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$1" --headless --audio sdl \
        --data "$2" --home "$work/home" --frames 1000000 >"$work/player.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        grep -qF "a script filter never returns" "$work/player.log" && break
        sleep 0.1
    done
    grep -qF "a script filter never returns" "$work/player.log" || { kill -KILL $pid; fail "the stuck filter never ran"; }
    sleep 1
    start=$(date +%s)
    kill -TERM $pid
    # The quit sequence's 20 seconds and some for a loaded machine.
    for _ in $(seq 1 400); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then
        kill -KILL $pid
        wait $pid
        fail "still running $(( $(date +%s) - start )) s after the termination signal"
    fi
    wait $pid
    code=$?
    [ "$code" -eq 1 ] || fail "exit code $code after the termination signal, expected 1"
    grep -qF "The player did not end after the termination request: ending it now" "$work/player.log" ||
        fail "no line saying why the player ended"
    echo "the player with a stuck mixer ended $(( $(date +%s) - start )) s after the termination signal, exit code 1"
    exit 0
fi
if [ "${4:-}" = mixer-thread ]; then
    for run in $(seq 1 "$5"); do
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null run_level "$1" "$2" "$3" zentro_destroy_while_in_use_data 2000 \
            --audio sdl
        grep -qE "DestroyWhileInUse: 29 of 29 cases ran, 0 destroyed objects left alive" "$work/player.log" ||
            fail "run $run: not every case ran, or something destroyed is still alive"
    done
    echo "$5 runs with the mixer on its own thread ended, every case run"
    exit 0
fi
run_level "$1" "$2" "$3" zentro_destroy_while_in_use_data 2000 --audio-capture "$3/audio.raw"
grep -qE "DestroyWhileInUse: 29 of 29 cases ran, 0 destroyed objects left alive" "$work/player.log" ||
    fail "not every case ran, or something destroyed is still alive"
grep -qE "DestroyWhileInUse: the main camera missed 0 of [1-9][0-9]* frames" "$work/player.log" ||
    fail "the main camera missed a frame"
grep -qF "DestroyWhileInUse: became invisible: Invisible A 1, Invisible C 1" "$work/player.log" ||
    fail "a renderer beside the one destroyed in OnBecameInvisible was told twice or never"
for message in OnPreCull OnPreRender OnPostRender OnRenderImage; do
    for what in "camera" "camera's game object"; do
        grep -qF "DestroyWhileInUse: $message destroyed its $what (" "$work/player.log" ||
            fail "no camera destroyed its $what in $message"
    done
done
for line in "OnWillRenderObject destroyed the rendering camera's game object" \
            "OnWillRenderObject destroyed its own game object" "OnWillRenderObject destroyed another's game object" \
            "OnBecameVisible destroyed its own game object" "OnBecameVisible destroyed another's game object" \
            "OnBecameVisible destroyed its own renderer" "OnBecameInvisible destroyed another's game object" \
            "OnPreRender destroyed a visible game object" "OnPreRender destroyed a visible renderer (" \
            "OnPreRender destroyed a visible renderer's material" "OnWillRenderObject destroyed its renderer's material" \
            "an opaque image filter destroyed a transparent renderer's game object" \
            "an opaque image filter destroyed a transparent renderer's material" \
            "the animation event replaced its own state" "the animation event Beat added 40 events to its clip" \
            "the animation event destroyed its clip" "Growing Clip heard Beat with its event" \
            "a state refused speed NaN and time +inf: speed 1, time 0" \
            "Animation state 'Beat': the speed must be a finite number, NaN was ignored" \
            "Animation state 'Beat': the time must be a finite number, inf was ignored" \
            "OnAudioFilterRead stopped its source" \
            "OnAudioFilterRead set the pitch of a source whose clips were destroyed meanwhile" \
            "a one-shot's clip was destroyed before another one-shot and a pitch change" \
            "OnWillRenderObject destroyed an audio source playing one-shots"; do
    grep -qF "$line" "$work/player.log" || fail "no line with '$line'"
done
echo "every object destroyed while the engine used it went, and the player drew every frame"
