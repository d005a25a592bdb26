# Sourced by the player runs on a test level's Data folder (PlayerHostileScripts.sh,
# PlayerDestroyInMessages.sh): runs zentro-player headless on it and fails, with the player's log,
# on a missing Data folder, an exit code other than 0 or a sanitizer report (also ThreadSanitizer's).
#   run_level <zentro-player> <bundle folder holding Data> <work folder> <data target> <frame bound> [player options]
fail() {
    cat "$work/player.log"
    echo "FAIL: $1"
    exit 1
}

run_level() {
    local player=$1 bundle=$2 target=$4 frames=$5
    work=$3
    shift 5
    rm -rf "$work" && mkdir -p "$work"
    if [ ! -f "$bundle/Data/mainData" ]; then
        echo "FAIL: no level data at $bundle/Data/mainData (build the $target target)"
        exit 1
    fi
    # The frame bound only ends a run that goes wrong: the level quits by itself.
    timeout 240 "$player" --headless --data "$bundle" --home "$work/home" --frames "$frames" "$@" >"$work/player.log" 2>&1
    local code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, expected 0"
    local mark
    for mark in "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:" "==ABORTING" "WARNING: ThreadSanitizer"; do
        ! grep -qF "$mark" "$work/player.log" || fail "a sanitizer report ($mark)"
    done
}
