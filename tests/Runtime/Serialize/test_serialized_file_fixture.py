"""Self-tests of the serialized-file fixture writer and parser.

Run from this folder: /usr/bin/python3 -m unittest -v test_serialized_file_fixture
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import serialized_file_fixture as fixture
from serialized_file_fixture import FieldReader, FieldReadError, FieldWriter

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serialized_file_fixture.py")
CORRUPTED = "Failed to read file '{path}' because it is corrupted."


def written(write):
    writer = FieldWriter()
    write(writer)
    return writer.getvalue()


class FieldEncodingTest(unittest.TestCase):
    def test_encodings(self):
        rows = [
            ("string abc", lambda w: w.write_string("abc"), "03000000 61626300"),
            ("empty string", lambda w: w.write_string(""), "00000000"),
            # The length is not aligned first; padding counts from the buffer's start.
            ("bool then string", lambda w: (w.write_bool(True), w.write_string("abc")),
             "01 03000000 616263"),
            ("bool then align", lambda w: (w.write_bool(False), w.align()), "00000000"),
            ("u8 i16 u16", lambda w: (w.write_u8(0xAB), w.write_i16(-2), w.write_u16(0x1234)),
             "ab feff 3412"),
            ("i32 u32", lambda w: (w.write_i32(-1), w.write_u32(0x01020304)),
             "ffffffff 04030201"),
            ("f32 f64", lambda w: (w.write_f32(1.0), w.write_f64(-2.0)),
             "0000803f 00000000000000c0"),
            ("pptr", lambda w: w.write_pptr(1, 0x2345), "01000000 45230000"),
            ("raw block", lambda w: w.write_raw_block(b"\x01\x02"), "02000000 0102 0000"),
            ("empty raw block", lambda w: w.write_raw_block(b""), "00000000"),
            ("array of i32",
             lambda w: w.write_array([7, 8], FieldWriter.write_i32),
             "02000000 07000000 08000000"),
            ("map string to i16",
             lambda w: w.write_map({"a": 1}, FieldWriter.write_string, FieldWriter.write_i16),
             "01000000 01000000 61000000 0100"),
            ("vector2", lambda w: w.write_vector2(1.0, 2.0), "0000803f 00000040"),
            ("quaternion", lambda w: w.write_quaternion(0.0, 0.0, 0.0, 1.0),
             "00000000 00000000 00000000 0000803f"),
            ("colour", lambda w: w.write_color(1.0, 0.0, 0.0, 1.0),
             "0000803f 00000000 00000000 0000803f"),
            ("32-bit colour", lambda w: w.write_color32(0x11, 0x22, 0x33, 0x44), "11223344"),
            ("aabb", lambda w: w.write_aabb((1.0, 2.0, 4.0), (0.5, 0.5, 0.5)),
             "0000803f 00000040 00008040 0000003f 0000003f 0000003f"),
        ]
        for name, write, expected in rows:
            with self.subTest(name):
                self.assertEqual(written(write).hex(), expected.replace(" ", ""))

    def test_matrix_written_row_by_row_from_column_major(self):
        column_major = [float(i) for i in range(16)]  # element (r, c) is c * 4 + r
        # e00 e01 e02 e03 e10 ... : row r, column c -> value c * 4 + r
        file_order = [0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15]
        data = written(lambda w: w.write_matrix4x4(column_major))
        self.assertEqual(data, struct.pack("<16f", *file_order))
        self.assertEqual(struct.unpack_from("<f", data, 4)[0], 4.0)  # e01 = column 1, row 0
        self.assertEqual(list(FieldReader(data).read_matrix4x4()), column_major)

    def test_writer_refuses_values_that_do_not_fit(self):
        rows = [
            ("u8 256", lambda w: w.write_u8(256), "u8"),
            ("i16 overflow", lambda w: w.write_i16(40000), "i16"),
            ("bool 2", lambda w: w.write_bool(2), "bool"),
            ("f32 too large", lambda w: w.write_f32(1e40), "f32"),
            ("vector3 of two", lambda w: w._write_floats((1, 2), 3, "vector3"), "vector3"),
            ("matrix of 15", lambda w: w.write_matrix4x4([0.0] * 15), "matrix4x4"),
        ]
        for name, write, field in rows:
            with self.subTest(name), self.assertRaisesRegex(ValueError, field):
                written(write)


class FieldDecodingTest(unittest.TestCase):
    FIELDS = [
        ["bool", True], ["align"], ["u8", 200], ["i16", -300], ["u16", 60000],
        ["i32", -5], ["u32", 4000000000], ["f32", 0.25], ["f64", 1e-300],
        ["string", "h\u00e9llo"], ["raw", "0a0b0c"], ["pptr", 2, -7],
        ["vector2", 1.0, 2.0], ["vector3", 1.0, 2.0, 3.0], ["vector4", 1.0, 2.0, 3.0, 4.0],
        ["quaternion", 0.0, 0.5, 0.0, 1.0], ["rectf", 0.0, 0.0, 8.0, 16.0],
        ["color", 1.0, 0.5, 0.25, 1.0], ["color32", 1, 2, 3, 4],
        ["matrix4x4", [float(i) for i in range(16)]],
        ["aabb", [0.0, 1.0, 2.0], [3.0, 4.0, 5.0]],
        ["array", [["i32", 1], ["i32", 2]]],
        ["array", [[["string", "a"], ["pptr", 0, 1]], [["string", "bc"], ["pptr", 1, 2]]]],
        ["map", [[["string", "k"], ["f32", 1.5]], [["string", "l"], ["f32", -1.5]]]],
        ["u8", 1], ["hex", "0203"], ["align"],
    ]
    LAYOUT = [
        "bool", "align", "u8", "i16", "u16", "i32", "u32", "f32", "f64", "string", "raw",
        "pptr", "vector2", "vector3", "vector4", "quaternion", "rectf", "color", "color32",
        "matrix4x4", "aabb", ["array", "i32"], ["array", ["string", "pptr"]],
        ["map", "string", "f32"], "u8", ["hex", 2], "align",
    ]

    def test_typed_fields_round_trip(self):
        data = fixture.encode_fields(self.FIELDS)
        self.assertEqual(len(data) % 4, 0)
        self.assertEqual(fixture.decode_fields(data, self.LAYOUT), self.FIELDS)

    def test_reader_errors(self):
        rows = [
            ("i32 from 3 bytes", "010203", ["i32"], "i32 at offset 0: expected 4 bytes, found 3"),
            ("negative string length", "ffffffff", ["string"], "expected a count >= 0, found -1"),
            ("string longer than data", "05000000616263", ["string"],
             "string bytes at offset 4: expected 5 bytes, found 3"),
            ("missing padding", "0100000061", ["string"], "padding to 4 at offset 5"),
            ("non-zero padding", "01000000 61 000100", ["string"],
             "padding byte at offset 6: expected 0, found 0x01"),
            ("bool 2", "02", ["bool"], "bool at offset 0: expected 0 or 1, found 2"),
            ("negative array count", "feffffff", [["array", "u8"]], "found -2"),
            ("array count beyond the data", "ffffff7f 00", [["array", "u8"]],
             "expected at most 1 elements, found 2147483647"),
            ("bytes left over", "0100000002", ["i32"], "found 1 more bytes"),
            ("raw block past the end", "08000000 0102", ["raw"], "raw block bytes"),
        ]
        for name, hex_data, layout, message in rows:
            with self.subTest(name), self.assertRaises(FieldReadError) as caught:
                fixture.decode_fields(bytes.fromhex(hex_data.replace(" ", "")), layout)
            self.assertIn(message, str(caught.exception))

    def test_reader_range_limits_reads(self):
        reader = FieldReader(bytes.fromhex("0100000002000000"), start=4, end=8)
        self.assertEqual(reader.read_i32(), 2)
        with self.assertRaisesRegex(FieldReadError, "at offset 8: expected 1 bytes, found 0"):
            reader.read_u8()

    def test_unknown_kinds_are_refused(self):
        with self.assertRaisesRegex(ValueError, "unknown field kind 'int'"):
            fixture.encode_fields([["int", 1]])
        with self.assertRaisesRegex(ValueError, "'pptr' expects 2"):
            fixture.encode_fields([["pptr", 1]])
        with self.assertRaisesRegex(ValueError, "unknown layout"):
            fixture.decode_fields(b"", [["list", "i32"]])


class HeaderBytesTest(unittest.TestCase):
    """Whole files compared with bytes worked out by hand from the format tables."""

    def test_version_9_with_one_object(self):
        data = fixture.write_serialized_file([(1, 114, b"\x07\x00\x00\x00", 114, 0)], [])
        # Metadata (little-endian), 49 = 0x31 bytes:
        #   "3.5.6f4\0" 8 | platform 9: 4 | type count 0: 4 | big path-ID flag 0: 4
        #   object count 1: 4 | entry: path 1, start 0, size 4, type 114 (4 each),
        #   class 114 (2), destroyed 0 (2) = 20 | external count 0: 4 | trailing text "\0": 1
        # Data offset: 20 + 49 = 69 rounded up to 16 = 80 = 0x50; file size 84 = 0x54.
        expected = bytes.fromhex(
            "00000031" "00000054" "00000009" "00000050" "00" "000000"
            "332e352e36663400" "09000000" "00000000" "00000000"
            "01000000" "01000000" "00000000" "04000000" "72000000" "7200" "0000"
            "00000000" "00"
            + "00" * 11 +
            "07000000")
        self.assertEqual(data.hex(), expected.hex())

    def test_version_8_metadata_at_the_end(self):
        data = fixture.write_serialized_file(
            [], [("", (0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00), 3, "a")], version=8)
        # No objects, so the data end is right after the 20-byte header; there stands
        # the endianness byte, then the metadata: "3.5.6f4\0" 8, platform, type count,
        # big flag, object count 0, external count 1 (4 each = 20), external text "\0" 1,
        # GUID 16, type 4, path "a\0" 2, trailing text "\0" 1 = 52; metadata size 53 = 0x35,
        # file size 73 = 0x49. Bytes 12-19 of the header are unused before version 9.
        expected = bytes.fromhex(
            "00000035" "00000049" "00000008" "00000000" "00000000"
            "00"
            "332e352e36663400" "09000000" "00000000" "00000000" "00000000" "01000000"
            "00" "44332211" "88776655" "ccbbaa99" "00ffeedd" "03000000" "6100"
            "00")
        self.assertEqual(data.hex(), expected.hex())

    def test_version_9_big_endian_metadata(self):
        data = fixture.write_serialized_file([], [], endianness=1)
        # Metadata numbers big-endian: 8 + 5 * 4 + 1 = 29 = 0x1d bytes; data offset and
        # file size 49 rounded up to 16 = 64 = 0x40; header byte 16 is 1.
        expected = bytes.fromhex(
            "0000001d" "00000040" "00000009" "00000040" "01" "000000"
            "332e352e36663400" "00000009" "00000000" "00000000" "00000000" "00000000" "00"
            + "00" * 15)
        self.assertEqual(data.hex(), expected.hex())


class EngineClassFieldsTest(unittest.TestCase):
    def test_each_class_decodes_its_own_fields_with_its_layout(self):
        rows = [
            ("Shader", fixture.shader_fields("A.shader", 'Shader "A" { }', "Assets/A.shader")),
            ("Material", fixture.material_fields("M", (1, 7), tex_envs=[("_MainTex", (0, 3), (2, 1), (0.5, 0))],
                                                 floats=[("_Cutoff", 0.5)],
                                                 colors=[("_Color", (1, 0, 0, 1)), ("_Color", (0, 1, 0, 1))])),
            ("ScriptMapper", fixture.script_mapper_fields([((1, 6), "VertexLit"), ((1, 7), "Diffuse")])),
        ]
        for name, fields in rows:
            with self.subTest(cls=name):
                self.assertEqual(fixture.decode_fields(fixture.encode_fields(fields), fixture.CLASS_LAYOUTS[name]),
                                 fields)

    def test_property_names_are_texts_padded_to_four_bytes(self):
        data = fixture.encode_fields(fixture.material_fields("M", (0, 0), floats=[("_Glow", 1.0)]))
        # name "M" (4 + 1 + 3 padding), m_Shader (8), m_TexEnvs count (4), m_Floats count (4),
        # then "_Glow": length 5, the bytes, 3 bytes of padding, the float; m_Colors count.
        self.assertEqual(data[20:24], struct.pack("<i", 1))
        self.assertEqual(data[24:36], struct.pack("<i", 5) + b"_Glow\0\0\0")
        self.assertEqual(data[36:40], struct.pack("<f", 1.0))
        self.assertEqual(len(data), 44)


class RoundTripTest(unittest.TestCase):
    OBJECTS = [
        (1, 1, fixture.encode_fields([["string", "Main"], ["i32", 7]]), 1, 0),
        (3, 4, fixture.encode_fields([["vector3", 1.0, 2.0, 3.0]]), 4, 1),
        (9, 114, b"\x05", 114, 0),
    ]
    EXTERNALS = [
        ("tx", (1, 2, 3, 0xFFFFFFFF), 3, "library/a"),
        ("", (0, 0, 0, 0), 0, "b"),
    ]

    def check(self, version, endianness, big_path_ids, trailing_text, alignment):
        objects = self.OBJECTS
        if big_path_ids:
            objects = [(p | (0x1234 << 32), *rest) for p, *rest in objects]
        image = fixture.build_serialized_file(
            objects, self.EXTERNALS, version=version, engine_version="3.5.6f4",
            big_path_ids=big_path_ids, endianness=endianness, trailing_text=trailing_text,
            data_alignment=alignment)
        # Before version 7 there is no version text; open those as built-in resources.
        result = fixture.parse_serialized_file(image.data, builtin_resources=version < 7)
        self.assertEqual(result["version"], version)
        self.assertEqual(result["endianness"], endianness)
        self.assertEqual(result["engine_version"], "3.5.6f4" if version >= 7 else None)
        self.assertEqual(result["target_platform"], 9 if version >= 8 else -2)
        self.assertEqual(result["type_count"], 0)
        self.assertEqual(result["big_path_ids"], int(big_path_ids))
        self.assertEqual(result["metadata_unused"], 0)
        self.assertEqual(result["data_offset"], image.layout["data_offset"])
        self.assertEqual(result["objects_readable"], endianness == 0)
        self.assertEqual(
            [(o["path_id"], o["class_id"], o["data"], o["type_id"], o["destroyed"])
             for o in result["objects"]],
            list(self.OBJECTS))
        for obj, start in zip(result["objects"], image.layout["object_starts"]):
            self.assertEqual(obj["byte_start"], start)
            self.assertEqual(start % alignment, 0)
        self.assertEqual(result["objects"][-1]["byte_start"] + 1, result["data_end"])
        expected_externals = [
            {"text": text if version >= 6 else None,
             "guid": list(guid) if version >= 5 else None,
             "type": kind if version >= 5 else None, "path_name": path}
            for text, guid, kind, path in self.EXTERNALS]
        self.assertEqual(result["externals"], expected_externals)
        self.assertEqual(result["trailing_text"], trailing_text if version >= 5 else None)
        self.assertEqual(result["reports"], [])

    def test_every_version_and_option(self):
        for version in range(2, 10):
            for endianness in (0, 1):
                for big_path_ids in ((False, True) if version >= 7 else (False,)):
                    for trailing_text, alignment in (("", 16), ("end", 4)):
                        with self.subTest(version=version, endianness=endianness,
                                          big=big_path_ids, trailing=trailing_text,
                                          alignment=alignment):
                            self.check(version, endianness, big_path_ids, trailing_text,
                                       alignment)

    def test_file_at_a_base_offset(self):
        data = fixture.write_serialized_file(self.OBJECTS, self.EXTERNALS)
        result = fixture.parse_serialized_file(b"\xee" * 12 + data + b"\xee" * 5, base_offset=12)
        self.assertEqual([o["data"] for o in result["objects"]], [o[2] for o in self.OBJECTS])
        with self.assertRaises(fixture.SerializedFileError) as caught:
            fixture.parse_serialized_file(b"\xee" * 12 + data[:-1], base_offset=12)
        self.assertEqual(caught.exception.field, "file size")

    def test_out_of_order_path_ids_are_noted(self):
        data = fixture.write_serialized_file([self.OBJECTS[1], self.OBJECTS[0]], [])
        notes = fixture.parse_serialized_file(data)["notes"]
        self.assertEqual(len(notes), 1)
        self.assertIn("not in ascending path-ID order", notes[0])

    def test_writer_refuses_impossible_arguments(self):
        rows = [
            ({"version": 1}, "version: expected 2 to 9"),
            ({"version": 10}, "version: expected 2 to 9"),
            ({"endianness": 2}, "endianness"),
            ({"version": 6, "big_path_ids": True}, "big_path_ids"),
            ({"data_alignment": 12}, "data_alignment"),
            ({"engine_version": "a\0b"}, "zero byte"),
            ({"objects": [(1 << 31, 1, b"")]}, "object 0.path_id"),
            ({"objects": [(1, 40000, b"")]}, "object 0.class_id"),
        ]
        for arguments, message in rows:
            arguments = {"objects": [], "externals": [], **arguments}
            with self.subTest(arguments), self.assertRaisesRegex(ValueError, message):
                fixture.write_serialized_file(**arguments)


class RefusalTest(unittest.TestCase):
    def setUp(self):
        objects = [(1, 1, b"\x01\x00\x00\x00"), (2, 4, b"\x02\x00\x00\x00\x03")]
        self.v9 = fixture.build_serialized_file(objects, [("", (1, 2, 3, 4), 0, "x")])
        self.v8 = fixture.build_serialized_file(objects, [("", (1, 2, 3, 4), 0, "x")],
                                                version=8)

    def refusal(self, data, **options):
        with self.assertRaises(fixture.SerializedFileError) as caught:
            fixture.parse_serialized_file(data, **options)
        self.assertIsInstance(caught.exception, ValueError)
        return caught.exception

    def test_header_refusals_are_silent(self):
        v9, v8 = self.v9, self.v8
        size9, size8 = v9.layout["file_size"], v8.layout["file_size"]

        def byte(image, position, value):
            return image.data[:position] + bytes([value]) + image.data[position + 1:]

        rows = [
            ("19 bytes", v9.data[:19], "header", 0),
            ("nothing", b"", "header", 0),
            ("version 1", v9.patch(8, "I", 1, ">"), "format version", 8),
            ("version 10", v9.patch(8, "I", 10, ">"), "format version", 8),
            ("version 0", v9.patch(8, "I", 0, ">"), "format version", 8),
            ("20-byte header claiming version 10", v9.patch(8, "I", 10, ">")[:20],
             "format version", 8),
            ("metadata size 0xFFFFFFFF", v9.patch(0, "I", 0xFFFFFFFF, ">"), "metadata size", 0),
            ("v9 file one byte short", v9.data[:-1], "file size", 4),
            ("v9 data offset past file size", v9.patch(12, "I", size9 + 1, ">"),
             "data offset", 12),
            ("v9 metadata past file size", v9.patch(0, "I", size9 - 19, ">"),
             "metadata size", 0),
            ("v9 endianness 2", byte(v9, 16, 2), "endianness", 16),
            ("v8 file one byte short", v8.data[:-1], "file size", 4),
            ("v8 metadata size 0", v8.patch(0, "I", 0, ">"), "metadata size", 0),
            ("v8 metadata size past file size", v8.patch(0, "I", size8 + 1, ">"),
             "metadata size", 0),
            ("v8 endianness 2", byte(v8, v8.layout["endianness_position"], 2), "endianness",
             v8.layout["endianness_position"]),
        ]
        for name, data, field, offset in rows:
            with self.subTest(name):
                error = self.refusal(data)
                self.assertEqual((error.stage, error.field, error.offset, error.reports),
                                 ("header", field, offset, []))

    def test_metadata_refusals_report_corruption(self):
        v9, v8 = self.v9, self.v8
        first, last = v9.layout["entries"][0], v9.layout["entries"][1]
        v8_last = v8.layout["entries"][1]
        overflow = fixture.SerializedFileImage(v9.patch(first["byte_start"], "i", 0x7FFFFFFC),
                                               v9.layout).patch(first["byte_size"], "i", 4)
        rows = [
            ("object one byte past the data end", v9.patch(last["byte_size"], "i", 6),
             "object 1 byte start + size", last["byte_start"], "6"),
            ("v8 object one byte into the metadata", v8.patch(v8_last["byte_size"], "i", 6),
             "object 1 byte start + size", v8_last["byte_start"], "6"),
            ("negative byte start", v9.patch(first["byte_start"], "i", -1),
             "object 0 byte start", first["byte_start"], "-1"),
            ("negative byte size", v9.patch(first["byte_size"], "i", -4),
             "object 0 byte size", first["byte_size"], "-4"),
            ("start + size overflows", overflow, "object 0 byte start + size",
             first["byte_start"], f"{0x7FFFFFFC + v9.layout['data_offset']} + 4"),
            ("negative object count", v9.patch(v9.layout["object_count"], "i", -1),
             "object count", v9.layout["object_count"], "-1"),
            ("object count beyond the metadata", v9.patch(v9.layout["object_count"], "i", 5),
             "object count", v9.layout["object_count"], "5"),
            ("negative external count", v9.patch(v9.layout["external_count"], "i", -3),
             "external reference count", v9.layout["external_count"], "-3"),
            ("external count beyond the metadata",
             v9.patch(v9.layout["external_count"], "i", 0x10000000),
             "external reference count", v9.layout["external_count"], "268435456"),
            ("metadata ends inside the type count",
             v9.patch(0, "I", v9.layout["type_count"] + 3 - 20, ">"),
             "type count", v9.layout["type_count"], "3"),
            ("metadata ends inside a GUID",
             v9.patch(0, "I", v9.layout["externals"][0]["guid"] + 6 - 20, ">"),
             "external reference count", v9.layout["external_count"], "1"),
        ]
        for name, data, field, offset, found in rows:
            with self.subTest(name):
                error = self.refusal(data)
                self.assertEqual((error.stage, error.field, error.offset, error.reports),
                                 ("metadata", field, offset, [CORRUPTED]))
                self.assertIn(found, str(error.found))

    def test_objects_ending_exactly_at_the_data_end_are_accepted(self):
        for image in (self.v9, self.v8):
            with self.subTest(version=image.layout["version"]):
                result = fixture.parse_serialized_file(image.data)
                last = result["objects"][-1]
                self.assertEqual(last["byte_start"] + last["byte_size"], result["data_end"])

    def test_target_platform(self):
        for platform in (2, 0, -1, 10):
            with self.subTest(platform=platform):
                error = self.refusal(self.v9.patch(self.v9.layout["target_platform"], "i",
                                                   platform))
                self.assertEqual(error.field, "target platform")
                self.assertEqual(error.reports, [
                    "The file can not be loaded because it was created for another build "
                    "target that is not compatible with this platform.\nPlease make sure to "
                    "build asset bundles using the build target platform that it is used by."
                    f"\nFile's Build target is: {platform}\n", CORRUPTED])

    def test_engine_version_text(self):
        rows = [
            ("3.5.6f4", True),
            ("3.5.6f5", False),
            ("3.5.6f", False),
            ("3.5.6f44", False),
            ("", False),
            ("any first line\n1", True),
            ("\n1", True),
            ("3.5.6f4\n", False),
            ("3.5.6f4\n2", False),
            ("x\n1\n", False),
        ]
        objects = [(1, 1, b"")]
        for text, accepted in rows:
            with self.subTest(text=text):
                data = fixture.write_serialized_file(objects, [], engine_version=text,
                                                     version=7)
                if accepted:
                    self.assertEqual(fixture.parse_serialized_file(data)["engine_version"],
                                     text)
                    continue
                error = self.refusal(data, path_name="some/file")
                self.assertEqual((error.field, error.reports), ("engine version", [
                    f"Invalid serialized file version. File: \"some/file\". Expected "
                    f"version: 3.5.6f4. Actual version: {text}.",
                    "Failed to read file 'some/file' because it is corrupted."]))
                # The check is skipped for empty tables and built-in resources.
                fixture.parse_serialized_file(
                    fixture.write_serialized_file([], [], engine_version=text))
                fixture.parse_serialized_file(data, builtin_resources=True)

    def test_type_trees_are_refused_before_the_version_check(self):
        # With objects, a wrong version text and as built-in resources: the type count is refused
        # first in every version, since reading on would misread the type-tree records.
        for version in range(2, 10):
            for type_count in (1, -1, 0x7FFFFFFF):
                for objects, engine_version, builtin in (([], "3.5.6f4", False),
                                                         ([(1, 1, b"")], "3.5.6f5", False),
                                                         ([(1, 1, b"")], "3.5.6f4", True)):
                    with self.subTest(version=version, type_count=type_count,
                                      objects=len(objects), engine_version=engine_version,
                                      builtin=builtin):
                        image = fixture.build_serialized_file(
                            objects, [], version=version, engine_version=engine_version,
                            type_count=type_count)
                        error = self.refusal(image.data, path_name="some/file",
                                             builtin_resources=builtin)
                        self.assertEqual(
                            (error.stage, error.field, error.offset, error.found,
                             error.reports),
                            ("metadata", "type count", image.layout["type_count"], type_count,
                             [fixture.MESSAGE_TYPE_TREES,
                              "Failed to read file 'some/file' because it is corrupted."]))

    def test_versions_without_version_text_fail_the_check_when_they_hold_objects(self):
        for version in (2, 5, 6):
            with self.subTest(version=version):
                data = fixture.write_serialized_file([(1, 1, b"")], [], version=version)
                error = self.refusal(data)
                self.assertEqual(error.field, "engine version")
                self.assertTrue(error.reports[0].endswith("Actual version: ."))

    def test_texts_end_at_the_metadata_end(self):
        image = fixture.build_serialized_file([(1, 1, b"")], [], trailing_text="xyz")
        size = image.layout["metadata_size"]
        # Dropping the terminator leaves the text ending at the metadata's end.
        result = fixture.parse_serialized_file(image.patch(0, "I", size - 1, ">"))
        self.assertEqual(result["trailing_text"], "xyz")
        result = fixture.parse_serialized_file(image.patch(0, "I", size - 3, ">"))
        self.assertEqual(result["trailing_text"], "x")


class CommandLineTest(unittest.TestCase):
    def run_script(self, *arguments):
        return subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True,
                              text=True, check=False)

    def test_write_then_parse(self):
        recipe = {
            "version": 8,
            "objects": [
                {"path_id": 1, "class_id": 1, "data": [["i32", 5], ["string", "abc"],
                                                       ["pptr", 0, 3]]},
                {"path_id": 2, "class_id": 4, "type_id": 40, "destroyed": 1, "data": "0a0b"},
            ],
            "externals": [{"text": "", "guid": [1, 2, 3, 4], "type": 2, "path_name": "lib"}],
        }
        with tempfile.TemporaryDirectory() as directory:
            recipe_path = os.path.join(directory, "recipe.json")
            out_path = os.path.join(directory, "out.bin")
            layout_path = os.path.join(directory, "layout.json")
            with open(recipe_path, "w", encoding="utf-8") as stream:
                json.dump(recipe, stream)
            with open(layout_path, "w", encoding="utf-8") as stream:
                json.dump({"1": ["i32", "string", "pptr"]}, stream)
            run = self.run_script("write", recipe_path, out_path)
            self.assertEqual(run.returncode, 0, run.stderr)
            run = self.run_script("parse", out_path, "--fields", layout_path)
            self.assertEqual(run.returncode, 0, run.stderr)
            result = json.loads(run.stdout)
        self.assertTrue(result["accepted"])
        self.assertEqual(result["version"], 8)
        first, second = result["objects"]
        self.assertEqual(first["data"], "05000000" "03000000616263" "00" "00000000" "03000000")
        self.assertEqual(first["fields"], recipe["objects"][0]["data"])
        self.assertEqual((second["type_id"], second["destroyed"], second["data"]),
                         (40, 1, "0a0b"))
        self.assertEqual(result["externals"][0]["path_name"], "lib")

    def test_parse_of_a_refused_file_exits_1_with_the_reason(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "short.bin")
            with open(path, "wb") as stream:
                stream.write(b"\0" * 19)
            run = self.run_script("parse", path)
        self.assertEqual(run.returncode, 1)
        result = json.loads(run.stdout)
        self.assertEqual((result["accepted"], result["stage"], result["field"]),
                         (False, "header", "header"))

    def test_bad_recipe_is_reported(self):
        with tempfile.TemporaryDirectory() as directory:
            recipe_path = os.path.join(directory, "recipe.json")
            with open(recipe_path, "w", encoding="utf-8") as stream:
                json.dump({"objects": [{"path_id": 1, "class_id": 1,
                                        "data": [["i33", 1]]}], "colour": 1}, stream)
            run = self.run_script("write", recipe_path, os.path.join(directory, "out.bin"))
            self.assertEqual(run.returncode, 2)
            self.assertIn("unknown key(s) colour", run.stderr)
            self.assertFalse(os.path.exists(os.path.join(directory, "out.bin")))

    def test_corpus_files_reach_their_stated_conclusion(self):
        with tempfile.TemporaryDirectory() as directory:
            run = self.run_script("corpus", directory)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(directory, "manifest.json"), encoding="utf-8") as stream:
                manifest = json.load(stream)
            names = {entry["file"] for entry in manifest["files"]}
            self.assertEqual(names, set(os.listdir(directory)) - {"manifest.json"})
            by_name = {entry["file"]: entry for entry in manifest["files"]}
            for entry in manifest["files"]:
                with self.subTest(entry["file"]):
                    with open(os.path.join(directory, entry["file"]), "rb") as stream:
                        data = stream.read()
                    try:
                        result = fixture.parse_serialized_file(data)
                        outcome = ("accept", None)
                        self.assertEqual(len(result["objects"]), len(entry["objects"]))
                    except fixture.SerializedFileError as error:
                        outcome = ("refuse", error.field)
                    self.assertEqual(outcome, (entry["expect"], entry.get("field")))
        # The cases the reader tests rely on are all there.
        for name in ("truncated_header_19.bin", "version_10.bin", "v9_metadata_size_ffffffff.bin",
                     "v9_object_past_data_end.bin", "v9_object_at_data_end.bin",
                     "v9_negative_byte_size.bin", "v9_wrong_engine_version.bin",
                     "v9_platform_2.bin", "v9_type_count_1.bin", "v9_big_path_ids.bin",
                     "v8_layout.bin", "v5_no_objects.bin"):
            self.assertIn(name, by_name)
        self.assertEqual([o["path_id"] for o in by_name["v9_big_path_ids.bin"]["objects"]],
                         [1, 2, 5])
        for name in ("v9_type_count_1.bin", "v9_type_count_1_wrong_version.bin",
                     "v5_objects_type_count_1.bin"):
            entry = by_name[name]
            self.assertEqual(
                (entry["expect"], entry["stage"], entry["field"], entry["reports"]),
                ("refuse", "metadata", "type count", [fixture.MESSAGE_TYPE_TREES, CORRUPTED]))


if __name__ == "__main__":
    unittest.main()
