#!/bin/bash
# Runs zentro-player on Data folders made for each case and checks its lines and exit codes.
#   PlayerEndToEnd.sh <zentro-player> <data writer> <mscorlib.dll> <work folder>
set -u
player=$1 writer=$2 corlib=$3 work=$4
failures=0
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run <name> <bundle> <expected exit code> <player options...>: output in $work/<name>.log
run() {
    local name=$1 bundle=$2 expected=$3
    shift 3
    timeout 120 "$player" --headless --data "$bundle" --home "$work/home" "$@" >"$work/$name.log" 2>&1
    local code=$?
    [ "$code" -eq "$expected" ] || fail "$name: exit code $code, expected $expected"
}
# expect_lines <name> <line>...: the lines appear in this order, each whole
expect_lines() {
    local name=$1
    shift
    local from=1 line found
    for line in "$@"; do
        found=$(tail -n +"$from" "$work/$name.log" | grep -n -x -F -- "$line" | head -1 | cut -d: -f1)
        if [ -z "$found" ]; then
            fail "$name: missing line '$line' (after line $from)"
            return
        fi
        from=$((from + found))
    done
}
bundle_with_managed() {
    mkdir -p "$work/$1/Data/Managed" && ln -sf "$corlib" "$work/$1/Data/Managed/mscorlib.dll"
}

# No Data folder: the managed runtime finds no assemblies.
run no-data "$work/no-data" 1 --frames 3
expect_lines no-data "The managed folder '$work/no-data/Data/Managed' does not exist: expected the script assemblies there" \
    "   mono intialization failed"

# A Data folder without mainData.
bundle_with_managed no-maindata
run no-maindata "$work/no-maindata" 1 --frames 3
expect_lines no-maindata "No mainData file was found, quitting player!" "   engine intialization failed"

# The input manager's place holds a time manager.
bundle_with_managed wrong-input
"$writer" "$work/wrong-input/Data/mainData" wrong-input || fail "writing wrong-input data"
run wrong-input "$work/wrong-input" 1 --frames 3
expect_lines wrong-input \
    "The main data file '$work/wrong-input/Data/mainData': the object with path ID 2 is of class TimeManager (class ID 5); global game manager #1 must be of class InputManager (class ID 13)" \
    "PlayerInitEngineNoGraphics settings: Could not preload global game manager #1" \
    "   engine intialization failed"

# A good main data file: start-up, frames with screenshots, quit with 0.
bundle_with_managed good
"$writer" "$work/good/Data/mainData" good || fail "writing good data"
run good "$work/good" 0 --frames 5 --screenshot-every 2 --out "$work/shots"
grep -q -E '^-> registered mono modules 0x[0-9a-f]+$' "$work/good.log" || fail "good: no module registration line"
expect_lines good "-> applicationDidFinishLaunching()" "Initialize engine version: 3.5.6f4" \
    "-> applicationWillTerminate()"
for frame in 00000 00002 00004; do
    [ -s "$work/shots/frame-$frame.png" ] || fail "good: no screenshot frame-$frame.png"
done

# Paths on the command line name places from the folder the player was started in, although the
# engine makes the data folder its working folder: relative --data, --home, --out and --input. The
# home's left-over preference save is removed, the shots are stored and the input is read there.
relative="$work/relative"
mkdir -p "$relative/home/Library/Preferences"
ln -s ../good "$relative/bundle"
printf 'zentro-user-defaults 1\nq "a' >"$relative/home/Library/Preferences/UserDefaults.prefs.tmp.Kill01"
printf '2 touch began 0 10 20\n3 touch ended 0 10 20\n' >"$relative/input.txt"
(cd "$relative" && timeout 120 "$player" --headless --data bundle --home home --out shots --input input.txt \
    --frames 5 --screenshot-every 2) >"$work/relative.log" 2>&1 || fail "relative: exit code $?, expected 0"
for frame in 00000 00002 00004; do
    [ -s "$relative/shots/frame-$frame.png" ] || fail "relative: no screenshot frame-$frame.png in the starting folder"
done
[ -e "$relative/home/Library/Preferences/UserDefaults.prefs.tmp.Kill01" ] &&
    fail "relative: the home folder's left-over preference save was not removed"
if grep -q -F "Failed to" "$work/relative.log"; then
    fail "relative: $(grep -F "Failed to" "$work/relative.log" | head -1)"
fi

# The temporary files of preference saves that were killed are removed when the player opens the
# preferences; files of other names stay.
prefs="$work/home-prefs/Library/Preferences"
mkdir -p "$prefs"
for name in UserDefaults.prefs.tmp.Kill01 UserDefaults.prefs.tmp.x9Z8y7 Other.prefs.tmp.Kill01; do
    printf 'zentro-user-defaults 1\nq "a' >"$prefs/$name"
done
timeout 120 "$player" --headless --data "$work/good" --home "$work/home-prefs" --frames 2 >"$work/prefs.log" 2>&1 ||
    fail "prefs: exit code $?, expected 0"
left=$(cd "$prefs" && ls | tr '\n' ' ')
[ "$left" = "Other.prefs.tmp.Kill01 " ] || fail "prefs: left in the preferences folder: $left"

# Scripted input: a good file runs to the end; a bad one is refused before start-up, naming the
# file, the line and the field.
printf '2 touch began 0 10 20\n3 touch moved 0 12 24\n4 touch ended 0 12 24\n4 key down space\n5 key up space\n' \
    >"$work/input-good.txt"
run input-good "$work/good" 0 --frames 6 --input "$work/input-good.txt"
expect_lines input-good "-> applicationDidFinishLaunching()" "-> applicationWillTerminate()"
printf '1 touch began 0 10 20\n2 touch moved 1 10 20\n' >"$work/input-bad.txt"
run input-bad "$work/good" 1 --frames 6 --input "$work/input-bad.txt"
expect_lines input-bad \
    "zentro-player: Scripted input \"$work/input-bad.txt\" line 2, field \"finger\": the finger is not down, found \"1\""
if grep -q -F -- "-> applicationDidFinishLaunching()" "$work/input-bad.log"; then
    fail "input-bad: the player started"
fi
# What is neither a regular file nor a pipe is refused before start-up, without reading or
# waiting: a device without end and a folder.
for input in /dev/zero:"a character device" "$work":"a folder"; do
    run input-special "$work/good" 1 --frames 3 --input "${input%%:*}"
    expect_lines input-special \
        "zentro-player: Scripted input \"${input%%:*}\" is ${input#*:}, expected a regular file"
done
# A pipe that nobody writes to neither holds the start-up nor the frames back.
mkfifo "$work/input-fifo"
run input-fifo "$work/good" 0 --frames 3 --input "$work/input-fifo"
expect_lines input-fifo "-> applicationDidFinishLaunching()" "-> applicationWillTerminate()"

# A window on a virtual X server of our own: the player runs until it is told to end. The system's
# request to end the program (SIGTERM) reaches it through the window's event queue as a close of
# the window, and it shuts down with exit code 0.
window_case() {
    local log="$work/window.log" display_file="$work/window-display" xvfb player_pid display code waited
    Xvfb -displayfd 3 -screen 0 640x960x24 -nolisten tcp -noreset 3>"$display_file" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for waited in $(seq 1 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    display=$(head -1 "$display_file")
    if [ -z "$display" ]; then
        fail "window: Xvfb reported no display"
        kill "$xvfb" 2>/dev/null
        return
    fi
    DISPLAY=":$display" SDL_VIDEODRIVER=x11 timeout 120 "$player" --window --data "$work/good" --home "$work/home" \
        >"$log" 2>&1 &
    player_pid=$!
    # The window exists once the engine's graphics start; give the frame driver a moment to run.
    for waited in $(seq 1 300); do
        grep -q -F "Initialize engine version" "$log" && break
        sleep 0.1
    done
    sleep 1
    kill -TERM "$player_pid"
    wait "$player_pid"
    code=$?
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    [ "$code" -eq 0 ] || fail "window: exit code $code, expected 0"
    # The window's frames go through the OpenGL ES 2.0 device.
    expect_lines window "-> applicationDidFinishLaunching()" "Creating OpenGLES2.0 graphics device" \
        "Initialize engine version: 3.5.6f4" "-> applicationWillTerminate()"
}
window_case

# No time manager in the main data file: a default one is made and the player runs.
bundle_with_managed no-time
"$writer" "$work/no-time/Data/mainData" no-time || fail "writing no-time data"
run no-time "$work/no-time" 0 --frames 3
expect_lines no-time "Initialize engine version: 3.5.6f4" "-> applicationWillTerminate()"

if [ "$failures" -ne 0 ]; then
    for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
    exit 1
fi
echo "all player end-to-end cases passed"
