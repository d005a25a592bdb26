#!/usr/bin/python3
"""Prints a corpus manifest.json (serialized_file_fixture.py corpus DIR) as tab-separated lines
for the C++ reader tests, which have no JSON parser.

Usage: serialized_file_manifest.py MANIFEST.json

Per corpus file, in manifest order:
    file NAME
    expect accept|refuse
    stage S, field F, offset N                     (refusals)
    version V, endianness E, target_platform T,
    type_count C                                   (acceptances)
    external TEXT GUID0 GUID1 GUID2 GUID3 TYPE PATH (acceptances, in order)
    object PATH_ID CLASS_ID TYPE_ID BYTE_START BYTE_SIZE DESTROYED DATA_HEX
    report TEXT                                    (in order)
    end
Fields are separated by one tab; texts escape backslash, tab and line feed as \\\\, \\t and \\n.
"""

import json
import sys


def escape(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def line(*fields):
    print("\t".join(escape(field) for field in fields))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as stream:
        manifest = json.load(stream)
    for entry in manifest["files"]:
        line("file", entry["file"])
        line("expect", entry["expect"])
        for key in ("stage", "field", "offset", "version", "endianness", "target_platform",
                    "type_count"):
            if key in entry:
                line(key, entry[key])
        for reference in entry.get("externals", []):
            line("external", reference["text"] or "", *(reference["guid"] or [0, 0, 0, 0]),
                 reference["type"] or 0, reference["path_name"])
        for obj in entry.get("objects", []):
            line("object", obj["path_id"], obj["class_id"], obj["type_id"], obj["byte_start"],
                 obj["byte_size"], obj["destroyed"], obj["data"])
        for report in entry.get("reports", []):
            line("report", report)
        line("end")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
