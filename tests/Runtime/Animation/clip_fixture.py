#!/usr/bin/python3
"""Serialized AnimationClip objects for the clip tests, on the serialized-file fixture.

Written from the stored layout of a clip (its field table, the curve records and the compressed
rotation record with its three packed vectors), not from the engine's code.

    clip_fixture.py write DIR    -- clips.assets: a plain clip (path ID 1: rotation, position, scale
                                    and float curves, two events) and a compressed one (path ID 2,
                                    its rotation curve packed here from the bit rules)
    clip_fixture.py parse FILE   -- every object of the file decoded with CLIP_LAYOUT, as JSON
"""

import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Serialize"))
sys.path.insert(0, os.path.join(HERE, "..", "Filters"))
import serialized_file_fixture as fixture  # noqa: E402
from mesh_oracle import f32, max_value, pack_ints, pack_quats, write_bits  # noqa: E402

CLIP_CLASS_ID = 74
SLOPE_BITS = 6

QUAT_KEY = ["f32"] * 13
VEC3_KEY = ["f32"] * 10
FLOAT_KEY = ["f32"] * 4
QUAT_CURVE = [["array", QUAT_KEY], "i32", "i32", "string"]
VEC3_CURVE = [["array", VEC3_KEY], "i32", "i32", "string"]
FLOAT_CURVE = [["array", FLOAT_KEY], "i32", "i32", "string", "string", "i32", "pptr"]
PACKED_FLOATS = ["u32", "f32", "f32", ["array", "u8"], "align", "u8", "align"]
PACKED_INTS = ["u32", ["array", "u8"], "align", "u8", "align"]
PACKED_QUATS = ["u32", ["array", "u8"], "align"]
COMPRESSED = ["string", *PACKED_INTS, *PACKED_QUATS, *PACKED_FLOATS, "i32", "i32"]
EVENT = ["f32", "string", "string", "pptr", "f32", "i32", "i32"]

# m_Name, m_Compressed and alignment, m_RotationCurves, m_CompressedRotationCurves,
# m_PositionCurves, m_ScaleCurves, m_FloatCurves, m_SampleRate, m_WrapMode, m_Bounds, m_Events.
CLIP_LAYOUT = ["string", "u8", "align", ["array", QUAT_CURVE], ["array", COMPRESSED], ["array", VEC3_CURVE],
               ["array", VEC3_CURVE], ["array", FLOAT_CURVE], "f32", "i32", "aabb", ["array", EVENT]]


def pack_slopes(values):
    """The float form at 6 bits; a zero range keeps its 6 bits, every code 0."""
    values = [f32(v) for v in values]
    smallest = min(values) if values else f32(0)
    largest = max(values) if values else f32(0)
    value_range = f32(largest - smallest)
    data = bytearray((len(values) * SLOPE_BITS + 7) // 8)
    if value_range > 0:
        scale = f32(f32(1) / value_range)
        top = f32(max_value(SLOPE_BITS))
        state = [0, 0]
        for v in values:
            x = min(max(f32(f32(v - smallest) * scale), f32(0)), f32(1))
            write_bits(data, state, int(f32(x * top)), SLOPE_BITS)
    return value_range, smallest, data


def compressed_record(keys, pre, post, path):
    """Typed fields of one compressed rotation curve; keys are [time, x, y, z, w, in x4, out x4]."""
    n = len(keys)
    origin = min([f32(0)] + [f32(k[0]) for k in keys])
    codes = []
    for k in keys:
        scaled = f32(f32(f32(k[0]) - origin) * f32(100))
        codes.append(int(scaled) if scaled > 0 else 0)
    items = [codes[0]] + [(codes[i] - codes[i - 1]) & 0xFFFFFFFF for i in range(1, n)] if n else []
    time_bits, time_data = pack_ints(items)
    quats = pack_quats([c for k in keys for c in k[1:5]])
    same = all(list(map(f32, k[5:9])) == list(map(f32, k[9:13])) for k in keys)
    slopes = [c for k in keys for c in k[5:9]] + ([] if same else [c for k in keys for c in k[9:13]])
    value_range, start, slope_data = pack_slopes(slopes)
    u8s = lambda data: ["array", [["u8", b] for b in data]]
    return [["string", path],
            ["u32", n], u8s(time_data), ["align"], ["u8", time_bits], ["align"],
            ["u32", n], u8s(quats), ["align"],
            ["u32", len(slopes)], ["f32", float(value_range)], ["f32", float(start)], u8s(slope_data), ["align"],
            ["u8", SLOPE_BITS], ["align"],
            ["i32", pre], ["i32", post]]


def record_bytes(keys, pre, post, path):
    return fixture.encode_fields(compressed_record(keys, pre, post, path))


ROTATION_KEYS = [[0.0, 0, 0, 0, 1, 0, 0.5, 0, 0, 0, 0.5, 0, 0],
                 [0.5, 0, 0.7071, 0, 0.7071, 0, 0.25, 0, -0.25, 0, 0.25, 0, -0.25],
                 [1.0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]


def curve(kind_count, keys, pre=2, post=2):
    return [["array", [[["f32", v] for v in key] for key in keys]], ["i32", pre], ["i32", post]]


def clip_fields(name, compressed):
    rotation = curve(13, ROTATION_KEYS) + [["string", "Body"]]
    position = curve(10, [[0, 0, 0, 0, 1, 0, 0, 1, 0, 0], [2, 2, 0, 0, 1, 0, 0, 1, 0, 0]]) + [["string", ""]]
    scale = curve(10, [[0.25, 1, 1, 1, 0, 0, 0, 0, 0, 0]]) + [["string", "Body"]]
    lamp = curve(4, [[0, 1, 0, 0], [2, 0, 0, 0]], 0, 1) + [["string", "m_Intensity"], ["string", "Lamp"],
                                                          ["i32", 108], ["pptr", 0, 0]]
    events = [[["f32", 0.5], ["string", "OnStep"], ["string", "left"], ["pptr", 0, 0], ["f32", 1.5], ["i32", 7],
               ["i32", 0]],
              [["f32", 2.0], ["string", "OnStop"], ["string", ""], ["pptr", 0, 0], ["f32", 0], ["i32", 0], ["i32", 1]]]
    return [["string", name], ["u8", 1 if compressed else 0], ["align"],
            ["array", [] if compressed else [rotation]],
            ["array", [compressed_record(ROTATION_KEYS, 2, 2, "Body")] if compressed else []],
            ["array", [position]], ["array", [scale]], ["array", [lamp]],
            ["f32", 24.0], ["i32", 4], ["aabb", [1, 2, 3], [4, 5, 6]], ["array", events]]


def write(directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "clips.assets"), "wb") as out:
        out.write(fixture.write_serialized_file([(1, CLIP_CLASS_ID, clip_fields("Python Plain", False)),
                                                 (2, CLIP_CLASS_ID, clip_fields("Python Compressed", True))], []))


def parse(path):
    with open(path, "rb") as source:
        data = source.read()
    result = fixture.parse_serialized_file(data)
    return [{"path_id": entry["path_id"],
             "fields": fixture.decode_fields(entry["data"], CLIP_LAYOUT, name="clip %d" % entry["path_id"])}
            for entry in result["objects"]]


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        write(argv[2])
    elif len(argv) == 3 and argv[1] == "parse":
        print(json.dumps(parse(argv[2])))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
