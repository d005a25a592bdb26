"""Writes seed inputs for the audio decoder fuzzer with sox: short tones as WAV (8, 16 and 24 bits,
float), AIFF, FLAC, Ogg Vorbis and MPEG layer III, mono and stereo, each cut in half too, and a FLAC
tone whose stream information announces 566 million frames, and a FLAC file of 10,922 bytes whose
256 blocks of 65,535 constant 24-bit samples on 8 channels decode to 403 MB of samples.

    audio_decoder_seeds.py <folder>
"""
import os
import subprocess
import sys


def sox(path, rate, channels, seconds, *options):
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), *options, path, "synth", str(seconds),
                    "sine", "440"], check=True)


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def coded_number(n):
    """A frame number as FLAC writes it: UTF-8's scheme for numbers up to 2^31."""
    if n < 0x80:
        return bytes([n])
    if n < 0x800:
        return bytes([0xC0 | (n >> 6), 0x80 | (n & 0x3F)])
    return bytes([0xE0 | (n >> 12), 0x80 | ((n >> 6) & 0x3F), 0x80 | (n & 0x3F)])


def constant_flac(blocks=256, block_frames=65535, channels=8, bits=24, rate=44100, value=0x123456, announce=True):
    """A FLAC stream of blocks whose every channel is one constant subframe: some 10 bytes a block
    and 4 a channel for block_frames x channels samples, about the most samples FLAC's bytes hold.
    Without announce the stream information gives the length as unknown (0)."""
    assert bits == 24 and 1 <= channels <= 8
    total = blocks * block_frames if announce else 0
    info = (block_frames.to_bytes(2, "big") * 2 + bytes(6) +
            ((rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | total).to_bytes(8, "big") + bytes(16))
    out = bytearray(b"fLaC" + bytes([0x80, 0, 0, len(info)]) + info)
    for number in range(blocks):
        # Fixed block size; its size less one in 16 bits after the header; the rate from the
        # stream information; independent channels; 24 bits a sample.
        header = bytes([0xFF, 0xF8, 0x70, ((channels - 1) << 4) | 0x0C]) + coded_number(number) + \
            (block_frames - 1).to_bytes(2, "big")
        frame = header + bytes([crc8(header)]) + (bytes([0]) + value.to_bytes(3, "big")) * channels
        out += frame + crc16(frame).to_bytes(2, "big")
    return bytes(out)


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
    with open(os.path.join(folder, "constant-8-channels-16-million-frames.flac"), "wb") as f:
        f.write(constant_flac())


if __name__ == "__main__":
    main()
