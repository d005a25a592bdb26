"""Files written by the engine's SerializedFileWriter, parsed by the independent Python fixture.

The C++ tool named by ZENTRO_SERIALIZED_FILE_SAMPLES (zentro_serialized_file_samples) writes the
files; see its source for what each holds. Run from this folder:
    ZENTRO_SERIALIZED_FILE_SAMPLES=TOOL /usr/bin/python3 -m unittest -v test_serialized_file_writer
"""

import math
import os
import shutil
import subprocess
import tempfile
import unittest

import serialized_file_fixture as fixture

# AllKindsObject's fields in transfer order, as fixture kinds.
ALL_KINDS_LAYOUT = [
    "i32",                                   # m_BaseValue (TestBaseObject)
    "bool", "u8", "u8", "align",             # m_Bool, m_Char, m_UInt8
    "u16", "i16", "i32", "u32", "f32", "f64",
    "string",                                # m_String
    ["array", "i32"],                        # m_IntVector
    ["array", "u8"], "align",                # m_Bytes
    ["array", "bool"], "align",              # m_Flags
    ["array", "string"],                     # m_Strings
    ["array", "i32"],                        # m_IntSet
    ["array", "string"],                     # m_StringList
    ["array", "f32"],                        # m_FloatDeque
    ["map", "string", "i32"],                # m_Map
    ["array", "pptr"],                       # m_ReferenceSet
    "pptr",                                  # m_Reference
    ["array", "pptr"],                       # m_ReferenceVector
    ["map", "i32", "pptr"],                  # m_ReferenceMap
    "raw",                                   # m_RawBlock
    "vector2", "vector3", "vector4", "quaternion", "rectf", "color", "color32", "aabb",
    "matrix4x4",
    ["array", "vector3"],                    # m_Points
    "i32", "string",                         # m_Pair
]

RECORD_LAYOUT = ["i32", "string", "pptr", "f32", "bool", "align"]


def f32(value):
    """The value as a 32-bit float holds it."""
    return fixture.struct.unpack("<f", fixture.struct.pack("<f", value))[0]


# What AllKindsObject::Fill(3) sets, with references in the tool's file form.
ALL_KINDS_FIELDS = [
    ["i32", -77],
    ["bool", True], ["u8", ord("z")], ["u8", 200], ["align"],
    ["u16", 60000], ["i16", -30000], ["i32", -123456789], ["u32", 4000000000], ["f32", 3.25],
    ["f64", -1.0e100],
    ["string", "qqqend"],
    ["array", [["i32", -3], ["i32", 4], ["i32", 11]]],
    ["array", [["u8", 0], ["u8", 13], ["u8", 26], ["u8", 39], ["u8", 52], ["u8", 65]]], ["align"],
    ["array", [["bool", True], ["bool", False], ["bool", True], ["bool", False], ["bool", True]]],
    ["align"],
    ["array", [["string", ""], ["string", "a"], ["string", "bc"], ["string", "def"],
               ["string", "x"]]],
    ["array", [["i32", -3], ["i32", 5], ["i32", 99]]],
    ["array", [["string", "first"], ["string", ""], ["string", "third"]]],
    ["array", [["f32", 1.5], ["f32", -2.5]]],
    ["map", [[["string", ""], ["i32", -1]], [["string", "one"], ["i32", 1]],
             [["string", "two"], ["i32", 2]]]],
    ["array", [["pptr", 1, 40], ["pptr", 1, 20]]],
    ["pptr", 1, 1234],
    ["array", [["pptr", 1, 2], ["pptr", 0, 0], ["pptr", 0, 30]]],
    ["map", [[["i32", 1], ["pptr", 1, 50]], [["i32", 2], ["pptr", 0, 0]]]],
    ["raw", "abababab"],
    ["vector2", 1.0, 2.0], ["vector3", 3.0, 4.0, 5.0], ["vector4", 6.0, 7.0, 8.0, 9.0],
    ["quaternion", f32(0.1), f32(0.2), f32(0.3), f32(0.4)],
    ["rectf", 10.0, 11.0, 12.0, 13.0],
    ["color", 0.5, 0.25, 0.125, 1.0],
    ["color32", 1, 2, 3, 4],
    ["aabb", [-1.0, -2.0, -3.0], [4.0, 5.0, 6.0]],
    ["matrix4x4", [index + 0.5 for index in range(16)]],
    ["array", [["vector3", 7.0, 8.0, 9.0]]],
    ["i32", 42], ["string", "pair"],
]


class WrittenByTheEngineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tool = os.environ.get("ZENTRO_SERIALIZED_FILE_SAMPLES", "")
        # Without the tool there is nothing to check: that is a failure, not a skip.
        if not os.path.isfile(tool):
            raise AssertionError("ZENTRO_SERIALIZED_FILE_SAMPLES must name the sample writer, "
                                 f"found {tool!r}")
        cls.folder = tempfile.mkdtemp(prefix="zentro-serialized-samples-")
        subprocess.run([tool, cls.folder], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def parse(self, name):
        with open(os.path.join(self.folder, name), "rb") as stream:
            return fixture.parse_serialized_file(stream.read(), path_name=name)

    def test_header_and_metadata(self):
        for name in ("sample.assets", "many.assets", "empty.assets"):
            with self.subTest(name=name):
                result = self.parse(name)
                self.assertEqual(result["version"], 9)
                self.assertEqual(result["endianness"], 0)
                self.assertEqual(result["engine_version"], "3.5.6f4")
                self.assertEqual(result["target_platform"], 9)
                self.assertEqual(result["type_count"], 0)
                self.assertEqual(result["big_path_ids"], 0)
                self.assertEqual(result["trailing_text"], "")
                self.assertEqual(result["data_offset"] % 16, 0)
                self.assertEqual(result["data_end"], result["file_size"])
                self.assertEqual(result["reports"], [])
                self.assertEqual(result["notes"], [])

    def test_objects_are_sorted_and_aligned(self):
        for name, path_ids in (("sample.assets", [1, 2, 9]), ("many.assets", list(range(1, 41))),
                               ("empty.assets", [])):
            with self.subTest(name=name):
                objects = self.parse(name)["objects"]
                self.assertEqual([obj["path_id"] for obj in objects], path_ids)
                for obj in objects:
                    self.assertEqual(obj["byte_start"] % 16, 0, obj)
                    self.assertEqual(obj["type_id"], obj["class_id"])

    def test_sample_table_and_references(self):
        result = self.parse("sample.assets")
        table = [(o["path_id"], o["class_id"], o["byte_size"], o["destroyed"])
                 for o in result["objects"]]
        self.assertEqual([row[:2] for row in table], [(1, 211), (2, 213), (9, 114)])
        self.assertEqual(table[2][2:], (12, 1))
        self.assertEqual(result["objects"][2]["data"], bytes(range(1, 13)))
        self.assertEqual(result["externals"], [
            {"text": "", "guid": [0x01234567, 0x89ABCDEF, 0x0BADF00D, 0xCAFEBABE], "type": 2,
             "path_name": "library/shared assets"},
            {"text": "note", "guid": [0, 0, 0, 0], "type": 0, "path_name": "level1"},
        ])

    def test_every_field_kind_decodes_with_zero_padding(self):
        # decode_fields checks that padding bytes are zero and that no byte is left over.
        result = self.parse("sample.assets")
        decoded = fixture.decode_fields(result["objects"][0]["data"], ALL_KINDS_LAYOUT)
        self.assertEqual(len(decoded), len(ALL_KINDS_FIELDS))
        for index, (found, wanted) in enumerate(zip(decoded, ALL_KINDS_FIELDS)):
            with self.subTest(field=index, kind=wanted[0]):
                self.assert_same(found, wanted)

    def test_records(self):
        result = self.parse("sample.assets")
        self.assertEqual(fixture.decode_fields(result["objects"][1]["data"], RECORD_LAYOUT),
                         [["i32", -5], ["string", "record"], ["pptr", 1, 1], ["f32", 0.75],
                          ["bool", True], ["align"]])
        for obj in self.parse("many.assets")["objects"]:
            path_id = obj["path_id"]
            link = path_id % 7
            self.assertEqual(fixture.decode_fields(obj["data"], RECORD_LAYOUT),
                             [["i32", path_id * 3], ["string", f"record {path_id}"],
                              ["pptr", 1 if link else 0, link], ["f32", path_id / 4],
                              ["bool", path_id % 2 == 0], ["align"]])

    def assert_same(self, found, wanted):
        """Field lists compared exactly, floats to 32-bit precision."""
        if isinstance(wanted, float):
            self.assertTrue(math.isclose(found, wanted, rel_tol=1e-6), (found, wanted))
        elif isinstance(wanted, (list, tuple)):
            self.assertIsInstance(found, (list, tuple))
            self.assertEqual(len(found), len(wanted), (found, wanted))
            for found_item, wanted_item in zip(found, wanted):
                self.assert_same(found_item, wanted_item)
        else:
            self.assertEqual(found, wanted)


if __name__ == "__main__":
    unittest.main()
