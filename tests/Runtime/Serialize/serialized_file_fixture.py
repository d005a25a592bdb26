#!/usr/bin/python3
"""Independent writer and parser of serialized files, used as test fixtures.

This module is written from the file format description alone, never from the
engine's reader, so that a misreading shared by the engine's reader and writer
shows up as a disagreement with these fixtures.

Object data (always little-endian):
    FieldWriter   -- encodes primitives, strings, arrays, maps, references,
                     raw blocks and the math value types.
    FieldReader   -- the matching cursor; every read past the end, bad count
                     or non-zero padding raises FieldReadError.
    encode_fields / decode_fields -- the same through JSON-friendly typed
                     field lists such as [["i32", 5], ["string", "abc"]].

Whole files:
    build_serialized_file(...) -> SerializedFileImage (bytes + field positions)
    write_serialized_file(...) -> bytes
    parse_serialized_file(data) -> dict, or SerializedFileError (a ValueError)

Command line:
    serialized_file_fixture.py write RECIPE.json OUT
    serialized_file_fixture.py parse FILE [--fields LAYOUT.json] [--base-offset N]
                                          [--builtin-resources]
    serialized_file_fixture.py corpus DIR
"""

import argparse
import json
import os
import struct
import sys

HEADER_SIZE = 20
EXPECTED_ENGINE_VERSION = b"3.5.6f4"
ACCEPTED_TARGET_PLATFORM = 9
TARGET_PLATFORM_UNREAD = -2
MIN_VERSION = 2
MAX_VERSION = 9
INT32_MAX = 0x7FFFFFFF

# Messages the engine reports; "%s"/"%d" are filled by the parser.
MESSAGE_CORRUPTED = "Failed to read file '%s' because it is corrupted."
MESSAGE_BUILD_TARGET = (
    "The file can not be loaded because it was created for another build target that is not "
    "compatible with this platform.\nPlease make sure to build asset bundles using the build "
    "target platform that it is used by.\nFile's Build target is: %d\n")
MESSAGE_TYPE_TREES = ("Serialized file contains typetree's but the target can't use them. "
                      "Will ignore typetrees.")
MESSAGE_ENGINE_VERSION = ("Invalid serialized file version. File: \"%s\". "
                          "Expected version: 3.5.6f4. Actual version: %s.")

# Placeholder used for the file's path in reports when the caller gives none.
PATH_PLACEHOLDER = "{path}"


def _align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def _pack(fmt, value, what):
    """struct.pack that turns range and type errors into a ValueError naming the field."""
    try:
        return struct.pack(fmt, value)
    except (struct.error, OverflowError, TypeError) as error:
        raise ValueError(f"{what}: cannot encode {value!r} as '{fmt}': {error}") from None


def _text_bytes(text, what):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if b"\0" in data:
        raise ValueError(f"{what}: text {text!r} holds a zero byte, which would end it early")
    return data


# ---------------------------------------------------------------------------
# Object data
# ---------------------------------------------------------------------------

class FieldWriter:
    """Little-endian encoder of object fields.

    Alignment pads with zero bytes to a multiple of 4 counted from the start of
    this buffer; the file writer places every object at a 4-aligned position so
    that this equals the reader's alignment on absolute file positions.
    """

    def __init__(self):
        self._buffer = bytearray()

    @property
    def position(self):
        return len(self._buffer)

    def getvalue(self):
        return bytes(self._buffer)

    def write_bytes(self, data):
        """Unframed bytes, as is (no size, no padding)."""
        self._buffer += bytes(data)

    def write_bool(self, value):
        if value not in (0, 1):  # True/False compare equal to 1/0
            raise ValueError(f"bool: expected 0 or 1, found {value!r}")
        self._buffer += bytes([int(value)])

    def write_u8(self, value):
        self._buffer += _pack("<B", value, "u8")

    def write_i16(self, value):
        self._buffer += _pack("<h", value, "i16")

    def write_u16(self, value):
        self._buffer += _pack("<H", value, "u16")

    def write_i32(self, value):
        self._buffer += _pack("<i", value, "i32")

    def write_u32(self, value):
        self._buffer += _pack("<I", value, "u32")

    def write_f32(self, value):
        self._buffer += _pack("<f", value, "f32")

    def write_f64(self, value):
        self._buffer += _pack("<d", value, "f64")

    def align(self):
        self._buffer += bytes(_align_up(len(self._buffer), 4) - len(self._buffer))

    def write_string(self, text):
        """int32 length, the bytes (UTF-8 for str), then padding to 4."""
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        self.write_i32(len(data))
        self._buffer += data
        self.align()

    def write_array(self, items, write_element):
        """int32 count, then write_element(self, item) for each item."""
        items = list(items)
        self.write_i32(len(items))
        for item in items:
            write_element(self, item)

    def write_map(self, pairs, write_key, write_value):
        """int32 pair count, then key and value of each pair."""
        pairs = list(pairs.items()) if isinstance(pairs, dict) else list(pairs)
        self.write_i32(len(pairs))
        for key, value in pairs:
            write_key(self, key)
            write_value(self, value)

    def write_pptr(self, file_id, path_id):
        self.write_i32(file_id)
        self.write_i32(path_id)

    def write_raw_block(self, data):
        """int32 size, the bytes, then padding to 4."""
        data = bytes(data)
        self.write_i32(len(data))
        self._buffer += data
        self.align()

    def _write_floats(self, values, count, what):
        values = list(values)
        if len(values) != count:
            raise ValueError(f"{what}: expected {count} floats, found {len(values)}")
        for value in values:
            self._buffer += _pack("<f", value, what)

    def write_vector2(self, x, y):
        self._write_floats((x, y), 2, "vector2")

    def write_vector3(self, x, y, z):
        self._write_floats((x, y, z), 3, "vector3")

    def write_vector4(self, x, y, z, w):
        self._write_floats((x, y, z, w), 4, "vector4")

    def write_quaternion(self, x, y, z, w):
        self._write_floats((x, y, z, w), 4, "quaternion")

    def write_rectf(self, x, y, width, height):
        self._write_floats((x, y, width, height), 4, "rectf")

    def write_color(self, r, g, b, a):
        self._write_floats((r, g, b, a), 4, "color")

    def write_color32(self, r, g, b, a):
        """The 32-bit colour: one 4-byte field "rgba" holding the bytes r, g, b, a in
        that order (the same as u32 r | g << 8 | b << 16 | a << 24)."""
        for channel, value in zip("rgba", (r, g, b, a)):
            self._buffer += _pack("<B", value, f"color32.{channel}")

    def write_matrix4x4(self, column_major):
        """16 floats held column by column (element (row r, column c) at index
        c * 4 + r), written row by row: e00, e01, e02, e03, e10 ... e33."""
        values = list(column_major)
        if len(values) != 16:
            raise ValueError(f"matrix4x4: expected 16 floats, found {len(values)}")
        self._write_floats((values[column * 4 + row] for row in range(4) for column in range(4)),
                           16, "matrix4x4")

    def write_aabb(self, center, extent):
        self._write_floats(center, 3, "aabb.m_Center")
        self._write_floats(extent, 3, "aabb.m_Extent")


class FieldReadError(ValueError):
    """A read of object data that went past the end or found an impossible value."""


class FieldReader:
    """Little-endian cursor over object data bytes [start, end).

    Every read checks the end first; alignment is counted from start (objects are
    placed at 4-aligned file positions) and the skipped padding must be zero.
    """

    def __init__(self, data, start=0, end=None, name="object data"):
        self._data = bytes(data)
        self._start = start
        self._end = len(self._data) if end is None else end
        if not 0 <= start <= self._end <= len(self._data):
            raise FieldReadError(f"{name}: range [{start}, {end}) does not lie inside the "
                                 f"{len(self._data)} bytes given")
        self._position = start
        self._name = name

    @property
    def position(self):
        return self._position

    @property
    def remaining(self):
        return self._end - self._position

    def _take(self, count, what):
        if count < 0 or count > self.remaining:
            raise FieldReadError(
                f"{self._name}: {what} at offset {self._position}: expected {count} bytes, "
                f"found {self.remaining} before the end at offset {self._end}")
        chunk = self._data[self._position:self._position + count]
        self._position += count
        return chunk

    def _unpack(self, fmt, what):
        return struct.unpack(fmt, self._take(struct.calcsize(fmt), what))[0]

    def read_bytes(self, count):
        return self._take(count, "bytes")

    def read_bool(self):
        offset = self._position
        value = self._take(1, "bool")[0]
        if value > 1:
            raise FieldReadError(f"{self._name}: bool at offset {offset}: expected 0 or 1, "
                                 f"found {value}")
        return bool(value)

    def read_u8(self):
        return self._unpack("<B", "u8")

    def read_i16(self):
        return self._unpack("<h", "i16")

    def read_u16(self):
        return self._unpack("<H", "u16")

    def read_i32(self):
        return self._unpack("<i", "i32")

    def read_u32(self):
        return self._unpack("<I", "u32")

    def read_f32(self):
        return self._unpack("<f", "f32")

    def read_f64(self):
        return self._unpack("<d", "f64")

    def align(self):
        offset = self._position
        padding = self._take(_align_up(offset - self._start, 4) - (offset - self._start),
                             "padding to 4")
        for index, value in enumerate(padding):
            if value:
                raise FieldReadError(f"{self._name}: padding byte at offset {offset + index}: "
                                     f"expected 0, found 0x{value:02x}")

    def _read_count(self, what):
        offset = self._position
        count = self.read_i32()
        if count < 0:
            raise FieldReadError(f"{self._name}: {what} at offset {offset}: expected a "
                                 f"count >= 0, found {count}")
        return count

    def read_string_bytes(self):
        data = self._take(self._read_count("string length"), "string bytes")
        self.align()
        return data

    def read_string(self):
        offset = self._position
        data = self.read_string_bytes()
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            raise FieldReadError(f"{self._name}: string at offset {offset}: expected UTF-8, "
                                 f"found {data.hex()}") from None

    def read_array(self, read_element):
        offset = self._position
        count = self._read_count("array count")
        # Every element takes at least one byte; a larger count cannot be honest.
        if count > self.remaining:
            raise FieldReadError(f"{self._name}: array count at offset {offset}: expected at "
                                 f"most {self.remaining} elements, found {count}")
        return [read_element(self) for _ in range(count)]

    def read_map(self, read_key, read_value):
        offset = self._position
        count = self._read_count("map count")
        if count > self.remaining:
            raise FieldReadError(f"{self._name}: map count at offset {offset}: expected at "
                                 f"most {self.remaining} pairs, found {count}")
        return [(read_key(self), read_value(self)) for _ in range(count)]

    def read_pptr(self):
        return self.read_i32(), self.read_i32()

    def read_raw_block(self):
        data = self._take(self._read_count("raw block size"), "raw block bytes")
        self.align()
        return data

    def _read_floats(self, count, what):
        return tuple(self._unpack("<f", what) for _ in range(count))

    def read_vector2(self):
        return self._read_floats(2, "vector2")

    def read_vector3(self):
        return self._read_floats(3, "vector3")

    def read_vector4(self):
        return self._read_floats(4, "vector4")

    def read_quaternion(self):
        return self._read_floats(4, "quaternion")

    def read_rectf(self):
        return self._read_floats(4, "rectf")

    def read_color(self):
        return self._read_floats(4, "color")

    def read_color32(self):
        return tuple(self._take(4, "color32"))

    def read_matrix4x4(self):
        """Returns the 16 floats column by column (the order write_matrix4x4 takes)."""
        row_major = self._read_floats(16, "matrix4x4")
        return tuple(row_major[row * 4 + column] for column in range(4) for row in range(4))

    def read_aabb(self):
        return self.read_vector3(), self.read_vector3()

    def expect_end(self):
        if self.remaining:
            raise FieldReadError(f"{self._name}: end of the fields at offset {self._position}: "
                                 f"expected the end at offset {self._end}, found "
                                 f"{self.remaining} more bytes")


# Typed field lists: a field is [kind, arguments...]; a structure is a list of fields.
_SCALAR_KINDS = ("bool", "u8", "i16", "u16", "i32", "u32", "f32", "f64")
_FLOAT_TUPLE_KINDS = {"vector2": 2, "vector3": 3, "vector4": 4, "quaternion": 4, "rectf": 4,
                      "color": 4}
FIELD_KINDS = (_SCALAR_KINDS + ("string", "align", "hex", "raw", "pptr", "color32",
                                "matrix4x4", "aabb", "array", "map")
               + tuple(_FLOAT_TUPLE_KINDS))


def _is_field(value):
    return isinstance(value, (list, tuple)) and bool(value) and isinstance(value[0], str)


def _encode_item(writer, item, where):
    """An array element, map key or map value: one field, or a list of fields."""
    if _is_field(item):
        _encode_field(writer, item, where)
    elif isinstance(item, (list, tuple)):
        for index, field in enumerate(item):
            _encode_field(writer, field, f"{where}[{index}]")
    else:
        raise ValueError(f"{where}: expected a field or a list of fields, found {item!r}")


def _encode_field(writer, field, where):
    if not _is_field(field):
        raise ValueError(f"{where}: expected [kind, arguments...], found {field!r}")
    kind, args = field[0], list(field[1:])

    def need(count):
        if len(args) != count:
            raise ValueError(f"{where}: '{kind}' expects {count} argument(s), found {len(args)}")

    if kind in _SCALAR_KINDS:
        need(1)
        getattr(writer, "write_" + kind)(args[0])
    elif kind in _FLOAT_TUPLE_KINDS:
        need(_FLOAT_TUPLE_KINDS[kind])
        getattr(writer, "write_" + kind)(*args)
    elif kind == "string":
        need(1)
        writer.write_string(args[0])
    elif kind == "align":
        need(0)
        writer.align()
    elif kind == "hex":
        need(1)
        writer.write_bytes(bytes.fromhex(args[0]))
    elif kind == "raw":
        need(1)
        writer.write_raw_block(bytes.fromhex(args[0]))
    elif kind == "pptr":
        need(2)
        writer.write_pptr(*args)
    elif kind == "color32":
        need(4)
        writer.write_color32(*args)
    elif kind == "matrix4x4":
        need(1)
        writer.write_matrix4x4(args[0])
    elif kind == "aabb":
        need(2)
        writer.write_aabb(args[0], args[1])
    elif kind == "array":
        need(1)
        elements = list(args[0])
        writer.write_i32(len(elements))
        for index, element in enumerate(elements):
            _encode_item(writer, element, f"{where}.array[{index}]")
    elif kind == "map":
        need(1)
        pairs = list(args[0])
        writer.write_i32(len(pairs))
        for index, pair in enumerate(pairs):
            if not isinstance(pair, (list, tuple)) or len(pair) != 2:
                raise ValueError(f"{where}.map[{index}]: expected [key, value], found {pair!r}")
            _encode_item(writer, pair[0], f"{where}.map[{index}].key")
            _encode_item(writer, pair[1], f"{where}.map[{index}].value")
    else:
        raise ValueError(f"{where}: unknown field kind {kind!r} (known: {', '.join(FIELD_KINDS)})")


def encode_fields(fields):
    """Bytes of a typed field list, e.g. [["i32", 5], ["string", "abc"], ["pptr", 0, 3]]."""
    writer = FieldWriter()
    for index, field in enumerate(fields):
        _encode_field(writer, field, f"field {index}")
    return writer.getvalue()


def _is_container_layout(layout):
    return (isinstance(layout, (list, tuple)) and bool(layout)
            and layout[0] in ("array", "map", "hex"))


def _decode_item(reader, layout, where):
    if isinstance(layout, str) or _is_container_layout(layout):
        return _decode_field(reader, layout, where)
    if isinstance(layout, (list, tuple)):
        return [_decode_field(reader, kind, f"{where}[{index}]")
                for index, kind in enumerate(layout)]
    raise ValueError(f"{where}: expected a kind or a list of kinds, found {layout!r}")


def _decode_field(reader, layout, where):
    if isinstance(layout, str):
        kind = layout
        if kind in _SCALAR_KINDS:
            return [kind, getattr(reader, "read_" + kind)()]
        if kind in _FLOAT_TUPLE_KINDS:
            return [kind, *getattr(reader, "read_" + kind)()]
        if kind == "string":
            return [kind, reader.read_string()]
        if kind == "align":
            reader.align()
            return [kind]
        if kind == "raw":
            return [kind, reader.read_raw_block().hex()]
        if kind == "pptr":
            return [kind, *reader.read_pptr()]
        if kind == "color32":
            return [kind, *reader.read_color32()]
        if kind == "matrix4x4":
            return [kind, list(reader.read_matrix4x4())]
        if kind == "aabb":
            center, extent = reader.read_aabb()
            return [kind, list(center), list(extent)]
    elif _is_container_layout(layout):
        kind = layout[0]
        if kind == "hex" and len(layout) == 2:
            return [kind, reader.read_bytes(layout[1]).hex()]
        if kind == "array" and len(layout) == 2:
            return [kind, reader.read_array(
                lambda r: _decode_item(r, layout[1], f"{where}.array"))]
        if kind == "map" and len(layout) == 3:
            pairs = reader.read_map(lambda r: _decode_item(r, layout[1], f"{where}.key"),
                                    lambda r: _decode_item(r, layout[2], f"{where}.value"))
            return [kind, [list(pair) for pair in pairs]]
    raise ValueError(f"{where}: unknown layout {layout!r}; kinds are names such as \"i32\", "
                     f"[\"array\", ELEMENT], [\"map\", KEY, VALUE] or [\"hex\", COUNT]")


def decode_fields(data, layout, name="object data"):
    """Decodes data with a layout (a list of kinds) into a typed field list, the inverse
    of encode_fields; bytes left over after the last field are an error."""
    reader = FieldReader(data, name=name)
    fields = [_decode_field(reader, kind, f"field {index}") for index, kind in enumerate(layout)]
    reader.expect_end()
    return fields


# ---------------------------------------------------------------------------
# Engine classes: field layouts and field lists of the shader asset, the
# material and the script mapper, in their transfer order
# ---------------------------------------------------------------------------

CLASS_IDS = {"Material": 21, "Shader": 48, "ScriptMapper": 94}

CLASS_LAYOUTS = {
    # m_Name, m_Script (the shader text), m_PathName: the text asset's fields.
    "Shader": ["string", "string", "string"],
    # m_Name, m_Shader, then m_SavedProperties (type "ZentroPropertySheet", version 2): three
    # maps keyed by the property name as text; m_TexEnvs values are m_Texture, m_Scale, m_Offset.
    "Material": ["string", "pptr",
                 ["map", ["string"], ["pptr", "vector2", "vector2"]],
                 ["map", ["string"], "f32"],
                 ["map", ["string"], "color"]],
    # m_Shaders.m_ObjectToName: shader reference -> name, in the writer's (instance-ID) order.
    "ScriptMapper": [["map", "pptr", "string"]],
}


def shader_fields(name, script, path_name=""):
    """A Shader's typed field list."""
    return [["string", name], ["string", script], ["string", path_name]]


def material_fields(name, shader, tex_envs=(), floats=(), colors=()):
    """A Material's typed field list. shader is (file ID, path ID); tex_envs are
    (property, (file ID, path ID), (scale x, y), (offset x, y)); floats (property, value);
    colors (property, (r, g, b, a)). A key is the structure FastPropertyName {name}. Pairs are
    written in the order given: a name may repeat (the engine keeps its first pair)."""
    return [["string", name], ["pptr", *shader],
            ["map", [[[["string", key]], [["pptr", *texture], ["vector2", *scale], ["vector2", *offset]]]
                     for key, texture, scale, offset in tex_envs]],
            ["map", [[[["string", key]], ["f32", value]] for key, value in floats]],
            ["map", [[[["string", key]], ["color", *value]] for key, value in colors]]]


def script_mapper_fields(entries):
    """A ScriptMapper's typed field list: entries are ((file ID, path ID), name)."""
    return [["map", [[["pptr", *reference], ["string", name]] for reference, name in entries]]]


# ---------------------------------------------------------------------------
# Whole files
# ---------------------------------------------------------------------------

class SerializedFileImage:
    """Bytes of a written file and the absolute positions of its fields, so that a
    fixture can corrupt one field in place (see patch())."""

    def __init__(self, data, layout):
        self.data = data
        self.layout = layout

    def patch(self, position, fmt, value, endian=None):
        """A copy of the file with value packed at position; fmt without byte-order
        prefix, the metadata's byte order unless endian ('<' or '>') is given."""
        full = (endian or self.layout["endian"]) + fmt
        packed = struct.pack(full, value)
        return self.data[:position] + packed + self.data[position + len(packed):]


def _normalise_object(index, entry):
    if isinstance(entry, dict):
        values = dict(entry)
    else:
        entry = list(entry)
        if not 3 <= len(entry) <= 5:
            raise ValueError(f"object {index}: expected (path_id, class_id, data[, type_id"
                             f"[, destroyed]]), found {len(entry)} items")
        values = dict(zip(("path_id", "class_id", "data", "type_id", "destroyed"), entry))
    for key in ("path_id", "class_id", "data"):
        if key not in values:
            raise ValueError(f"object {index}: missing '{key}'")
    data = values["data"]
    if isinstance(data, str):
        data = bytes.fromhex(data)
    elif isinstance(data, list):
        data = encode_fields(data)
    return {"path_id": values["path_id"], "class_id": values["class_id"], "data": bytes(data),
            "type_id": values.get("type_id", values["class_id"]),
            "destroyed": values.get("destroyed", 0)}


def _normalise_external(index, entry):
    if isinstance(entry, dict):
        values = dict(entry)
    else:
        entry = list(entry)
        if len(entry) != 4:
            raise ValueError(f"external {index}: expected (text, guid, type, path_name), "
                             f"found {len(entry)} items")
        values = dict(zip(("text", "guid", "type", "path_name"), entry))
    guid = list(values.get("guid", (0, 0, 0, 0)))
    if len(guid) != 4:
        raise ValueError(f"external {index}: guid must be four 32-bit words, found {guid!r}")
    if "path_name" not in values:
        raise ValueError(f"external {index}: missing 'path_name'")
    return {"text": values.get("text", ""), "guid": guid, "type": values.get("type", 0),
            "path_name": values["path_name"]}


def build_serialized_file(objects, externals, version=9, engine_version="3.5.6f4",
                          target_platform=9, big_path_ids=False, endianness=0, type_count=0,
                          trailing_text="", data_alignment=16):
    """Writes a serialized file and returns it with the positions of its fields.

    objects: (path_id, class_id, data, type_id, destroyed) tuples (type_id defaults to
    the class ID, destroyed to 0) or dicts with those keys; data is bytes, a hex string
    or a typed field list. They are written in the order given (a reader searches the
    table by bisection, so give them in ascending path-ID order).
    externals: (text, guid four uint32, type, path_name) tuples or dicts.
    Fields the version does not have (engine version below 7, target platform below 8,
    external text below 6, GUID/type and trailing text below 5) are not written.
    type_count is written as given; no type-tree records follow it.
    endianness 1 writes every metadata number big-endian; object data are written as
    given. The data region starts at a multiple of data_alignment and every object at
    a multiple of data_alignment after it.
    """
    if not MIN_VERSION <= version <= MAX_VERSION:
        raise ValueError(f"version: expected {MIN_VERSION} to {MAX_VERSION}, found {version}")
    if endianness not in (0, 1):
        raise ValueError(f"endianness: expected 0 or 1, found {endianness}")
    if data_alignment < 1 or data_alignment & (data_alignment - 1):
        raise ValueError(f"data_alignment: expected a power of two, found {data_alignment}")
    big_flag = int(big_path_ids)
    if big_flag and version < 7:
        raise ValueError(f"big_path_ids: the flag exists from version 7 on, version is {version}")
    objects = [_normalise_object(i, entry) for i, entry in enumerate(objects)]
    externals = [_normalise_external(i, entry) for i, entry in enumerate(externals)]
    endian = ">" if endianness else "<"

    # Object starts relative to the data region's start.
    relative_starts = []
    cursor = 0
    for obj in objects:
        cursor = _align_up(cursor, data_alignment)
        relative_starts.append(cursor)
        cursor += len(obj["data"])
    data_region_size = cursor

    metadata = bytearray()
    fields = {"entries": [], "externals": []}

    def put(fmt, value, what, name=None, into=fields):
        if name is not None:
            into[name] = len(metadata)
        metadata.extend(_pack(endian + fmt, value, what))

    def put_text(text, what, name=None, into=fields):
        if name is not None:
            into[name] = len(metadata)
        metadata.extend(_text_bytes(text, what) + b"\0")

    if version >= 7:
        put_text(engine_version, "engine_version", "engine_version")
    if version >= 8:
        put("i", target_platform, "target_platform", "target_platform")
    put("i", type_count, "type_count", "type_count")
    if version >= 7:
        put("i", big_flag, "big_path_ids", "big_path_ids")
    put("i", len(objects), "object count", "object_count")
    for index, (obj, start) in enumerate(zip(objects, relative_starts)):
        entry = {}
        what = f"object {index}"
        put("q" if big_flag else "i", obj["path_id"], f"{what}.path_id", "path_id", entry)
        # In versions 2-8 the data offset is 0, so starts count from the file's start.
        put("i", start if version == 9 else start + _align_up(HEADER_SIZE, data_alignment),
            f"{what}.byte_start", "byte_start", entry)
        put("i", len(obj["data"]), f"{what}.byte_size", "byte_size", entry)
        put("i", obj["type_id"], f"{what}.type_id", "type_id", entry)
        put("h", obj["class_id"], f"{what}.class_id", "class_id", entry)
        put("H", obj["destroyed"], f"{what}.destroyed", "destroyed", entry)
        fields["entries"].append(entry)
    put("i", len(externals), "external count", "external_count")
    for index, ext in enumerate(externals):
        entry = {}
        what = f"external {index}"
        if version >= 6:
            put_text(ext["text"], f"{what}.text", "text", entry)
        if version >= 5:
            entry["guid"] = len(metadata)
            for word_index, word in enumerate(ext["guid"]):
                put("I", word, f"{what}.guid[{word_index}]")
            put("i", ext["type"], f"{what}.type", "type", entry)
        put_text(ext["path_name"], f"{what}.path_name", "path_name", entry)
        fields["externals"].append(entry)
    if version >= 5:
        put_text(trailing_text, "trailing_text", "trailing_text")

    if version == 9:
        metadata_start = HEADER_SIZE
        metadata_size = len(metadata)
        data_offset = _align_up(HEADER_SIZE + metadata_size, data_alignment)
        file_size = data_offset + data_region_size
        endianness_position = 16
        region_start = data_offset
    else:
        data_offset = 0
        region_start = _align_up(HEADER_SIZE, data_alignment) if objects else HEADER_SIZE
        data_end = region_start + data_region_size if objects else HEADER_SIZE
        metadata_size = len(metadata) + 1  # the endianness byte counts
        file_size = data_end + metadata_size
        endianness_position = data_end
        metadata_start = data_end + 1

    out = bytearray(file_size)
    out[0:16] = struct.pack(">IIII", metadata_size, file_size, version, data_offset)
    if version == 9:
        out[16] = endianness
        out[metadata_start:metadata_start + metadata_size] = metadata
    else:
        out[endianness_position] = endianness
        out[metadata_start:metadata_start + len(metadata)] = metadata
    object_starts = []
    for obj, start in zip(objects, relative_starts):
        position = region_start + start
        out[position:position + len(obj["data"])] = obj["data"]
        object_starts.append(position)

    def absolute(table):
        return {key: metadata_start + value for key, value in table.items()}

    layout = {
        "version": version, "endian": endian, "metadata_size": metadata_size,
        "file_size": file_size, "data_offset": data_offset,
        "data_end": file_size if version == 9 else file_size - metadata_size,
        "endianness_position": endianness_position, "metadata_start": metadata_start,
        "object_starts": object_starts,
        **absolute({k: v for k, v in fields.items() if isinstance(v, int)}),
        "entries": [absolute(entry) for entry in fields["entries"]],
        "externals": [absolute(entry) for entry in fields["externals"]],
    }
    return SerializedFileImage(bytes(out), layout)


def write_serialized_file(objects, externals, version=9, engine_version="3.5.6f4",
                          target_platform=9, big_path_ids=False, endianness=0, type_count=0,
                          trailing_text="", data_alignment=16):
    """The bytes of build_serialized_file (same arguments)."""
    return build_serialized_file(objects, externals, version, engine_version, target_platform,
                                 big_path_ids, endianness, type_count, trailing_text,
                                 data_alignment).data


class SerializedFileError(ValueError):
    """A refused file.

    stage: "header" (the engine refuses silently) or "metadata" (it reports);
    field, offset (absolute, in the given bytes), expected, found: what was wrong;
    reports: the messages the engine reports for this refusal, in order.
    """

    def __init__(self, stage, field, offset, expected, found, reports=()):
        super().__init__(f"{stage}: {field} at offset {offset}: expected {expected}, "
                         f"found {found}")
        self.stage = stage
        self.field = field
        self.offset = offset
        self.expected = expected
        self.found = found
        self.reports = list(reports)


class _MetadataCursor:
    """Reads metadata numbers and texts in the file's byte order, never past its end."""

    def __init__(self, data, start, end, endian, corrupted):
        self._data = data
        self.position = start
        self._end = end
        self._endian = endian
        self._corrupted = corrupted

    @property
    def remaining(self):
        return self._end - self.position

    def fail(self, field, offset, expected, found, reports=()):
        raise SerializedFileError("metadata", field, offset, expected, found,
                                  list(reports) + [self._corrupted])

    def number(self, fmt, field):
        size = struct.calcsize(fmt)
        if size > self.remaining:
            self.fail(field, self.position, f"{size} bytes before the metadata end at "
                      f"{self._end}", f"{self.remaining}")
        value = struct.unpack_from(self._endian + fmt, self._data, self.position)[0]
        self.position += size
        return value

    def text(self):
        """A text ends at its zero byte or at the metadata's end."""
        end = self._data.find(b"\0", self.position, self._end)
        if end < 0:
            value = self._data[self.position:self._end]
            self.position = self._end
        else:
            value = self._data[self.position:end]
            self.position = end + 1
        return value


def _display(text):
    return text.decode("utf-8", errors="backslashreplace")


def parse_serialized_file(data, base_offset=0, path_name=PATH_PLACEHOLDER,
                          builtin_resources=False):
    """Parses and validates a serialized file starting at base_offset inside data.

    Returns a dict (see the keys below); raises SerializedFileError on refusal.
    Positions in the result are relative to base_offset, like the file's own fields.
    builtin_resources: the file is opened as the built-in resources file, which
    skips the engine-version check.
    """
    data = bytes(data)
    length = len(data)

    def refuse_header(field, offset, expected, found):
        raise SerializedFileError("header", field, offset, expected, found)

    if base_offset < 0 or length - base_offset < HEADER_SIZE:
        refuse_header("header", base_offset, f"{HEADER_SIZE} bytes",
                      f"{max(0, length - base_offset)}")
    metadata_size, file_size, version, data_offset_field = struct.unpack_from(
        ">IIII", data, base_offset)
    header = {"metadata_size": metadata_size, "file_size": file_size, "version": version,
              "data_offset": data_offset_field, "endianness": data[base_offset + 16],
              "reserved": data[base_offset + 17:base_offset + 20].hex()}

    if metadata_size == 0xFFFFFFFF:
        refuse_header("metadata size", base_offset, "not 0xFFFFFFFF", "0xFFFFFFFF")
    # Version 0 is neither layout; it is refused as unknown like 1 and above 9.
    if not MIN_VERSION <= version <= MAX_VERSION:
        refuse_header("format version", base_offset + 8, f"{MIN_VERSION} to {MAX_VERSION}",
                      version)
    def check_file_size():
        if base_offset + file_size > length:
            refuse_header("file size", base_offset + 4,
                          f"at most {length - base_offset} (bytes after the base offset)",
                          file_size)

    if version == 9:
        check_file_size()
        if data_offset_field > file_size:
            refuse_header("data offset", base_offset + 12,
                          f"at most the file size {file_size}", data_offset_field)
        # The metadata must lie inside the file, or reading it would run past the file.
        if HEADER_SIZE + metadata_size > file_size:
            refuse_header("metadata size", base_offset,
                          f"at most file size - {HEADER_SIZE} = {file_size - HEADER_SIZE}",
                          metadata_size)
        data_offset = data_offset_field
        endianness_position = 16
        endianness = header["endianness"]
        metadata_start = HEADER_SIZE
        metadata_end = HEADER_SIZE + metadata_size
        data_end = file_size
    else:
        if metadata_size == 0:
            refuse_header("metadata size", base_offset, "at least 1 (the endianness byte)", 0)
        check_file_size()
        if metadata_size > file_size:
            refuse_header("metadata size", base_offset, f"at most the file size {file_size}",
                          metadata_size)
        data_offset = 0
        endianness_position = file_size - metadata_size
        endianness = data[base_offset + endianness_position]
        metadata_start = endianness_position + 1
        metadata_end = file_size
        data_end = file_size - metadata_size
    if endianness > 1:
        refuse_header("endianness", base_offset + endianness_position, "0 or 1", endianness)

    corrupted = MESSAGE_CORRUPTED % path_name
    cursor = _MetadataCursor(data, base_offset + metadata_start, base_offset + metadata_end,
                             ">" if endianness else "<", corrupted)
    notes = []

    engine_version = cursor.text() if version >= 7 else None
    target_platform = TARGET_PLATFORM_UNREAD
    if version >= 8:
        offset = cursor.position
        target_platform = cursor.number("i", "target platform")
        if target_platform != ACCEPTED_TARGET_PLATFORM:
            cursor.fail("target platform", offset, ACCEPTED_TARGET_PLATFORM, target_platform,
                        [MESSAGE_BUILD_TARGET % target_platform])
    # Type-tree records have no layout a player can step over: reading on would take their
    # bytes for the fields that follow, so a file that has any is refused.
    offset = cursor.position
    type_count = cursor.number("i", "type count")
    if type_count != 0:
        cursor.fail("type count", offset, "0 (type trees cannot be read by this player)",
                    type_count, [MESSAGE_TYPE_TREES])
    big_path_ids = cursor.number("i", "big path-ID flag") if version >= 7 else 0

    entry_size = (8 if big_path_ids else 4) + 4 + 4 + 4 + 2 + 2
    offset = cursor.position
    object_count = cursor.number("i", "object count")
    # A negative or impossible count would make the engine reserve a huge table.
    if object_count < 0 or object_count * entry_size > cursor.remaining:
        cursor.fail("object count", offset,
                    f"0 to {cursor.remaining // entry_size} ({entry_size}-byte entries in "
                    f"{cursor.remaining} bytes)", object_count)
    objects = []
    for index in range(object_count):
        entry_offset = cursor.position
        raw_path_id = cursor.number("q" if big_path_ids else "i", f"object {index} path ID")
        start_offset = cursor.position
        byte_start = cursor.number("i", f"object {index} byte start")
        size_offset = cursor.position
        byte_size = cursor.number("i", f"object {index} byte size")
        type_id = cursor.number("i", f"object {index} type ID")
        class_id = cursor.number("h", f"object {index} class ID")
        destroyed = cursor.number("H", f"object {index} destroyed")
        if byte_start < 0:
            cursor.fail(f"object {index} byte start", start_offset, "at least 0", byte_start)
        if byte_size < 0:
            cursor.fail(f"object {index} byte size", size_offset, "at least 0", byte_size)
        absolute_start = byte_start + data_offset
        if absolute_start + byte_size > INT32_MAX:
            cursor.fail(f"object {index} byte start + size", start_offset,
                        f"at most {INT32_MAX}",
                        f"{absolute_start} + {byte_size} (data offset {data_offset} added)")
        if absolute_start + byte_size > data_end:
            cursor.fail(f"object {index} byte start + size", start_offset,
                        f"at most the data end {data_end}",
                        f"{absolute_start} + {byte_size} = {absolute_start + byte_size}")
        # Only the low 32 bits of a 64-bit path ID are kept.
        path_id = struct.unpack("<i", struct.pack("<I", raw_path_id & 0xFFFFFFFF))[0]
        if objects and path_id <= objects[-1]["path_id"]:
            notes.append(f"object {index} (path ID {path_id}, entry at offset {entry_offset}) "
                         f"is not in ascending path-ID order; a bisection lookup may miss it")
        objects.append({
            "path_id": path_id, "byte_start": absolute_start, "byte_size": byte_size,
            "type_id": type_id, "class_id": class_id, "destroyed": destroyed,
            "data": data[base_offset + absolute_start:base_offset + absolute_start + byte_size],
        })

    if objects and not builtin_resources:
        text = engine_version or b""
        if b"\n" in text:
            matches = text.split(b"\n", 1)[1] == b"1"
            expected = "'1' after the first line break"
        else:
            matches = text == EXPECTED_ENGINE_VERSION
            expected = repr(EXPECTED_ENGINE_VERSION.decode())
        if not matches:
            cursor.fail("engine version", base_offset + metadata_start, expected,
                        repr(_display(text)) if version >= 7 else "no version text (version "
                        f"{version} files have none)",
                        [MESSAGE_ENGINE_VERSION % (path_name, _display(text))])

    min_external_size = (1 if version >= 6 else 0) + (20 if version >= 5 else 0) + 1
    offset = cursor.position
    external_count = cursor.number("i", "external reference count")
    if external_count < 0 or external_count * min_external_size > cursor.remaining:
        cursor.fail("external reference count", offset,
                    f"0 to {cursor.remaining // min_external_size} (references of at least "
                    f"{min_external_size} bytes in {cursor.remaining} bytes)", external_count)
    externals = []
    for index in range(external_count):
        reference = {"text": None, "guid": None, "type": None}
        if version >= 6:
            reference["text"] = _display(cursor.text())
        if version >= 5:
            reference["guid"] = [cursor.number("I", f"external {index} GUID")
                                 for _ in range(4)]
            reference["type"] = cursor.number("i", f"external {index} type")
        reference["path_name"] = _display(cursor.text())
        externals.append(reference)
    trailing_text = _display(cursor.text()) if version >= 5 else None

    return {
        "header": header,
        "version": version,
        "base_offset": base_offset,
        "endianness": endianness,
        "metadata_start": metadata_start,
        "metadata_size": metadata_size,
        "metadata_unused": cursor.remaining,
        "data_offset": data_offset,
        "data_end": data_end,
        "file_size": file_size,
        "engine_version": None if engine_version is None else _display(engine_version),
        "target_platform": target_platform,
        "type_count": type_count,
        "big_path_ids": big_path_ids,
        "objects": objects,
        "externals": externals,
        "trailing_text": trailing_text,
        # Every report comes with a refusal: an accepted file is opened without any.
        "reports": [],
        "notes": notes,
        # Big-endian files are opened but their objects are never read.
        "objects_readable": endianness == 0,
    }


# ---------------------------------------------------------------------------
# Corpus of valid and corrupt files
# ---------------------------------------------------------------------------

_OBJECT_FIELDS = [
    [["string", "Main"], ["i32", 7], ["pptr", 0, 2]],
    [["vector3", 1.0, 2.0, 3.0], ["quaternion", 0.0, 0.0, 0.0, 1.0], ["bool", 1], ["align"]],
    [["i32", -1], ["u8", 5]],  # 5 bytes: ends off a multiple of 4
]


def _standard_objects(path_ids=(1, 2, 5), class_ids=(1, 4, 114)):
    return [{"path_id": p, "class_id": c, "data": f}
            for p, c, f in zip(path_ids, class_ids, _OBJECT_FIELDS)]


_STANDARD_EXTERNALS = [{"text": "", "guid": [0x01234567, 0x89ABCDEF, 0x0BADF00D, 0xCAFEBABE],
                        "type": 2, "path_name": "library/shared assets"}]


def _corpus_cases():
    """(name, bytes, expectation) for every corpus file; expectation holds
    'expect' ('accept'/'refuse'), 'reason', and for refusals 'stage' and 'field'."""
    cases = []

    def add(name, data, expect, reason, stage=None, field=None, **options):
        cases.append((name, data, {"expect": expect, "reason": reason, "stage": stage,
                                   "field": field, **options}))

    def build(**arguments):
        arguments.setdefault("objects", _standard_objects())
        arguments.setdefault("externals", _STANDARD_EXTERNALS)
        return build_serialized_file(**arguments)

    basic = build()
    layout = basic.layout
    add("v9_basic.bin", basic.data, "accept",
        "three objects (the last ends exactly at the data end) and one external reference")
    add("v9_object_at_data_end.bin",
        build(objects=[{"path_id": 1, "class_id": 1, "data": _OBJECT_FIELDS[2]}]).data,
        "accept", "the only object's 5 bytes end exactly at the data end (the file size)")
    add("v9_no_objects_any_version_text.bin",
        build(objects=[], engine_version="9.9.9x1").data, "accept",
        "without objects the engine version text is not checked")
    add("v9_version_text_line_break.bin", build(engine_version="any first line\n1").data,
        "accept", "a version text with a line break passes when the rest is \"1\"")
    add("v9_big_path_ids.bin",
        build(big_path_ids=True, objects=_standard_objects(
            path_ids=(1, 0x100000002, 0x7FFFFFFF00000005))).data,
        "accept", "64-bit path IDs; only the low 32 bits are kept (1, 2, 5)")
    destroyed = _standard_objects()
    destroyed[1]["destroyed"] = 1
    add("v9_destroyed_object.bin", build(objects=destroyed).data, "accept",
        "path ID 2 is marked destroyed: it is not available and reading it produces nothing")
    add("v9_big_endian.bin", build(endianness=1).data, "accept",
        "metadata big-endian (every number swapped); the objects are never read and keep "
        "their constructed state")
    add("v8_layout.bin", build(version=8).data, "accept",
        "metadata at the end after its endianness byte; data offset 0")
    add("v7_layout.bin", build(version=7).data, "accept", "version 7: no target platform field")
    add("v6_no_objects.bin", build(version=6, objects=[]).data, "accept",
        "version 6: no engine version text, external references with their text")
    add("v5_no_objects.bin", build(version=5, objects=[]).data, "accept",
        "version 5: external references without the text, GUID and type present")
    add("v2_no_objects.bin", build(version=2, objects=[]).data, "accept",
        "version 2: external references are only a path name; no trailing text")

    add("empty.bin", b"", "refuse", "shorter than the 20-byte header", "header", "header")
    add("truncated_header_19.bin", basic.data[:19], "refuse",
        "19 bytes: shorter than the 20-byte header", "header", "header")
    for bad_version in (10, 1, 0):
        add(f"version_{bad_version}.bin", basic.patch(8, "I", bad_version, ">"), "refuse",
            f"format version {bad_version} is refused"
            + (" (0 is neither layout)" if bad_version == 0 else ""),
            "header", "format version")
    add("v9_metadata_size_ffffffff.bin", basic.patch(0, "I", 0xFFFFFFFF, ">"), "refuse",
        "metadata size 0xFFFFFFFF", "header", "metadata size")
    add("v9_truncated_file.bin", basic.data[:-1], "refuse",
        "the header's file size is one byte more than the file holds", "header", "file size")
    add("v9_data_offset_past_file_size.bin",
        basic.patch(12, "I", layout["file_size"] + 1, ">"), "refuse",
        "data offset beyond the file size", "header", "data offset")
    add("v9_metadata_past_file_size.bin",
        basic.patch(0, "I", layout["file_size"] - HEADER_SIZE + 1, ">"), "refuse",
        "the metadata would run one byte past the file's end", "header", "metadata size")
    add("v9_endianness_2.bin", basic.data[:16] + b"\x02" + basic.data[17:], "refuse",
        "endianness byte 2 (header byte 16)", "header", "endianness")
    v8 = build(version=8)
    position = v8.layout["endianness_position"]
    add("v8_endianness_2.bin", v8.data[:position] + b"\x02" + v8.data[position + 1:], "refuse",
        "endianness byte 2 (the first metadata byte at file size - metadata size)",
        "header", "endianness")
    add("v8_metadata_size_0.bin", v8.patch(0, "I", 0, ">"), "refuse",
        "versions 2-8 need at least the endianness byte", "header", "metadata size")
    add("v8_metadata_size_past_file_size.bin",
        v8.patch(0, "I", v8.layout["file_size"] + 1, ">"), "refuse",
        "metadata size beyond the file size", "header", "metadata size")

    last = layout["entries"][-1]
    last_size = len(encode_fields(_OBJECT_FIELDS[2]))
    add("v9_object_past_data_end.bin", basic.patch(last["byte_size"], "i", last_size + 1),
        "refuse", "the last object's start + size is one byte past the data end",
        "metadata", "object 2 byte start + size")
    v8_last = v8.layout["entries"][-1]
    add("v8_object_past_data_end.bin", v8.patch(v8_last["byte_size"], "i", last_size + 1),
        "refuse", "the last object runs one byte into the metadata (data end = file size - "
        "metadata size)", "metadata", "object 2 byte start + size")
    first = layout["entries"][0]
    add("v9_negative_byte_start.bin", basic.patch(first["byte_start"], "i", -4), "refuse",
        "object byte start -4", "metadata", "object 0 byte start")
    add("v9_negative_byte_size.bin", basic.patch(first["byte_size"], "i", -1), "refuse",
        "object byte size -1", "metadata", "object 0 byte size")
    overflow = SerializedFileImage(basic.patch(first["byte_start"], "i", 0x7FFFFFF0), layout)
    add("v9_start_size_overflow.bin", overflow.patch(first["byte_size"], "i", 0x20), "refuse",
        "byte start 0x7FFFFFF0 + size 0x20 overflows 32 bits", "metadata",
        "object 0 byte start + size")
    add("v9_wrong_engine_version.bin", build(engine_version="3.5.6f5").data, "refuse",
        "engine version differs from 3.5.6f4 in one character", "metadata", "engine version")
    add("v5_objects_no_version_text.bin", build(version=5).data, "refuse",
        "version 5 has no engine version text, so a file with objects fails the version "
        "check (actual version empty)", "metadata", "engine version")
    add("v9_platform_2.bin", basic.patch(layout["target_platform"], "i", 2), "refuse",
        "target platform 2", "metadata", "target platform")
    add("v9_type_count_1.bin", build(type_count=1).data, "refuse",
        "type count 1: type-tree records cannot be stepped over, so the file is refused",
        "metadata", "type count")
    add("v9_type_count_1_wrong_version.bin", build(type_count=1, engine_version="3.5.6f5").data,
        "refuse", "a non-zero type count is refused before the engine version is checked",
        "metadata", "type count")
    add("v5_objects_type_count_1.bin", build(version=5, type_count=1).data, "refuse",
        "version 5 with objects: the type count is refused before the engine version check",
        "metadata", "type count")
    add("v9_truncated_metadata.bin",
        basic.patch(0, "I", layout["type_count"] + 2 - HEADER_SIZE, ">"), "refuse",
        "the metadata size ends the metadata two bytes into the type count",
        "metadata", "type count")
    add("v9_metadata_cut_in_object_table.bin",
        basic.patch(0, "I", first["byte_size"] - HEADER_SIZE, ">"), "refuse",
        "the metadata ends inside the first object entry, so the object count promises more "
        "entries than the metadata holds", "metadata", "object count")
    add("v9_negative_object_count.bin", basic.patch(layout["object_count"], "i", -1), "refuse",
        "object count -1", "metadata", "object count")
    add("v9_huge_object_count.bin", basic.patch(layout["object_count"], "i", 0x7FFFFFFF),
        "refuse", "object count 0x7FFFFFFF, far more entries than the metadata holds",
        "metadata", "object count")
    add("v9_negative_external_count.bin", basic.patch(layout["external_count"], "i", -1),
        "refuse", "external reference count -1", "metadata", "external reference count")
    return cases


def _json_result(result, layouts=None):
    """A parse result with bytes as hex (and decoded fields where a layout is given)."""
    out = dict(result)
    out["objects"] = []
    for obj in result["objects"]:
        item = dict(obj)
        item["data"] = obj["data"].hex()
        layout = (layouts or {}).get(str(obj["path_id"]))
        if layout is not None:
            item["fields"] = decode_fields(obj["data"], layout,
                                           name=f"object with path ID {obj['path_id']}")
        out["objects"].append(item)
    return out


def _json_error(error):
    return {"accepted": False, "stage": error.stage, "field": error.field,
            "offset": error.offset, "expected": str(error.expected), "found": str(error.found),
            "reports": error.reports, "error": str(error)}


def write_corpus(directory):
    """Writes every corpus file and manifest.json into directory; returns the manifest.

    Each file is parsed back here and must reach the stated conclusion, so the
    manifest and the parser never disagree."""
    os.makedirs(directory, exist_ok=True)
    entries = []
    for name, data, expectation in _corpus_cases():
        with open(os.path.join(directory, name), "wb") as stream:
            stream.write(data)
        entry = {"file": name, **{k: v for k, v in expectation.items() if v is not None}}
        try:
            result = parse_serialized_file(data)
        except SerializedFileError as error:
            if expectation["expect"] != "refuse" or error.stage != expectation["stage"] \
                    or error.field != expectation["field"]:
                raise RuntimeError(f"corpus file {name}: expected {expectation}, "
                                   f"parser refused: {error}") from None
            entry.update(offset=error.offset, expected=str(error.expected),
                         found=str(error.found), reports=error.reports)
        else:
            if expectation["expect"] != "accept":
                raise RuntimeError(f"corpus file {name}: expected {expectation}, "
                                   f"parser accepted it")
            summary = _json_result(result)
            entry["reports"] = result["reports"]
            for key in ("version", "endianness", "engine_version", "target_platform",
                        "type_count", "big_path_ids", "data_offset", "data_end", "externals",
                        "trailing_text", "objects_readable"):
                entry[key] = summary[key]
            entry["objects"] = summary["objects"]
        entries.append(entry)
    manifest = {
        "description": "Serialized files for reader tests and as fuzzing seeds. 'expect' is "
                       "what a reader must conclude; 'stage' header refusals are silent, "
                       "metadata refusals report 'reports' in order. '{path}' in a report "
                       "stands for the path the file was opened with. Object data are field "
                       "lists, not any engine class's layout.",
        "path_placeholder": PATH_PLACEHOLDER,
        "files": entries,
    }
    with open(os.path.join(directory, "manifest.json"), "w", encoding="utf-8") as stream:
        json.dump(manifest, stream, indent=2)
        stream.write("\n")
    return manifest


# ---------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------

_RECIPE_KEYS = ("objects", "externals", "version", "engine_version", "target_platform",
              "big_path_ids", "endianness", "type_count", "trailing_text", "data_alignment")


def _command_write(recipe_path, out_path):
    with open(recipe_path, encoding="utf-8") as stream:
        recipe = json.load(stream)
    unknown = sorted(set(recipe) - set(_RECIPE_KEYS))
    if unknown:
        raise ValueError(f"{recipe_path}: unknown key(s) {', '.join(unknown)} "
                         f"(known: {', '.join(_RECIPE_KEYS)})")
    recipe.setdefault("objects", [])
    recipe.setdefault("externals", [])
    data = write_serialized_file(**recipe)
    with open(out_path, "wb") as stream:
        stream.write(data)


def _command_parse(arguments):
    with open(arguments.file, "rb") as stream:
        data = stream.read()
    layouts = None
    if arguments.fields:
        with open(arguments.fields, encoding="utf-8") as stream:
            layouts = json.load(stream)
    try:
        result = parse_serialized_file(data, base_offset=arguments.base_offset,
                                       path_name=arguments.file,
                                       builtin_resources=arguments.builtin_resources)
    except SerializedFileError as error:
        print(json.dumps(_json_error(error), indent=2))
        return 1
    try:
        output = {"accepted": True, **_json_result(result, layouts)}
    except ValueError as error:
        print(json.dumps({"accepted": True, "fields_error": str(error)}, indent=2))
        return 1
    print(json.dumps(output, indent=2))
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    write = commands.add_parser("write", help="write a file from a JSON recipe")
    write.add_argument("recipe")
    write.add_argument("out")
    parse = commands.add_parser("parse", help="parse a file and print it as JSON "
                                              "(exit 1 when refused)")
    parse.add_argument("file")
    parse.add_argument("--fields", help="JSON object: path ID -> list of kinds to decode")
    parse.add_argument("--base-offset", type=int, default=0)
    parse.add_argument("--builtin-resources", action="store_true")
    corpus = commands.add_parser("corpus", help="write the corpus and manifest.json")
    corpus.add_argument("directory")
    arguments = parser.parse_args(argv)
    try:
        if arguments.command == "write":
            _command_write(arguments.recipe, arguments.out)
            return 0
        if arguments.command == "parse":
            return _command_parse(arguments)
        manifest = write_corpus(arguments.directory)
        print(f"wrote {len(manifest['files'])} files and manifest.json to "
              f"{arguments.directory}")
        return 0
    except (OSError, ValueError) as error:
        print(f"serialized_file_fixture: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
