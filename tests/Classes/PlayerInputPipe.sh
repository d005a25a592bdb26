#!/bin/bash
# Runs zentro-player headless on the data builder's sample Data folder with its scripted input a
# named pipe that this test writes while the player runs, each write once the player's log shows
# what the last one did: the sample probe's keyboard typed into and closed, a bad line named and
# skipped, then a second writer's lines taken after the first one closed.
#   PlayerInputPipe.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
log="$work/player.log"
pipe="$work/input.fifo"
mkfifo "$pipe"

# No --frames: the player runs until it is told to end.
timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --input "$pipe" >"$log" 2>&1 &
player_pid=$!
# await <line>: waits until the log holds the whole line, as long as the player runs.
await() {
    while ! grep -q -x -F -- "$1" "$log"; do
        if ! kill -0 "$player_pid" 2>/dev/null; then
            fail "the player ended before logging: $1"
            return 1
        fi
        sleep 0.1
    done
}

# The sample probe (content/scripts/WebStreamProbe.cs) opens the on-screen keyboard at its start;
# nothing has been written to the pipe by then.
if await "The sample probe: keyboard open"; then
    # Opened for reading too, which on Linux never waits for the other end, so that a player gone
    # by now cannot hold the test here. A bad line first (no finger is down), then the text cut
    # inside a line across two writes.
    exec 3<>"$pipe"
    printf '+0s touch moved 0 10 10\n+0s text hel' >&3
    printf 'lo\n+0s keyboard done\n' >&3
    await 'The sample probe: keyboard done, text "hello"'
    exec 3>&-
    await "zentro-player: Scripted input \"$pipe\" line 1, field \"finger\": the finger is not down, found \"0\""
    # A second writer after the first one closed: its lines go on from line 4.
    exec 3<>"$pipe"
    printf '+0s app resign\n+0s app active\n' >&3
    exec 3>&-
    await "-> applicationDidBecomeActive()"
fi
kill -TERM "$player_pid" 2>/dev/null
wait "$player_pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
grep -q -x -F -- "-> applicationWillResignActive()" "$log" || fail "no resign line"
grep -q -x -F -- "-> applicationWillTerminate()" "$log" || fail "no terminate line"
[ "$(grep -c -F "Scripted input" "$log")" -eq 1 ] || fail "other scripted input errors than the bad line"
[ "$(grep -c -x -F 'The sample probe: keyboard done, text "hello"' "$log")" -eq 1 ] ||
    fail "the sample probe did not log the typed text once"

if [ "$failures" -ne 0 ]; then
    cat "$log"
    exit 1
fi
echo "the player took the lines written to its pipe while it ran"
