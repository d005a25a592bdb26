#!/usr/bin/python3
"""Writes the header cipher oracle's tables as C#: the published cipher on random keys and blocks
from python3-cryptography and `openssl enc -bf-ecb` (which agree here or the build fails), and the
server's variant from qnet_header_cipher.py (written from the cipher's description, not from the
kit's code)."""
import os
import random
import subprocess
import sys
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qnet_header_cipher import HeaderCipher  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def cryptography_encrypt(key, block):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        encryptor = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
    return encryptor.update(block) + encryptor.finalize()


def openssl_encrypt(key, block):
    # openssl pads keys shorter than 16 bytes with zeros: the keys here are 16 bytes.
    return subprocess.run(["openssl", "enc", "-bf-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
                           "-K", key.hex()], input=block, capture_output=True, check=True, timeout=30).stdout


def main(out_path, kit_key):
    rng = random.Random(102)
    published = []
    for i in range(8):
        key = bytes(rng.getrandbits(8) for _ in range(16))
        block = bytes(rng.getrandbits(8) for _ in range(8))
        expected = cryptography_encrypt(key, block)
        if openssl_encrypt(key, block) != expected:
            sys.exit("openssl and python3-cryptography disagree on key %s block %s" % (key.hex(), block.hex()))
        ours = HeaderCipher(key, published=True).encrypt(int.from_bytes(block, "big")).to_bytes(8, "big")
        if ours != expected:
            sys.exit("the test server's published cipher disagrees with python3-cryptography")
        published.append((key, block, expected))
    for length in (4, 5, 8, 56):
        key = bytes(rng.getrandbits(8) for _ in range(length))
        block = bytes(rng.getrandbits(8) for _ in range(8))
        published.append((key, block, cryptography_encrypt(key, block)))

    server_keys = [kit_key, "A", "Zentro", "\u00e9t\u00e9 \u20ac", "".join(chr(rng.randrange(33, 127)) for _ in range(12))]
    server = []
    for key in server_keys:
        cipher = HeaderCipher(key)
        for _ in range(3):
            block = rng.getrandbits(64)
            server.append((key, block, cipher.encrypt(block)))

    def cs_text(text):
        return '"' + "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\u%04x" % ord(c) for c in text) + '"'

    with open(out_path, "w") as out:
        out.write("// Written by cipher_oracle.py; do not edit.\n")
        out.write("namespace NetTests\n{\n    public static class CipherOracle\n    {\n")
        out.write("        // published cipher: key, block, enciphered block (hex)\n")
        out.write("        public static readonly string[][] Published = {\n")
        for key, block, expected in published:
            out.write('            new[] {"%s", "%s", "%s"},\n' % (key.hex(), block.hex(), expected.hex()))
        out.write("        };\n")
        out.write("        // the server's variant: key text, block, enciphered block\n")
        out.write("        public static readonly object[][] Server = {\n")
        for key, block, expected in server:
            out.write("            new object[] {%s, 0x%016XUL, 0x%016XUL},\n" % (cs_text(key), block, expected))
        out.write("        };\n    }\n}\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
