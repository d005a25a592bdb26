"""The game's saved copies read and written outside the game: Base64 (base64), the corrected block
TEA through the published reference routine (xxtea_reference, a small C program), the words packed
with struct, the XML parsed with xml.etree.

  saved_copy.py decode XXTEA FILE KEY     prints the root's name and attributes, then one line per
                                          child element in document order, as JSON
  saved_copy.py encode XXTEA FILE KEY     writes FILE from the JSON on standard input (the same
                                          shape), with the XML declaration the game writes
"""
import base64
import json
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET


def key_words(key):
    raw = key.encode("utf-8")[:16].ljust(16, b"\0")
    return ["%08x" % w for w in struct.unpack("<4I", raw)]


def run(xxtea, mode, key, words):
    out = subprocess.run([xxtea, mode] + key_words(key) + ["%08x" % w for w in words],
                         check=True, capture_output=True, text=True).stdout
    return [int(w, 16) for w in out.split()]


def decode(xxtea, path, key):
    data = base64.b64decode(open(path, "rb").read(), validate=True)
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    plain = run(xxtea, "d", key, words)
    count = plain[-1]
    body = struct.pack("<%dI" % (len(plain) - 1), *plain[:-1])[:count]
    root = ET.fromstring(body)
    rows = [{"element": root.tag, "attributes": list(root.attrib.items())}]
    for child in root:
        rows.append({"element": child.tag, "attributes": list(child.attrib.items())})
    print(json.dumps(rows))


def encode(xxtea, path, key):
    rows = json.load(sys.stdin)
    root = ET.Element(rows[0]["element"], dict(rows[0]["attributes"]))
    for row in rows[1:]:
        ET.SubElement(root, row["element"], dict(row["attributes"]))
    body = b'<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n' + ET.tostring(root, encoding="unicode").encode("utf-8")
    padded = body + b"\0" * (-len(body) % 4)
    words = list(struct.unpack("<%dI" % (len(padded) // 4), padded)) + [len(body)]
    cipher = run(xxtea, "e", key, words)
    open(path, "wb").write(base64.b64encode(struct.pack("<%dI" % len(cipher), *cipher)))


if __name__ == "__main__":
    command, xxtea, path, key = sys.argv[1:5]
    {"decode": decode, "encode": encode}[command](xxtea, path, key)
