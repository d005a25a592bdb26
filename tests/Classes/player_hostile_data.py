#!/usr/bin/python3
"""Hostile Data: the player runs on copies of the sample Data folder, each damaged in one way,
and must end every case in one of two ways: a clear error that names the damaged file (exit code
1), or running on with a report (exit code 0). A crash, a hang, a sanitizer report or an error
that names no file fails the case.

    player_hostile_data.py <zentro-player> <sample Data folder> <work folder> [--gles 1|2] [case name...]

--gles chooses the player's graphics device (the player's own choice without it).

Each row of CASES is (name, damage, outcome): damage changes the copied Data folder, outcome says
how the run must end and what its output must hold. New rows need only a damage function (the
helpers below cover files, headers, the object table and object bytes).
"""

import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

FRAMES = 5
# A hang is what this catches; an AddressSanitizer player on a loaded machine starts in seconds.
TIMEOUT_SECONDS = 120
HEADER_SIZE = 20
ENTRY_SIZE = 20  # path ID, byte start, byte size, type ID (int32 each), class ID, destroyed (int16 each)
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "==ABORTING")

# Class IDs and the places of the sample mainData's objects (content/managers.json and
# content/levels/Start.json; slot i of the global managers is stored under path ID i + 1).
GAME_OBJECT = 1
TRANSFORM = 4
MESH_RENDERER = 23
MESH = 43
MONO_BEHAVIOUR = 114
TIME_MANAGER_PATH_ID = 8
# The classes whose numbers the out-of-range rows damage.
ELLIPSOID_PARTICLE_EMITTER = 15
CAMERA = 20
MATERIAL = 21
PARTICLE_RENDERER = 26
RENDER_TEXTURE = 84
GUI_TEXTURE = 131
PARTICLE_SYSTEM = 198


# --- The serialized file's layout (format version 9, little-endian metadata) ---

class SerializedFile:
    """The header and object table of a file as bytes, with the positions of every field."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.metadata_size, self.file_size, self.version, self.data_offset = struct.unpack_from(">IIII", data, 0)
        if self.version != 9 or data[16] != 0:
            raise ValueError("the sample data are version 9, little-endian files")
        position = data.index(b"\0", HEADER_SIZE) + 1  # engine version text
        position += 12  # target platform, type count, big path-ID flag
        self.object_count_offset = position
        (count,) = struct.unpack_from("<i", data, position)
        position += 4
        self.entries = {}
        for index in range(count):
            path_id, start, size, type_id, class_id, destroyed = struct.unpack_from("<iiiihH", data, position)
            self.entries[path_id] = {"offset": position, "start": start + self.data_offset, "size": size,
                                     "class_id": class_id, "index": index}
            position += ENTRY_SIZE

    def entry_of_class(self, class_id):
        return next(path_id for path_id, entry in sorted(self.entries.items()) if entry["class_id"] == class_id)

    def set_header(self, offset, value):
        struct.pack_into(">I", self.data, offset, value & 0xFFFFFFFF)

    def set_entry(self, path_id, field, fmt, value):
        field_offsets = {"start": 4, "size": 8, "class_id": 16}
        struct.pack_into("<" + fmt, self.data, self.entries[path_id]["offset"] + field_offsets[field], value)

    def set_object_bytes(self, path_id, offset, fmt, *values):
        struct.pack_into("<" + fmt, self.data, self.entries[path_id]["start"] + offset, *values)

    def object_bytes(self, path_id):
        entry = self.entries[path_id]
        return self.data[entry["start"]:entry["start"] + entry["size"]]


# --- Damage helpers: each returns a function of the Data folder ---

def edit(name, change):
    """Opens the file as a SerializedFile, lets change modify it, writes it back."""
    def damage(data_folder):
        path = os.path.join(data_folder, name)
        with open(path, "rb") as stream:
            file = SerializedFile(stream.read())
        change(file)
        with open(path, "wb") as stream:
            stream.write(file.data)
    return damage


def truncate(name, length):
    def damage(data_folder):
        path = os.path.join(data_folder, name)
        size = os.path.getsize(path)
        with open(path, "r+b") as stream:
            stream.truncate(length(size) if callable(length) else length)
    return damage


def make_folder(name):
    def damage(data_folder):
        path = os.path.join(data_folder, name)
        os.remove(path)
        os.mkdir(path)
        with open(os.path.join(path, "inside"), "wb") as stream:
            stream.write(b"not a serialized file")
    return damage


def copy_folder(name):
    """Replaces the link to a folder of the sample data (Managed) with a copy that may be damaged."""
    def damage(data_folder):
        path = os.path.join(data_folder, name)
        source = os.path.realpath(path)
        os.remove(path)
        shutil.copytree(source, path)
    return damage


def make_fifo(name):
    """A named pipe that nobody writes to in place of the file: opening it for reading waits."""
    def damage(data_folder):
        path = os.path.join(data_folder, name)
        os.remove(path)
        os.mkfifo(path)
    return damage


def swap(first, second):
    def damage(data_folder):
        a, b = os.path.join(data_folder, first), os.path.join(data_folder, second)
        os.rename(a, a + ".swap")
        os.rename(b, a)
        os.rename(a + ".swap", b)
    return damage


def flip_bytes(name, seed, count, where):
    """Flips count random bytes, chosen with the seed, inside the range where(file) gives."""
    def change(file):
        start, end = where(file)
        chooser = random.Random(seed)
        for _ in range(count):
            file.data[chooser.randrange(start, end)] ^= chooser.randrange(1, 256)
    return edit(name, change)


def objects_of_class(class_id):
    """The object data region of the first object of the class."""
    def where(file):
        entry = file.entries[file.entry_of_class(class_id)]
        return entry["start"], entry["start"] + max(entry["size"], 1)
    return where


def all_objects(file):
    return file.data_offset, file.file_size


def time_manager(fixed_step=0.02, maximum_step=1.0 / 3.0, scale=1.0):
    return edit("mainData", lambda file: file.set_object_bytes(TIME_MANAGER_PATH_ID, 0, "fff", fixed_step,
                                                               maximum_step, scale))


def first_transform_with_children(file):
    for path_id, entry in sorted(file.entries.items()):
        if entry["class_id"] == 4 and struct.unpack_from("<i", file.data, entry["start"] + 48)[0] > 0:
            return path_id
    raise ValueError("no transform with children in the file")


def damaged_transform(file):
    """A NaN position, a first child that is not in the file, and the transform as its own father."""
    path_id = first_transform_with_children(file)
    file.set_object_bytes(path_id, 24, "f", math.nan)
    file.set_object_bytes(path_id, 52, "ii", 0, 9999)
    size = file.entries[path_id]["size"]
    file.set_object_bytes(path_id, size - 8, "ii", 0, path_id)


def renderer_owned_by_a_transform(file):
    """The first mesh renderer's game-object reference names the first transform instead."""
    renderer = file.entry_of_class(MESH_RENDERER)
    file.set_object_bytes(renderer, 0, "ii", 0, file.entry_of_class(TRANSFORM))


def skin_of_mesh(file, name):
    """The object offset of the first skin record of the named mesh (its fields in order: name,
    submeshes of 48 bytes, compression byte, index buffer, skin records of 32 bytes), and the
    record count."""
    encoded = name.encode()
    for path_id, entry in sorted(file.entries.items()):
        if entry["class_id"] != MESH:
            continue
        data = bytes(file.object_bytes(path_id))
        (length,) = struct.unpack_from("<i", data, 0)
        if data[4:4 + length] != encoded:
            continue
        align = lambda offset: (offset + 3) & ~3
        offset = align(4 + length)
        (submeshes,) = struct.unpack_from("<i", data, offset)
        offset = align(offset + 4 + 48 * submeshes + 1)
        (index_bytes,) = struct.unpack_from("<i", data, offset)
        offset = align(offset + 4 + index_bytes)
        (records,) = struct.unpack_from("<i", data, offset)
        return path_id, offset + 4, records
    raise ValueError(f"no mesh named {name!r} in the file")


def negative_bone_index(file):
    """The skinned character's mesh: the second bone index of its fourth vertex becomes -1."""
    path_id, skin, records = skin_of_mesh(file, "Character Skin")
    if records != 8:
        raise ValueError(f"the character's skin has {records} records, expected one per vertex (8)")
    file.set_object_bytes(path_id, skin + 3 * 32 + 16 + 4, "i", -1)


def huge_children_count(file):
    file.set_object_bytes(first_transform_with_children(file), 48, "i", 0x7FFFFFF0)


def component_becomes_game_object(file):
    file.set_entry(file.entry_of_class(MONO_BEHAVIOUR), "class_id", "h", GAME_OBJECT)


def component_class_cannot_be_produced(file):
    file.set_entry(file.entry_of_class(MONO_BEHAVIOUR), "class_id", "h", 0x7FFF)


def shorter_object(file):
    path_id = first_transform_with_children(file)
    file.set_entry(path_id, "size", "i", file.entries[path_id]["size"] - 12)


def impossible_object_size(file):
    file.set_entry(file.entry_of_class(4), "size", "i", 0x7FFFFF00)


def negative_object_start(file):
    file.set_entry(file.entry_of_class(4), "start", "i", -64)


def impossible_object_count(file):
    struct.pack_into("<i", file.data, file.object_count_offset, 0x40000000)


def set_field(class_id, offset, fmt, *values):
    """Sets a field of the first object of the class at a fixed offset (from the object's end when
    negative)."""
    def change(file):
        path_id = file.entry_of_class(class_id)
        start = offset if offset >= 0 else file.entries[path_id]["size"] + offset
        file.set_object_bytes(path_id, start, fmt, *values)
    return change


def set_at_values(class_id, known, fmt, *values):
    """Sets a field found by the sample's values around it: the first object of the class whose
    bytes hold known (bytes) gets the values written where known starts. Fields after variable-
    length ones need no parsing this way."""
    def change(file):
        for path_id, entry in sorted(file.entries.items()):
            at = bytes(file.object_bytes(path_id)).find(known) if entry["class_id"] == class_id else -1
            if at >= 0:
                file.set_object_bytes(path_id, at, fmt, *values)
                return
        raise ValueError(f"no object of class {class_id} holds the sample's values {known.hex()}")
    return change


# The Sparks system's UV module: "tilesX", "tilesY", "animationType", "rowIndex", "cycles".
SPARKS_UV_TILES = struct.pack("<iiiif", 2, 2, 0, 0, 1.0)


def curve_end(data, at):
    """Where an "AnimationCurve" starting at at ends: key count, 16-byte keys, two infinity modes."""
    (count,) = struct.unpack_from("<i", data, at)
    return at + 4 + 16 * count + 8 if 0 <= count <= 64 else None


def uv_frame_over_time(scalar):
    """The Sparks UV module's "frameOverTime" scalar: the "MinMaxCurve" (scalar, two curves, a 16-bit
    state) that ends where "tilesX" starts, after the module's "enabled" flag."""
    def change(file):
        for path_id, entry in sorted(file.entries.items()):
            data = bytes(file.object_bytes(path_id))
            tiles = data.find(SPARKS_UV_TILES) if entry["class_id"] == PARTICLE_SYSTEM else -1
            for at in range(tiles - 1, 0, -1):
                end = curve_end(data, at + 4)
                end = curve_end(data, end) if end is not None else None
                if data[at - 1] == 1 and end is not None and end + 2 == tiles:
                    file.set_object_bytes(path_id, at, "f", scalar)
                    return
        raise ValueError("no UV module with the sample's tiles")
    return change


# --- Outcomes ---

class Fatal:
    """Exit code 1, with the given lines (regular expressions, in order) in the output."""

    def __init__(self, *lines):
        self.code = 1
        self.lines = lines


class RunsOn:
    """Exit code 0 after the frames, with the given reports (regular expressions, in order)."""

    def __init__(self, *lines):
        self.code = 0
        self.lines = lines + (r"-> applicationWillTerminate\(\)",)


MAIN_DATA_UNREADABLE = (r"The main data file '.*/mainData' cannot be read: .+",
                        r"PlayerInitEngineNoGraphics settings: Could not preload global game manager #0")
# A level file of the build, or its shared-assets file, that cannot be read ends the start: the
# player would stand on the level before it, an empty screen.
def level_file_unreadable(name, index):
    return (rf"The file '.*/{re.escape(name)}' of the level '.*' \(index {index}\) is not a readable serialized "
            r"file: .+", r"   level files check failed")
CORRUPTED_MAIN_DATA = (r"Failed to read file '.*/mainData' because it is corrupted\.",) + MAIN_DATA_UNREADABLE

CASES = [
    # Whole files.
    ("mainData truncated to 19 bytes", truncate("mainData", 19), Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData truncated to half", truncate("mainData", lambda size: size // 2), Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData of zero length", truncate("mainData", 0), Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData is a folder", make_folder("mainData"),
     Fatal(r"No mainData file was found, quitting player!", r"   engine intialization failed")),
    ("mainData swapped with level0", swap("mainData", "level0"),
     Fatal(r"The main data file '.*/mainData': the object with path ID 1 is of class GameObject \(class ID 1\); "
           r"global game manager #0 must be of class PlayerSettings \(class ID 129\)",
           r"PlayerInitEngineNoGraphics settings: Could not preload global game manager #0")),
    ("sharedassets0.assets truncated", truncate("sharedassets0.assets", lambda size: size - 7),
     Fatal(*level_file_unreadable("sharedassets0.assets", 0))),
    ("sharedassets0.assets of zero length", truncate("sharedassets0.assets", 0),
     Fatal(*level_file_unreadable("sharedassets0.assets", 0))),
    # The second level, which a first level that only starts the game loads at once.
    ("level0 truncated to half", truncate("level0", lambda size: size // 2), Fatal(*level_file_unreadable("level0", 1))),
    ("level0 of zero length", truncate("level0", 0), Fatal(*level_file_unreadable("level0", 1))),
    ("level0 header: version 10", edit("level0", lambda file: file.set_header(8, 10)),
     Fatal(*level_file_unreadable("level0", 1))),
    ("sharedassets1.assets truncated", truncate("sharedassets1.assets", lambda size: size - 7),
     Fatal(*level_file_unreadable("sharedassets1.assets", 1))),
    ("sharedassets0.assets is a folder", make_folder("sharedassets0.assets"), RunsOn()),
    ("sharedassets0.assets swapped with sharedassets1.assets", swap("sharedassets0.assets", "sharedassets1.assets"),
     RunsOn()),
    # Headers.
    ("mainData header: version 10", edit("mainData", lambda file: file.set_header(8, 10)),
     Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData header: metadata size 0xFFFFFFFF", edit("mainData", lambda file: file.set_header(0, 0xFFFFFFFF)),
     Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData header: file size beyond the file", edit("mainData", lambda file: file.set_header(4, 0x7FFFFFFF)),
     Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData header: data offset beyond the file", edit("mainData", lambda file: file.set_header(12, 0x10000)),
     Fatal(*MAIN_DATA_UNREADABLE)),
    ("mainData header: flipped bytes", flip_bytes("mainData", 7, 3, lambda file: (0, HEADER_SIZE)),
     Fatal(*MAIN_DATA_UNREADABLE)),
    # The object table.
    ("mainData table: impossible object count", edit("mainData", impossible_object_count),
     Fatal(*CORRUPTED_MAIN_DATA)),
    ("mainData table: impossible object size", edit("mainData", impossible_object_size),
     Fatal(*CORRUPTED_MAIN_DATA)),
    ("mainData table: negative object start", edit("mainData", negative_object_start),
     Fatal(*CORRUPTED_MAIN_DATA)),
    ("mainData table: a script behaviour's class ID made a game object's",
     edit("mainData", component_becomes_game_object), RunsOn()),
    ("mainData table: a class ID that cannot be produced", edit("mainData", component_class_cannot_be_produced),
     RunsOn(r"Could not produce class with ID 32767")),
    ("mainData table: an object four bytes shorter", edit("mainData", shorter_object),
     RunsOn(r"The file '.*/mainData' is corrupted! Remove it and launch zentro again!")),
    # Objects.
    ("mainData: a Transform with a NaN position, a missing child and itself as father",
     edit("mainData", damaged_transform),
     RunsOn(r"CheckConsistency: Transform .* has a parent chain that loops back to it\. Making it a root\.",
            r"CheckConsistency: Transform child can't be loaded")),
    ("mainData: a Transform with an impossible child count", edit("mainData", huge_children_count), RunsOn()),
    ("mainData: flipped bytes in the game objects", flip_bytes("mainData", 11, 8, objects_of_class(GAME_OBJECT)),
     None),
    ("mainData: flipped bytes in the script behaviour", flip_bytes("mainData", 13, 8, objects_of_class(MONO_BEHAVIOUR)),
     None),
] + [
    (f"mainData: flipped bytes in the objects, seed {seed}", flip_bytes("mainData", seed, 24, all_objects), None)
    for seed in range(1, 9)
] + [
    (f"sharedassets0.assets: flipped bytes in the objects, seed {seed}",
     flip_bytes("sharedassets0.assets", seed, 12, all_objects), None)
    for seed in range(1, 4)
] + [
    (f"mainData: Fixed Timestep {value}", time_manager(fixed_step=value), RunsOn())
    for value in (0.0, math.nan, 1e-30, -1.0)
] + [
    (f"mainData: time scale {value}", time_manager(scale=value),
     RunsOn(r"TimeManager: m_TimeScale .* from the data is out of range .*"))
    for value in (math.nan, 1e30, math.inf)
] + [
    ("mainData: maximum allowed timestep NaN", time_manager(maximum_step=math.nan), RunsOn()),
] + [
    # Numbers that overflow tile products, allocations or float-to-integer conversions: each is
    # repaired when loaded (with a report where the class checks its values) or converted safely.
    (f"mainData: ParticleRenderer UV Animation {x} x {y} tiles, {cycles} cycles",
     edit("mainData", set_field(PARTICLE_RENDERER, -12, "iif", x, y, cycles)), RunsOn(*reports))
    for x, y, cycles, reports in (
        (0x7FFFFFFF, 2, 1.0, [r"CheckConsistency: ParticleRenderer Legacy Puff has a UV Animation sheet of "
                              r"2147483647 x 2 tiles \(at most 65536\)\. Using 1 x 1\."]),
        (0x10000, 0x10000, 1.0, [r"CheckConsistency: ParticleRenderer Legacy Puff has a UV Animation sheet of "
                                 r"65536 x 65536 tiles \(at most 65536\)\. Using 1 x 1\."]),
        (2, 2, math.inf, [r"CheckConsistency: ParticleRenderer Legacy Puff has infinite UV Animation cycles\. "
                          r"Using 1\."]),
        (2, 2, math.nan, []), (2, 2, 1e30, []))
] + [
    (f"mainData: ParticleSystem UV module {x} x {y} tiles",
     edit("mainData", set_at_values(PARTICLE_SYSTEM, SPARKS_UV_TILES, "ii", x, y)),
     RunsOn(rf"CheckConsistency: ParticleSystem UVModule has a sheet of {x} x {y} tiles \(at most 65536\)\. "
            r"Using 1 x 1\."))
    for x, y in ((0x7FFFFFFF, 1), (0x10000, 0x10000))
] + [
    ("mainData: ParticleSystem UV frameOverTime NaN", edit("mainData", uv_frame_over_time(math.nan)), RunsOn()),
] + [
    (f"mainData: legacy emitter minEmission {value}",
     edit("mainData", set_field(ELLIPSOID_PARTICLE_EMITTER, 28, "f", value)), RunsOn())
    for value in (math.nan, -math.inf)
] + [
    (f"mainData: camera viewport rect {rect}", edit("mainData", set_field(CAMERA, 32, "ffff", *rect)),
     RunsOn(r"CheckConsistency: Camera View Camera has a viewport rectangle that is not finite "
            rf"\({re.escape(shown)}\)\. Using the whole screen\."))
    for rect, shown in (((math.nan, 0.0, 1.0, 1.0), "nan, 0, 1, 1"), ((0.0, 0.0, math.inf, 1.0), "0, 0, inf, 1"),
                        ((-math.inf, 0.0, math.inf, 1.0), "-inf, 0, inf, 1"))
] + [
    ("mainData: GUITexture colour alpha NaN", edit("mainData", set_field(GUI_TEXTURE, 32, "f", math.nan)), RunsOn()),
    # A camera draws into it: the camera's pixel rectangle is as wide as the texture.
    ("sharedassets0.assets: render texture width 0x7FFFFFFF",
     edit("sharedassets0.assets", set_field(RENDER_TEXTURE, 12, "i", 0x7FFFFFFF)),
     RunsOn(r"RenderTexture.Create failed: requested size is too large\.")),
    ("sharedassets0.assets: material colour NaN",
     edit("sharedassets0.assets", set_at_values(MATERIAL, struct.pack("<ffff", 0.9, 0.3, 0.1, 1.0), "ffff",
                                                math.nan, math.nan, math.nan, math.nan)), RunsOn()),
    # A pipe in place of the audio clip's resource file: the clip is refused, the player runs on.
    ("sharedassets0.assets.resS is a pipe", make_fifo("sharedassets0.assets.resS"),
     RunsOn(r"AudioClip 'StreamedTones': the audio data at offset 0 \(\d+ bytes\) of "
            r"'.*/sharedassets0\.assets\.resS' could not be opened: .+")),
    # The level's objects load as assets and the assets as the level; the level's game objects are
    # then deleted before their renderers at shut-down.
    ("level0 swapped with sharedassets0.assets", swap("level0", "sharedassets0.assets"), RunsOn()),
    ("mainData: a mesh renderer owned by a transform", edit("mainData", renderer_owned_by_a_transform),
     RunsOn(r"CheckConsistency: the game object of component MeshRenderer is Transform \(instance ID -?\d+\), "
            r"which is no GameObject\. Detaching the component\.")),
    ("sharedassets0.assets: a negative bone index", edit("sharedassets0.assets", negative_bone_index),
     RunsOn(r"The mesh 'Character Skin' \(file '.*/sharedassets0\.assets', instance ID -?\d+\) cannot be loaded "
            r"and is left empty: m_Skin\[3\]: expected bone indices of 0 or more, found -1")),
]


def player_environment(symbolized):
    """The player's environment. Under the leak checker, the list of the suppressions used would
    follow the player's last line. Unsymbolized, the leak check matches the managed runtime's
    suppressed leaks by their module alone and starts no external symbolizer on the player, which
    takes about a sixth of a sanitized run; a failing case runs again symbolized for its output."""
    environment = dict(os.environ)
    environment["LSAN_OPTIONS"] = ":".join(filter(None, [environment.get("LSAN_OPTIONS"), "print_suppressions=0"]))
    if not symbolized:
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), "symbolize=0"]))
    return environment


def check_run(command, home, outcome, symbolized):
    """Runs the player once on the damaged copy (with a new home folder) and says what is wrong
    with how it ended: (problems, output, hung)."""
    shutil.rmtree(home, ignore_errors=True)
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS,
                                env=player_environment(symbolized))
    except subprocess.TimeoutExpired as expired:
        return [f"no end after {TIMEOUT_SECONDS} s (a hang)"], (expired.stdout or b"").decode("utf-8", "replace"), True
    output = result.stdout.decode("utf-8", "replace")
    problems = []
    for mark in SANITIZER_MARKS:
        if mark in output:
            problems.append(f"a sanitizer report ({mark})")
    if result.returncode not in (0, 1):
        problems.append(f"exit code {result.returncode} (0 or 1 expected)")
    lines = output.splitlines()
    if outcome is not None:
        if result.returncode != outcome.code:
            problems.append(f"exit code {result.returncode}, expected {outcome.code}")
        at = 0
        for pattern in outcome.lines:
            found = next((i for i in range(at, len(lines)) if re.fullmatch(pattern, lines[i])), None)
            if found is None:
                problems.append(f"no line matching {pattern!r} (after line {at + 1})")
                break
            at = found + 1
    if result.returncode == 1:
        # A fatal end names the file it could not use.
        fatal = [line for line in lines if line and not line.startswith(" ")]
        if not any(re.search(r"mainData|sharedassets|level\d|Managed|\.dll", line) for line in fatal[-3:]):
            problems.append("a fatal end whose last lines name no file")
    elif result.returncode == 0 and "-> applicationWillTerminate()" not in lines:
        problems.append("exit code 0 without the terminate line")
    return problems, output, False


def run_case(player, device, sample_data, work, name, damage, outcome):
    folder = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-"))
    shutil.rmtree(folder, ignore_errors=True)
    data = os.path.join(folder, "Data")
    os.makedirs(data)
    # The serialized files are copied; the folders (Managed) are linked, and a row that damages
    # them replaces the link with a copy of its own (copy_folder).
    for entry in os.listdir(sample_data):
        source = os.path.join(sample_data, entry)
        if os.path.isdir(source):
            os.symlink(os.path.abspath(source), os.path.join(data, entry))
        else:
            shutil.copy2(source, os.path.join(data, entry))
    damage(data)
    home = os.path.join(folder, "home")
    command = [player, "--headless", "--data", folder, "--home", home, "--frames", str(FRAMES)] + device
    problems, output, hung = check_run(command, home, outcome, symbolized=False)
    symbolized_shown = False
    if problems and not hung:
        # The failure stands as the first run found it. The output shown is the symbolized run's,
        # unless that run passed: then only the first run's output shows what went wrong.
        again, symbolized_output, _ = check_run(command, home, outcome, symbolized=True)
        if again:
            output, symbolized_shown = symbolized_output, True
        else:
            problems.append("the second run, with symbolized reports, passed")
    return problems, output, symbolized_shown


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    player, sample_data, work = sys.argv[1:4]
    rest = sys.argv[4:]
    device = []
    if rest[:1] == ["--gles"]:
        if len(rest) < 2 or rest[1] not in ("1", "2"):
            raise SystemExit("FAIL: --gles takes 1 or 2")
        device, rest = rest[:2], rest[2:]
    chosen = set(rest)
    if not os.path.isfile(os.path.join(sample_data, "mainData")):
        raise SystemExit(f"FAIL: no sample data at {sample_data}/mainData (build the zentro_data target)")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cases = [case for case in CASES if not chosen or case[0] in chosen]
    # As many cases at once as this process may use cores (the machine may have more).
    with ThreadPoolExecutor(max_workers=max(2, len(os.sched_getaffinity(0)))) as pool:
        results = list(pool.map(lambda case: run_case(player, device, sample_data, work, *case), cases))
    failures = 0
    for (name, _, _), (problems, output, symbolized_shown) in zip(cases, results):
        if problems:
            failures += 1
            print(f"FAIL: {name}: " + "; ".join(problems))
            if symbolized_shown:
                print("    (the output of a second run, with symbolized reports)")
            print("\n".join("    " + line for line in output.splitlines()[-40:]))
        else:
            print(f"ok: {name}")
    print(f"{len(cases) - failures} of {len(cases)} hostile-data cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
