#!/usr/bin/python3
"""Serialized Mesh objects (version 6) for the mesh tests, on the serialized-file fixture.

Written from the stored layout of a mesh (its field table, the vertex data's stream records and
typeless block, the packed vectors of the compressed form), not from the engine's code.

    mesh_fixture.py write DIR    -- mesh files and a manifest.json listing them:
        raw.assets         a quad (positions, normals, uv0) in one submesh, and a skinned strip
        compressed.assets  the quad stored compressed (packed here from the bit rules)
        hostile-*.assets   one damaged mesh each; the manifest names the field its error names
        truncated.assets   a mesh object cut short
    mesh_fixture.py parse FILE   -- every object of the file decoded with MESH_LAYOUT, as JSON
"""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Serialize"))
import serialized_file_fixture as fixture  # noqa: E402
import mesh_oracle  # noqa: E402

MESH_CLASS_ID = 43

PACKED_FLOATS = ["u32", "f32", "f32", ["array", "u8"], "align", "u8", "align"]
PACKED_INTS = ["u32", ["array", "u8"], "align", "u8", "align"]
SUBMESH = ["u32", "u32", "u32", "u32", "u32", "u32", "aabb"]
BONE_INFLUENCE = ["f32", "f32", "f32", "f32", "i32", "i32", "i32", "i32"]
STREAM = ["u32", "u32", "u32", "u32"]

# m_Name, m_SubMeshes, m_MeshCompression, align, m_IndexBuffer, align, m_Skin, m_BindPose,
# m_VertexData (channels, count, four streams, the typeless block), align, m_CompressedMesh
# (five float vectors, six integer vectors), m_LocalAABB, m_MeshUsageFlags.
MESH_LAYOUT = (["string", ["array", SUBMESH], "u8", "align", ["array", "u8"], "align",
                ["array", BONE_INFLUENCE], ["array", "matrix4x4"],
                "u32", "u32", *STREAM * 4, "raw", "align"]
               + PACKED_FLOATS * 5 + PACKED_INTS * 6 + ["aabb", "i32"])

CHANNEL_SIZES = [12, 12, 4, 8, 8, 16]


def packed_floats(values=None, bits=0, adjust=False):
    if not values:
        return [["u32", 0], ["f32", 0.0], ["f32", 0.0], ["array", []], ["align"], ["u8", 0], ["align"]]
    value_range, start, bit_size, data = mesh_oracle.pack_floats(values, bits, adjust)
    return [["u32", len(values)], ["f32", float(value_range)], ["f32", float(start)],
            ["array", [["u8", b] for b in data]], ["align"], ["u8", bit_size], ["align"]]


def packed_ints(values=None):
    if not values:
        return [["u32", 0], ["array", []], ["align"], ["u8", 0], ["align"]]
    bit_size, data = mesh_oracle.pack_ints(values)
    return [["u32", len(values)], ["array", [["u8", b] for b in data]], ["align"], ["u8", bit_size], ["align"]]


def mesh_fields(name="Fixture", submeshes=(), compression=0, indices=(), skin=(), bind_poses=(),
                channels=0, vertex_count=0, streams=None, vertex_bytes=b"", stored_size=None,
                floats=None, ints=None, usage=0, index_bytes=None):
    """A mesh's typed field list. submeshes: (firstByte, indexCount, isTriStrip, triangleCount,
    firstVertex, vertexCount); skin: (4 weights, 4 bones); streams: four (mask, offset, stride,
    align); floats: the five packed float vectors; ints: the six packed integer vectors."""
    if streams is None:
        streams = [(channels, 0, sum(CHANNEL_SIZES[c] for c in range(6) if channels >> c & 1), 16),
                   (0, 0, 0, 16), (0, 0, 0, 16), (0, 0, 0, 16)]
    if index_bytes is None:
        index_bytes = b"".join(struct.pack("<H", i) for i in indices)
    fields = [["string", name],
              ["array", [[["u32", v] for v in s] + [["aabb", [0, 0, 0], [0, 0, 0]]] for s in submeshes]],
              ["u8", compression], ["align"],
              ["array", [["u8", b] for b in index_bytes]], ["align"],
              ["array", [[["f32", w] for w in weights] + [["i32", b] for b in bones] for weights, bones in skin]],
              ["array", [["matrix4x4", m] for m in bind_poses]],
              ["u32", channels], ["u32", vertex_count]]
    for stream in streams:
        fields += [["u32", v] for v in stream]
    if stored_size is None:
        fields.append(["raw", bytes(vertex_bytes).hex()])
    else:
        fields += [["i32", stored_size], ["hex", bytes(vertex_bytes).hex()], ["align"]]
    fields.append(["align"])
    for vector in floats or [None] * 5:
        fields += vector if vector else packed_floats()
    for vector in ints or [None] * 6:
        fields += vector if vector else packed_ints()
    fields += [["aabb", [0.5, 0.5, 0], [0.5, 0.5, 0]], ["i32", usage]]
    return fields


QUAD_POSITIONS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
QUAD_INDICES = [0, 2, 1, 1, 2, 3]


def quad_bytes():
    """Positions, normals and uv0 interleaved in stream 0 (stride 32)."""
    out = b""
    for x, y, z in QUAD_POSITIONS:
        out += struct.pack("<3f3f2f", x, y, z, 0, 0, -1, x, y)
    return out


def quad(**changes):
    arguments = dict(name="Quad", submeshes=[(0, 6, 0, 2, 0, 4)], indices=QUAD_INDICES, channels=0b1011,
                     vertex_count=4, vertex_bytes=quad_bytes())
    arguments.update(changes)
    return mesh_fields(**arguments)


def compressed_quad():
    positions = [c for p in QUAD_POSITIONS for c in p]
    uv = [c for x, y, _ in QUAD_POSITIONS for c in (x, y)]
    normals = [c for _ in QUAD_POSITIONS for c in (0.0, 0.0)]
    floats = [packed_floats(positions, 20), packed_floats(uv, 16, True), None, packed_floats(normals, 8), None]
    # Weights, normal signs (z = -1: 0), tangent signs, bone indices, triangles, colours.
    ints = [None, packed_ints([0, 0, 0, 0]), None, None, packed_ints(QUAD_INDICES), packed_ints([0xFF0000FF] * 4)]
    return mesh_fields(name="Packed Quad", submeshes=[(0, 6, 0, 2, 0, 4)], compression=2, floats=floats, ints=ints,
                       channels=0, vertex_count=0, streams=[(0, 0, 0, 16)] * 4)


def skinned_strip():
    out = b"".join(struct.pack("<3f", x, y, 0) for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)])
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    return mesh_fields(name="Skinned Strip", submeshes=[(0, 4, 1, 2, 0, 4)], indices=[0, 1, 2, 3], channels=1,
                       vertex_count=4, vertex_bytes=out,
                       skin=[((1, 0, 0, 0), (0, 0, 0, 0)), ((0.5, 0.5, 0, 0), (0, 1, 0, 0)),
                             ((0.25, 0.25, 0.25, 0.25), (0, 1, 2, 3)), ((1, 0, 0, 0), (3, 0, 0, 0))],
                       bind_poses=[identity] * 4)


# One damaged mesh per unsafe case: (file stem, the field its error names, the fields).
def hostile_cases():
    cases = [
        ("index-beyond-vertices", "m_IndexBuffer", quad(indices=[0, 2, 1, 1, 2, 4])),
        ("odd-index-bytes", "m_IndexBuffer", quad(index_bytes=bytes(13), submeshes=[(0, 6, 0, 2, 0, 4)])),
        ("submesh-outside", "m_SubMeshes[0].indexCount", quad(submeshes=[(0, 60, 0, 20, 0, 4)])),
        ("submesh-gap", "m_SubMeshes[1].firstByte", quad(submeshes=[(0, 3, 0, 1, 0, 4), (8, 3, 0, 1, 0, 4)])),
        ("skin-size", "m_Skin", quad(skin=[((1, 0, 0, 0), (0, 0, 0, 0))])),
        ("stream-mask", "m_Streams[0].channelMask", quad(streams=[(0b1011 | 256, 0, 32, 16)] + [(0, 0, 0, 16)] * 3)),
        ("stream-align", "m_Streams[0].align", quad(streams=[(0b1011, 0, 32, 6)] + [(0, 0, 0, 16)] * 3)),
        ("data-size", "m_DataSize", quad(vertex_bytes=quad_bytes()[:100])),
        ("vertex-overflow", "m_VertexCount", quad(vertex_count=0x10000000)),
        ("packed-bytes", "m_CompressedMesh.m_Triangles.m_Data",
         mesh_fields(compression=1, floats=[packed_floats([0, 0, 0, 1, 1, 1], 8)] + [None] * 4,
                     ints=[None] * 4 + [[["u32", 6], ["array", [["u8", 1]]], ["align"], ["u8", 2], ["align"]], None])),
        ("packed-bit-size", "m_CompressedMesh.m_Vertices.m_BitSize",
         mesh_fields(compression=1, floats=[[["u32", 3], ["f32", 1.0], ["f32", 0.0],
                                             ["array", [["u8", 0]] * 15], ["align"], ["u8", 40], ["align"]]] + [None] * 4)),
        ("packed-vertex-items", "m_CompressedMesh.m_Vertices.m_NumItems",
         mesh_fields(compression=1, floats=[packed_floats([0, 1, 2, 3], 8)] + [None] * 4)),
        ("packed-bones-run-out", "m_CompressedMesh.m_BoneIndices",
         mesh_fields(compression=1, floats=[packed_floats([0, 0, 0, 1, 1, 1], 8)] + [None] * 4,
                     ints=[packed_ints([3, 3, 3]), None, None, packed_ints([1]), None, None])),
        ("packed-index-beyond", "m_IndexBuffer",
         mesh_fields(compression=1, submeshes=[(0, 3, 0, 1, 0, 3)], floats=[packed_floats([0, 0, 0, 1, 1, 1], 8)] + [None] * 4,
                     ints=[None] * 4 + [packed_ints([0, 1, 2]), None])),
    ]
    return cases


def write(directory):
    os.makedirs(directory, exist_ok=True)
    manifest = {"raw": "raw.assets", "compressed": "compressed.assets", "hostile": [], "truncated": "truncated.assets"}
    with open(os.path.join(directory, "raw.assets"), "wb") as out:
        out.write(fixture.write_serialized_file([(1, MESH_CLASS_ID, quad()), (2, MESH_CLASS_ID, skinned_strip())], []))
    with open(os.path.join(directory, "compressed.assets"), "wb") as out:
        out.write(fixture.write_serialized_file([(1, MESH_CLASS_ID, compressed_quad())], []))
    for stem, field, fields in hostile_cases():
        name = "hostile-%s.assets" % stem
        with open(os.path.join(directory, name), "wb") as out:
            out.write(fixture.write_serialized_file([(1, MESH_CLASS_ID, fields)], []))
        manifest["hostile"].append({"file": name, "field": field})
    whole = fixture.encode_fields(quad())
    with open(os.path.join(directory, "truncated.assets"), "wb") as out:
        out.write(fixture.write_serialized_file([(1, MESH_CLASS_ID, whole[:len(whole) // 2])], []))
    with open(os.path.join(directory, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=1)


def parse(path):
    with open(path, "rb") as source:
        data = source.read()
    result = fixture.parse_serialized_file(data)
    objects = []
    for entry in result["objects"]:
        fields = fixture.decode_fields(entry["data"], MESH_LAYOUT,
                                       name="mesh %d" % entry["path_id"])
        objects.append({"path_id": entry["path_id"], "fields": fields})
    return objects


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        write(argv[2])
    elif len(argv) == 3 and argv[1] == "parse":
        print(json.dumps(parse(argv[2])))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
