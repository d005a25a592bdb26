"""Writes seed inputs for the audio decoder fuzzer with sox: short tones as WAV (8, 16 and 24 bits,
float), AIFF, FLAC, Ogg Vorbis and MPEG layer III, mono and stereo, each cut in half too, and a FLAC
tone whose stream information announces 566 million frames.

    audio_decoder_seeds.py <folder>
"""
import os
import subprocess
import sys


def sox(path, rate, channels, seconds, *options):
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), *options, path, "synth", str(seconds),
                    "sine", "440"], check=True)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = [
        ("pcm8.wav", 8000, 1, ["-b", "8"]),
        ("pcm16-stereo.wav", 11025, 2, ["-b", "16"]),
        ("pcm24.wav", 8000, 1, ["-b", "24"]),
        ("float.wav", 8000, 1, ["-e", "floating-point", "-b", "32"]),
        ("tone.aiff", 8000, 2, ["-b", "16"]),
        ("tone.flac", 8000, 1, []),
        ("tone.ogg", 8000, 1, []),
        ("tone.mp3", 8000, 1, []),
    ]
    for name, rate, channels, options in files:
        path = os.path.join(folder, name)
        sox(path, rate, channels, 0.05, *options)
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(folder, "half-" + name), "wb") as f:
            f.write(data[:len(data) // 2])
        if name == "tone.flac":
            # The 36-bit total-sample count: the low nibble of byte 21 and bytes 22 to 25.
            announced = 566000000
            patched = bytearray(data)
            patched[21] = (patched[21] & 0xF0) | (announced >> 32)
            patched[22:26] = (announced & 0xFFFFFFFF).to_bytes(4, "big")
            with open(os.path.join(folder, "announcing-566-million-frames.flac"), "wb") as f:
                f.write(bytes(patched))


if __name__ == "__main__":
    main()
