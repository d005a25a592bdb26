#!/bin/bash
# Runs zentro-player on the data builder's sample Data with the SDL2 output sent to SDL's disk
# driver and measures what was written: level 0's speaker plays the stereo Ogg loop (440 Hz left,
# 660 Hz right, amplitude 0.5) four units from the camera's listener, so a quarter of it is heard.
# Also checks the option's refusals.
#   PlayerSampleAudio.sh <zentro-player> <bundle folder holding Data> <work folder>
set -u
player=$1 bundle=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" timeout 300 "$player" --headless --audio sdl --data "$bundle" \
    --home "$work/home" --frames 30 >"$work/sdl.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "--audio sdl: exit code $code, expected 0 (log: $work/sdl.log)"
[ -s "$work/out.raw" ] || fail "SDL's disk driver wrote nothing to $work/out.raw"
/usr/bin/python3 - "$work/out.raw" <<'PY' || fail "the written sound is not the speaker's two tones"
import sys
import numpy as np
mix = np.fromfile(sys.argv[1], dtype=np.float32)
assert mix.size >= 2 * 8192, f"only {mix.size // 2} frames written"
mix = mix[: mix.size // 2 * 2].reshape(-1, 2)
loud = np.flatnonzero(np.abs(mix).max(axis=1) > 1e-4)
assert loud.size > 0, "the output is silent"
tail = mix[loud[0]:]
assert len(tail) >= 8192, f"only {len(tail)} frames of sound"
rate = 44100
freqs = np.fft.rfftfreq(len(tail), 1 / rate)
for channel, tone in ((0, 440.0), (1, 660.0)):
    spectrum = np.abs(np.fft.rfft(tail[:, channel] * np.hanning(len(tail))))
    peak = freqs[np.argmax(spectrum)]
    assert abs(peak - tone) < 3.0, f"channel {channel}: peak at {peak:.1f} Hz, expected {tone}"
    amplitude = np.abs(tail[:, channel]).max()
    assert abs(amplitude - 0.125) < 0.01, f"channel {channel}: amplitude {amplitude:.4f}, expected 0.125"
PY

timeout 300 "$player" --headless --audio null --data "$bundle" --home "$work/home" --frames 3 >"$work/null.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "--audio null: exit code $code, expected 0"
if grep -q "FMOD failed" "$work/null.log"; then fail "--audio null: the audio kit did not start"; fi

timeout 60 "$player" --headless --audio loud --data "$bundle" >"$work/bad.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "--audio loud: exit code $code, expected 1"
grep -q -F "zentro-player: option --audio: bad value 'loud' (expected null or sdl)" "$work/bad.log" ||
    fail "--audio loud: no message naming the value"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
