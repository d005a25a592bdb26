"""Measures the audio kit's rendering and decoding against numpy/scipy and sox.

Inputs are made by sox; the kit renders them through its null output (AudioKitRender) and the
results are compared with sox's own decoding and filtering, or measured (FFT peaks, correlation).
"""
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from scipy.io import wavfile
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz"))
from audio_decoder_seeds import constant_flac  # noqa: E402

RENDER = sys.argv[1]
# libsndfile writes a PEAK chunk that scipy does not know
warnings.simplefilter("ignore", wavfile.WavFileWarning)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


def render(*args):
    done = subprocess.run([RENDER, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("render %s failed: %s" % (args, done.stderr))
    return done.stdout


def read(path):
    rate, data = wavfile.read(path)
    if data.dtype == np.int16:
        data = data.astype(np.float64) / 32768.0
    elif data.dtype == np.int32:
        data = data.astype(np.float64) / 2147483648.0
    return rate, data.astype(np.float64)


def peak_hz(x, rate):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    return np.argmax(spectrum) * rate / len(x)


with tempfile.TemporaryDirectory() as tmp:
    p = lambda name: os.path.join(tmp, name)

    # --- resampling by frequency: a looping 1 kHz sine at pitch 0.5, 1 and 2
    sox("-n", "-r", "44100", "-c", "1", "-e", "floating-point", "-b", "32", p("sine.wav"),
        "synth", "1", "sine", "1000", "vol", "0.5")
    for pitch, rate in [(0.5, 44100), (1.0, 44100), (2.0, 44100), (1.0, 24000)]:
        render("play", p("sine.wav"), p("out.wav"), "--pitch", str(pitch), "--rate", str(rate),
               "--loop", "--seconds", "1")
        r, out = read(p("out.wav"))
        got = peak_hz(out[:, 0], r)
        check(abs(got - 1000 * pitch) <= 2.0, "pitch %g at %d Hz: peak %.1f Hz" % (pitch, rate, got))

    # --- negative frequency plays backwards
    sox("-n", "-r", "44100", "-c", "1", "-e", "floating-point", "-b", "32", p("chirp.wav"),
        "synth", "0.5", "sine", "200-3000", "vol", "0.5")
    _, clip = read(p("chirp.wav"))
    render("play", p("chirp.wav"), p("out.wav"), "--pitch", "-1", "--seconds", "0.5")
    _, out = read(p("out.wav"))
    left = out[:, 0] / np.cos(np.pi / 4)
    reversed_clip = clip[::-1]
    n = min(len(left), len(reversed_clip)) - 10
    corr = np.corrcoef(left[:n], reversed_clip[:n])[0, 1]
    check(corr > 0.999, "pitch -1 plays the clip reversed (correlation %.5f)" % corr)
    check(np.max(np.abs(left[len(clip):])) == 0.0 if len(left) > len(clip) else True,
          "a backwards one-shot ends at the start of its clip")

    # --- volume and pan laws (mono: constant power; stereo: balance)
    sox("-n", "-r", "44100", "-c", "1", "-e", "floating-point", "-b", "32", p("dc.wav"),
        "synth", "0.2", "sine", "0", "dcshift", "0.5")
    _, dc = read(p("dc.wav"))
    level = dc[100]
    for pan, volume, want_l, want_r in [(0, 1, np.cos(np.pi / 4), np.sin(np.pi / 4)),
                                        (-1, 1, 1.0, 0.0), (1, 0.5, 0.0, 0.5),
                                        (0.5, 1, np.cos(3 * np.pi / 8), np.sin(3 * np.pi / 8))]:
        render("play", p("dc.wav"), p("out.wav"), "--pan", str(pan), "--volume", str(volume),
               "--seconds", "0.1")
        _, out = read(p("out.wav"))
        got_l, got_r = out[1000, 0] / level, out[1000, 1] / level
        check(abs(got_l - want_l) < 1e-5 and abs(got_r - want_r) < 1e-5,
              "mono pan %g volume %g: gains %.5f %.5f (want %.5f %.5f)" % (pan, volume, got_l, got_r,
                                                                            want_l, want_r))

    # --- the resonant low-pass against sox's biquad on white noise
    sox("-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", p("noise.wav"),
        "synth", "0.5", "whitenoise", "vol", "0.25")
    _, noise = read(p("noise.wav"))
    for cutoff, q in [(1000, 0.707), (5000, 2.0), (300, 5.0)]:
        render("play", p("noise.wav"), p("out.wav"), "--lowpass", str(cutoff), str(q),
               "--seconds", "0.5")
        sox(p("noise.wav"), "-e", "floating-point", "-b", "32", p("ref.wav"),
            "lowpass", "-2", str(cutoff), "%gq" % q)
        _, out = read(p("out.wav"))
        _, ref = read(p("ref.wav"))
        n = min(len(out), len(ref))
        err = np.max(np.abs(out[:n] - ref[:n]))
        check(err < 1e-4, "low-pass %d Hz Q %g against sox: max difference %.2e" % (cutoff, q, err))

    # --- Doppler: a source closing at 34 m/s raises the pitch by 340 / (340 - 34)
    render("play", p("sine.wav"), p("out.wav"), "--loop", "--3d", "0", "0", "1",
           "--velocity", "0", "0", "-34", "--seconds", "1")
    r, out = read(p("out.wav"))
    got = peak_hz(out[:, 0] + out[:, 1], r)
    want = 1000 * 340 / (340 - 34)
    check(abs(got - want) < 3, "Doppler of a closing source: %.1f Hz (want %.1f)" % (got, want))

    # --- decoding against sox
    sox("-n", "-r", "22050", "-c", "2", "-b", "16", p("s16.wav"), "synth", "0.3", "sine", "440",
        "sine", "660", "vol", "0.7")
    sox("-n", "-r", "48000", "-c", "1", "-b", "24", p("s24.wav"), "synth", "0.3", "whitenoise",
        "vol", "0.5")
    sox("-n", "-r", "44100", "-c", "1", "-b", "8", p("u8.wav"), "synth", "0.3", "sine", "300")
    for name, want_format in [("s16.wav", 2), ("s24.wav", 3), ("u8.wav", 1)]:
        info = render("decode", p(name), p("dec.wav"))
        sox(p(name), "-e", "floating-point", "-b", "32", p("ref.wav"))
        _, dec = read(p("dec.wav"))
        _, ref = read(p("ref.wav"))
        exact = dec.shape == ref.shape and np.array_equal(dec, ref)
        check(exact and (" format %d " % want_format) in info,
              "WAV %s decodes exactly (%s)" % (name, info.strip()))

    sox(p("s16.wav"), p("tones.ogg"))
    info = render("decode", p("tones.ogg"), p("dec.wav"))
    sox(p("tones.ogg"), "-b", "16", p("ref.wav"))
    _, dec = read(p("dec.wav"))
    _, ref = read(p("ref.wav"))
    n = min(len(dec), len(ref))
    err = np.max(np.abs(dec[:n] - ref[:n])) * 32768
    check(abs(len(dec) - len(ref)) == 0 and err <= 1.0 and info.startswith("type 14 "),
          "Ogg decodes within one 16-bit step of sox (%.2f steps, %s)" % (err, info.strip()))

    sox(p("s16.wav"), "-C", "192", p("tones.mp3"))
    info = render("decode", p("tones.mp3"), p("dec.wav"))
    sox(p("tones.mp3"), "-b", "16", p("ref.wav"))
    _, dec = read(p("dec.wav"))
    _, ref = read(p("ref.wav"))
    a, b = dec[:, 0], ref[:, 0]
    lag = np.argmax(signal.correlate(a, b, mode="full")) - (len(b) - 1)
    if lag >= 0:
        a = a[lag:]
    else:
        b = b[-lag:]
    n = min(len(a), len(b)) - 2000
    a, b = a[1000:n], b[1000:n]
    snr = 10 * np.log10(np.sum(b ** 2) / max(np.sum((a - b) ** 2), 1e-30))
    check(snr >= 60 and info.startswith("type 13 "),
          "MPEG decodes like sox after alignment (lag %d, SNR %.1f dB, %s)" % (lag, snr, info.strip()))

    # --- damaged data: a clean refusal or a shorter decode, never a crash
    rng = np.random.default_rng(7)
    for name in ["s16.wav", "tones.ogg", "tones.mp3"]:
        whole = open(p(name), "rb").read()
        cases = {"first 40 bytes": whole[:40], "first half": whole[:len(whole) // 2],
                 "magic then noise": whole[:4] + rng.integers(0, 256, 4096, dtype=np.uint8).tobytes()}
        for what, data in cases.items():
            with open(p("bad.bin"), "wb") as f:
                f.write(data)
            done = subprocess.run([RENDER, "decode", p("bad.bin"), p("dec.wav")], capture_output=True, text=True)
            ok = done.returncode in (0, 1)
            if what == "first 40 bytes":
                ok = done.returncode == 1 and "decode failed" in done.stderr
            check(ok, "%s, %s: exit %d %s" % (name, what, done.returncode, done.stderr.strip()))

    # --- a decompression bomb: 10,922 bytes of FLAC, 256 blocks of 65,535 constant 24-bit samples on
    # 8 channels, 403 MB of samples. Refused with the kit's text for a bad file whether its header
    # announces its length or not, the decoder's memory staying near the bound of 8 KB of samples
    # for each byte of input (the file whole took 0.9 GB).
    for announce in [True, False]:
        with open(p("bomb.flac"), "wb") as f:
            f.write(constant_flac(announce=announce))
        child = subprocess.Popen([RENDER, "decode", p("bomb.flac"), p("dec.wav")], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        peak_mb = usage.ru_maxrss / 1024
        check(child.returncode == 1 and "decode failed: Error loading file." in err and peak_mb < 300,
              "the FLAC bomb (%d bytes, length %s) is refused: exit %d, %s, peak %.0f MB of at most 300" %
              (os.path.getsize(p("bomb.flac")), "announced" if announce else "unknown", child.returncode,
               err.strip(), peak_mb))

if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("all passed")
