#!/usr/bin/python3
"""The sample Data folder read by the independent parser of serialized files, and the data
builder's reports on faulty content.

Environment: ZENTRO_DATA (the built Data folder), ZENTRO_CONTENT (the content folder),
ZENTRO_DATABUILDER (the builder executable), ZENTRO_FIXTURE_DIR (the folder of
serialized_file_fixture.py).
"""

import struct
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


def _required(name):
    value = os.environ.get(name)
    if not value:
        raise SystemExit(f"test_sample_data: the environment variable {name} is not set")
    return value


DATA = _required("ZENTRO_DATA")
CONTENT = _required("ZENTRO_CONTENT")
BUILDER = _required("ZENTRO_DATABUILDER")
sys.path.insert(0, _required("ZENTRO_FIXTURE_DIR"))
import serialized_file_fixture as fixture  # noqa: E402

TEXT_ASSET = 49
MATERIAL = 21
SHADER = 48
SCRIPT_MAPPER = 94
MONO_BEHAVIOUR = 114
MONO_SCRIPT = 115
MESH = 43
ANIMATION_CLIP = 74
PRELOAD_DATA = 150
AUDIO_LISTENER = 81
CAMERA = 20
AUDIO_SOURCE = 82
AUDIO_CLIP = 83
AUDIO_LOW_PASS_FILTER = 169
TEXTURE_2D = 28
CUBEMAP = 89
RENDER_TEXTURE = 84
LIGHTMAP_SETTINGS = 157
NAV_MESH_SETTINGS = 196
RENDER_SETTINGS = 104
GAME_OBJECT = 1
BOX_COLLIDER = 65
SPHERE_COLLIDER = 135
RIGIDBODY = 54
LIGHT = 108
MESH_FILTER = 33
MESH_RENDERER = 23
TRANSFORM = 4
NETWORK_VIEW = 148
# The features camera with its GUI layer, the LOD group and its two sphere levels, the line, the trail
# mover and the GUI texture, at the end of the sample level.
FEATURES_CAMERA_OBJECTS = ([GAME_OBJECT, TRANSFORM, CAMERA, 92] + [GAME_OBJECT, TRANSFORM, 205] +
                           [GAME_OBJECT, TRANSFORM, 33, 23] * 2 + [GAME_OBJECT, TRANSFORM, 120, MONO_BEHAVIOUR] +
                           [GAME_OBJECT, TRANSFORM, 96, MONO_BEHAVIOUR] + [GAME_OBJECT, TRANSFORM, 131])
MESH_COLLIDER = 64
GUI_TEXT = 132
FLARE = 121
LENS_FLARE = 123
FLARE_LAYER = 124
HALO = 122
HALO_MANAGER = 127
FONT = 128
CHARACTER_CONTROLLER = 143
HINGE_JOINT = 59
CONSTANT_FORCE = 75
SKINNED_MESH_RENDERER = 137
ANIMATION = 111
SCENE = 29
PARTICLE_SYSTEM = 198
PARTICLE_SYSTEM_RENDERER = 199


def parse(name):
    with open(os.path.join(DATA, name), "rb") as stream:
        return fixture.parse_serialized_file(stream.read())


def objects_of(result):
    return {entry["path_id"]: entry for entry in result["objects"]}


def decode(entry, layout):
    data = entry["data"]
    if isinstance(data, str):
        data = bytes.fromhex(data)
    return [field[1:] for field in fixture.decode_fields(data, layout)]


class SampleDataFiles(unittest.TestCase):
    def test_main_data_holds_the_global_managers_under_slot_plus_one(self):
        objects = objects_of(parse("mainData"))
        # (local identifier, class ID): slot i is stored under i + 1.
        expected = {1: 129, 2: 13, 3: 78, 4: 11, 5: 94, 6: 116, 7: 30, 8: 5, 10: 98, 11: 55, 12: 141, 13: 52, 14: 47,
                    15: 147, 16: 149, 17: 155, 18: 126}
        for path_id, class_id in expected.items():
            self.assertEqual(objects[path_id]["class_id"], class_id, f"path ID {path_id}")
        managers = {path_id for path_id in objects if path_id < 24}
        self.assertEqual(managers, set(expected))
        # The script manager names the engine's assembly first, as the player loads it.
        self.assertEqual(decode(objects[6], [["array", "pptr"], ["array", "string"]]),
                         [[[]], [[["string", "ZentroEngine.dll"], ["string", ""], ["string", "SampleScripts.dll"],
                           ["string", "PluginScripts.dll"]]]])

    def test_the_physics_manager_stores_the_authored_settings(self):
        objects = objects_of(parse("mainData"))
        fields = decode(objects[11], ["vector3", "pptr", "f32", "f32", "f32", "f32", "f32", "i32", "bool", "align",
                                      ["array", "u32"]])
        self.assertEqual(fields[0], [0.0, struct.unpack("<f", struct.pack("<f", -9.81))[0], 0.0])
        self.assertEqual(fields[2], [2.0])  # the bounce threshold, read back from the kit
        self.assertAlmostEqual(fields[3][0], 0.15, places=6)
        self.assertEqual(fields[7], [10])
        self.assertEqual(fields[8], [True])
        matrix = [word[1] for word in fields[10][0]]
        self.assertEqual(len(matrix), 32)
        # Layers 8 and 9 pass through each other; every other pair collides.
        self.assertEqual(matrix[8], 0xFFFFFFFF & ~(1 << 9))
        self.assertEqual([word for index, word in enumerate(matrix) if index != 8], [0xFFFFFFFF] * 31)

    def test_level_zero_follows_the_managers_in_main_data(self):
        objects = objects_of(parse("mainData"))
        level = [objects[path_id]["class_id"] for path_id in sorted(objects) if path_id >= 24]
        # Nine game objects, each followed by its transform; the camera has its audio listener, the
        # mover and the two probes their script components, the speaker its audio source and low-pass,
        # the bobber, the physics stage and the ray pusher their scripts; the physics ground its
        # collider, collision logger, audio source and collision sound, the stack its colliders,
        # bodies and loggers, the trigger its collider and logger, the view camera its camera, the
        # resource probe and the camera orbiter their scripts; then the lit scene: three lights, five
        # mesh renderers, the second camera with its render trace, its two quads, the far panel and the
        # trace's cube; the features camera's objects; the character course; the animation sample's
        # character (skinned mesh renderer, animation, director script, three bones), pulsing cube (mesh
        # filter and renderer, animation, script) and box-culled spinner (animation, script); then the
        # level's halo manager, lightmap, navigation and render settings and its scene registry.
        self.assertEqual(level, [GAME_OBJECT, TRANSFORM] * 4 + [GAME_OBJECT, TRANSFORM, AUDIO_LISTENER] +
                         [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR] * 3 +
                         [GAME_OBJECT, TRANSFORM, AUDIO_SOURCE, AUDIO_LOW_PASS_FILTER] +
                         [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR] * 3 +
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER, MONO_BEHAVIOUR, AUDIO_SOURCE, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER, RIGIDBODY, MONO_BEHAVIOUR] * 2 +
                         [GAME_OBJECT, TRANSFORM, SPHERE_COLLIDER, RIGIDBODY, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER, MONO_BEHAVIOUR] + [GAME_OBJECT, TRANSFORM, CAMERA] +
                         [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR] * 2 +
                         [GAME_OBJECT, TRANSFORM, LIGHT] * 3 + [GAME_OBJECT, TRANSFORM, MESH_FILTER, MESH_RENDERER] * 5 +
                         [GAME_OBJECT, TRANSFORM, CAMERA, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, MESH_FILTER, MESH_RENDERER] * 3 +
                         [GAME_OBJECT, TRANSFORM, MESH_FILTER, MESH_RENDERER, MONO_BEHAVIOUR] +
                         # the two screen texts, the flare camera with its flare layer, the two flare
                         # sources, the collider in front of one, the lamp with its halo, the moving halo
                         [GAME_OBJECT, TRANSFORM, GUI_TEXT] * 2 + [GAME_OBJECT, TRANSFORM, CAMERA, FLARE_LAYER] +
                         [GAME_OBJECT, TRANSFORM, LENS_FLARE] * 2 + [GAME_OBJECT, TRANSFORM, BOX_COLLIDER] +
                         [GAME_OBJECT, TRANSFORM, LIGHT] + [GAME_OBJECT, TRANSFORM, HALO, MONO_BEHAVIOUR] +
                         FEATURES_CAMERA_OBJECTS +
                         # the character course: ground and step, ramp, rock, walker, door, breakable
                         # hinge, lifted body
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER] * 2 + [GAME_OBJECT, TRANSFORM, MESH_COLLIDER] +
                         [GAME_OBJECT, TRANSFORM, MESH_COLLIDER, RIGIDBODY] +
                         [GAME_OBJECT, TRANSFORM, CHARACTER_CONTROLLER, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER, RIGIDBODY, HINGE_JOINT, CONSTANT_FORCE] +
                         [GAME_OBJECT, TRANSFORM, BOX_COLLIDER, RIGIDBODY, HINGE_JOINT, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, SPHERE_COLLIDER, RIGIDBODY, CONSTANT_FORCE] +
                         [GAME_OBJECT, TRANSFORM, SKINNED_MESH_RENDERER, ANIMATION, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM] * 3 +
                         [GAME_OBJECT, TRANSFORM, MESH_FILTER, MESH_RENDERER, ANIMATION, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM, ANIMATION, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM] +
                         [GAME_OBJECT, TRANSFORM, PARTICLE_SYSTEM, PARTICLE_SYSTEM_RENDERER] * 3 +
                         # the legacy one-shot: emitter, animator, renderer
                         [GAME_OBJECT, TRANSFORM, 15, 12, 26] +
                         # the particle driver
                         [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR] +
                         # the sound board (its audio player and its script) and the audio rules'
                         # parent with its three rule objects
                         [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR, MONO_BEHAVIOUR] +
                         [GAME_OBJECT, TRANSFORM] + [GAME_OBJECT, TRANSFORM, MONO_BEHAVIOUR] * 3 +
                         [HALO_MANAGER, LIGHTMAP_SETTINGS, NAV_MESH_SETTINGS, RENDER_SETTINGS, SCENE])

    def test_the_mover_stores_its_script_and_its_fields(self):
        objects = objects_of(parse("mainData"))
        # m_GameObject, m_Enabled, m_Script (sharedassets0.assets, file ID 2, path ID 3), m_Name, then the
        # script's own fields in declaration order: speed, direction, message, worldSpace (a byte
        # padded to 4).
        self.assertEqual(decode(objects[37], ["pptr", "u8", "align", "pptr", "string", "f32", "vector3", "string",
                                              "u8", "align"]),
                         [[0, 35], [1], [], [2, 3], [""], [0.25], [1.0, 0.0, -2.0], ["The sample mover"], [1], []])
        shared0 = objects_of(parse("sharedassets0.assets"))
        self.assertEqual(shared0[3]["class_id"], MONO_SCRIPT)
        # m_Name, m_ExecutionOrder, m_PropertiesHash, m_ClassName, m_Namespace, m_AssemblyName, m_IsEditorScript.
        self.assertEqual(decode(shared0[3], ["string", "i32", "u32", "string", "string", "string", "u8"]),
                         [["Mover"], [0], [0], ["Mover"], [""], ["SampleScripts.dll"], [0]])

    def test_the_second_level_and_shared_assets(self):
        rows = [
            # file, {path ID: class ID}, external path names
            # The garden, its tree and bench, two stones with their renderers (one lightmapped); the
            # network pieces: their parent, a marker, a body, an animation and a script, each with its
            # view, and a twin of the marker's view; then the level's lightmap and navigation settings.
            ("level0", {1: GAME_OBJECT, 2: TRANSFORM, 3: GAME_OBJECT, 4: TRANSFORM, 5: GAME_OBJECT,
                        6: TRANSFORM, 7: GAME_OBJECT, 8: TRANSFORM, 9: MESH_RENDERER, 10: GAME_OBJECT,
                        11: TRANSFORM, 12: MESH_RENDERER, 13: GAME_OBJECT, 14: TRANSFORM,
                        15: GAME_OBJECT, 16: TRANSFORM, 17: NETWORK_VIEW,
                        18: GAME_OBJECT, 19: TRANSFORM, 20: RIGIDBODY, 21: NETWORK_VIEW,
                        22: GAME_OBJECT, 23: TRANSFORM, 24: ANIMATION, 25: NETWORK_VIEW,
                        26: GAME_OBJECT, 27: TRANSFORM, 28: MONO_BEHAVIOUR, 29: NETWORK_VIEW,
                        30: GAME_OBJECT, 31: TRANSFORM, 32: NETWORK_VIEW,
                        33: LIGHTMAP_SETTINGS, 34: NAV_MESH_SETTINGS, 35: HALO_MANAGER},
             ["sharedassets0.assets"]),
            ("sharedassets0.assets", {1: PRELOAD_DATA, 2: TEXT_ASSET, 3: MONO_SCRIPT, 4: MONO_SCRIPT, 5: MONO_SCRIPT,
                                      6: MATERIAL, 7: MATERIAL, 8: MATERIAL, 9: MATERIAL,
                                      **{p: MESH for p in range(10, 18)},
                                      **{p: AUDIO_CLIP for p in range(18, 22)},
                                      **{p: TEXTURE_2D for p in range(22, 34)}, 34: CUBEMAP, 35: RENDER_TEXTURE,
                                      36: ANIMATION_CLIP, 37: ANIMATION_CLIP, 38: ANIMATION_CLIP, 39: MONO_SCRIPT,
                                      40: MONO_SCRIPT, 41: MONO_SCRIPT, 42: MONO_SCRIPT, 43: AUDIO_CLIP, 44: MONO_SCRIPT,
                                      45: MONO_SCRIPT, 46: TEXT_ASSET, 47: MONO_SCRIPT,
                                      48: MATERIAL, 49: MONO_SCRIPT, 50: SHADER, 51: MATERIAL, 52: MATERIAL,
                                      53: TEXTURE_2D, 54: TEXTURE_2D,
                                      # the flare images and the flare
                                      55: FLARE, 56: TEXTURE_2D, **{p: MATERIAL for p in range(57, 62)},
                                      62: MONO_SCRIPT, 63: MONO_SCRIPT, 64: MONO_SCRIPT,
                                      # the animation sample: the character's skin, paint, four clips and
                                      # three scripts, the cube's tint and clip, the spinner's clip
                                      65: MESH, 66: MATERIAL, **{p: ANIMATION_CLIP for p in range(67, 71)},
                                      **{p: MONO_SCRIPT for p in range(71, 74)}, 74: MATERIAL, 75: ANIMATION_CLIP,
                                      76: ANIMATION_CLIP,
                                      # the particle driver's script
                                      77: MONO_SCRIPT,
                                      # the audio rules' nine clips and seven scripts, the sound board's script,
                                      # the networked piece's script
                                      **{p: AUDIO_CLIP for p in range(78, 87)},
                                      **{p: MONO_SCRIPT for p in range(87, 96)},
                                      # The prefabs after the assets: the crate's root and child, each with its
                                      # transform; the audio objects clicks, chime and steps (source and
                                      # script), burst (its script), swell and limited (source, two scripts);
                                      # the two-view prefab's root and child, each with its transform and view.
                                      96: GAME_OBJECT, 97: TRANSFORM, 98: GAME_OBJECT, 99: TRANSFORM,
                                      **{p: kind for start in (100, 104, 108)
                                         for p, kind in zip(range(start, start + 4),
                                                            [GAME_OBJECT, TRANSFORM, AUDIO_SOURCE, MONO_BEHAVIOUR])},
                                      112: GAME_OBJECT, 113: TRANSFORM, 114: MONO_BEHAVIOUR,
                                      **{p: kind for start in (115, 120)
                                         for p, kind in zip(range(start, start + 5),
                                                            [GAME_OBJECT, TRANSFORM, AUDIO_SOURCE, MONO_BEHAVIOUR,
                                                             MONO_BEHAVIOUR])},
                                      **{p: kind for start in (125, 128)
                                         for p, kind in zip(range(start, start + 3),
                                                            [GAME_OBJECT, TRANSFORM, NETWORK_VIEW])}},
             ["library/zentro default resources"]),
            ("sharedassets1.assets", {1: PRELOAD_DATA, 2: TEXT_ASSET}, ["sharedassets0.assets"]),
            # The built-in shaders, soft spot texture, material and meshes at the built-in resources'
            # fixed identifiers.
            ("zentro default resources", {6: SHADER, 7: SHADER, 30: SHADER, 51: SHADER, 66: SHADER, 102: SHADER,
                                          105: SHADER, 200: SHADER, 9002: SHADER, 10001: TEXTURE_2D, 10302: MATERIAL,
                                          103: SHADER, 104: SHADER,
                                          **{p: MESH for p in [10200, *range(10202, 10210)]},
                                          203: SHADER, 10300: TEXTURE_2D, 10301: MATERIAL,
                                          # the built-in font: its material, shader, font and glyph texture
                                          10100: MATERIAL, 10101: SHADER, 10102: FONT, 10103: TEXTURE_2D,
                                          # the GUI shaders, the built-in skin with its images and script,
                                          # and the user-authorization dialog's script
                                          9000: SHADER, 9001: SHADER, 9003: SHADER,
                                          **{p: TEXTURE_2D for p in range(11001, 11027)},
                                          11000: MONO_BEHAVIOUR, 12001: MONO_SCRIPT, 11999: MONO_SCRIPT}, []),
        ]
        for name, classes, externals in rows:
            with self.subTest(file=name):
                result = parse(name)
                self.assertEqual(result["engine_version"], "3.5.6f4")
                self.assertEqual({p: e["class_id"] for p, e in objects_of(result).items()}, classes)
                self.assertEqual([e["path_name"] for e in result["externals"]], externals)

    def test_the_streamed_clip_names_its_bytes_in_the_resource_file(self):
        # m_Name, m_Format, m_Type, m_3D, m_UseHardware, align, m_Stream (2), then ri_size and
        # ri_offset in place of m_AudioData: the bytes lie in sharedassets0.assets.resS.
        import array
        import io
        import wave
        clip = objects_of(parse("sharedassets0.assets"))[43]
        name, fmt, kind, is3d, hardware, _, stream, size, offset = decode(
            clip, ["string", "i32", "i32", "u8", "u8", "align", "i32", "u32", "u32"])
        self.assertEqual((name, fmt, kind, is3d, hardware, stream), (["StreamedTones"], [0], [21], [0], [0], [2]))
        with open(os.path.join(DATA, "sharedassets0.assets.resS"), "rb") as image:
            data = image.read()
        self.assertLessEqual(offset[0] + size[0], len(data))
        with wave.open(io.BytesIO(data[offset[0]:offset[0] + size[0]])) as sound:
            self.assertEqual((sound.getnchannels(), sound.getsampwidth(), sound.getframerate(), sound.getnframes()),
                             (2, 2, 44100, 22050))
            samples = array.array("h", sound.readframes(22050))
        self.assertAlmostEqual(max(abs(v) for v in samples) / 32768, 0.5, delta=0.01)

    def test_references_between_files(self):
        # The resource manager of mainData names assets of sharedassets0.assets: file ID 2 is its
        # second external reference (the script mapper's shaders made the first). Its paths are in
        # key order, the two assets under "twin" in the order they were authored; each prefab lists
        # what it reaches (the crate its transform, its child and the child's transform, an audio
        # object its transform and components) as its dependencies, in the order of the builder's
        # instance IDs.
        main = parse("mainData")
        self.assertEqual([e["path_name"] for e in main["externals"]],
                         ["library/zentro default resources", "sharedassets0.assets"])
        container, dependencies = decode(objects_of(main)[15], [["map", "string", "pptr"],
                                                               ["array", ["pptr", ["array", "pptr"]]]])
        # The prefab's four objects follow the file's assets.
        with open(os.path.join(CONTENT, "assets", "Start.json")) as stream:
            crate = 2 + len(json.load(stream)["assets"])
        # The audio rules' prefabs follow the crate's four objects.
        audio = {name: crate + 4 + offset for name, offset in
                 (("clicks", 0), ("chime", 4), ("steps", 8), ("burst", 12), ("swell", 15), ("limited", 20))}
        self.assertEqual([(key[1], value) for key, value in container[0]],
                         [("audiorules/fx/burst", ["pptr", 2, audio["burst"]]),
                          ("audiorules/music/swell", ["pptr", 2, audio["swell"]]),
                          ("audiorules/sfx/steps", ["pptr", 2, audio["steps"]]),
                          ("audiorules/ui/chime", ["pptr", 2, audio["chime"]]),
                          ("audiorules/ui/clicks", ["pptr", 2, audio["clicks"]]),
                          ("audiorules/ui/limited", ["pptr", 2, audio["limited"]]),
                          ("greeting", ["pptr", 2, 2]), ("props/crate", ["pptr", 2, crate]),
                          ("textures/checker", ["pptr", 2, 22]), ("twin", ["pptr", 2, 46]),
                          ("twin", ["pptr", 2, 24])])
        # Each prefab's root with the rest of its objects, last first; the prefabs last first.
        roots = [(crate, 4), (audio["clicks"], 4), (audio["chime"], 4), (audio["steps"], 4), (audio["burst"], 3),
                 (audio["swell"], 5), (audio["limited"], 5)]
        self.assertEqual(dependencies, [[[["pptr", 2, root],
                                          ["array", [["pptr", 2, root + i] for i in range(count - 1, 0, -1)]]]
                                         for root, count in reversed(roots)]])

        shared0 = objects_of(parse("sharedassets0.assets"))
        self.assertEqual(decode(shared0[2], ["string", "string", "string"]),
                         [["Greeting"], ["Welcome to the Zentro sample game."], [""]])
        self.assertEqual(decode(shared0[1], ["string", ["array", "pptr"]]), [[""], [[["pptr", 0, 2]]]])
        # The second level preloads its own notes and level 0's greeting.
        shared1 = objects_of(parse("sharedassets1.assets"))
        self.assertEqual(decode(shared1[1], ["string", ["array", "pptr"]]),
                         [[""], [[["pptr", 0, 2], ["pptr", 1, 2]]]])


# Field layouts of the shader asset (TextAsset's fields), the material and the script mapper.
SHADER_LAYOUT = fixture.CLASS_LAYOUTS["Shader"]
MATERIAL_LAYOUT = fixture.CLASS_LAYOUTS["Material"]
SCRIPT_MAPPER_LAYOUT = fixture.CLASS_LAYOUTS["ScriptMapper"]


class SampleShadersAndMaterials(unittest.TestCase):
    def test_the_built_in_shaders_hold_their_content_texts(self):
        objects = objects_of(parse("zentro default resources"))
        rows = [(6, "Normal-VertexLit.shader", "VertexLit"), (7, "Normal-Diffuse.shader", "Diffuse"),
                (30, "Alpha-Diffuse.shader", "Transparent/Diffuse"),
                (51, "AlphaTest-Diffuse.shader", "Transparent/Cutout/Diffuse"),
                (66, "Internal-BlitCopy.shader", "Hidden/BlitCopy"),
                (102, "Internal-Flare.shader", "Hidden/Internal-Flare"),
                (105, "Internal-Halo.shader", "Hidden/Internal-Halo"),
                (200, "Particle Add.shader", "Particles/Additive"),
                (203, "Particle Alpha Blend.shader", "Particles/Alpha Blended"),
                (9002, "Internal-GUITexture.shader", "Hidden/Internal-GUITexture"),
                (9000, "Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip"),
                (9001, "Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText"),
                (9003, "Internal-GUITextureBlit.shader", "Hidden/Internal-GUITextureBlit"),
                (103, "skybox cubed.shader", "RenderFX/Skybox Cubed"),
                (104, "skybox.shader", "RenderFX/Skybox")]
        for path_id, name, shader_name in rows:
            with self.subTest(shader=name):
                with open(os.path.join(CONTENT, "shaders", name), encoding="utf-8") as stream:
                    text = stream.read()
                self.assertEqual(decode(objects[path_id], SHADER_LAYOUT), [[name], [text], [""]])
                self.assertIn(f'Shader "{shader_name}"', text)

    def test_materials_name_their_shaders_and_properties_by_text(self):
        resources = objects_of(parse("zentro default resources"))
        self.assertEqual(decode(resources[10302], MATERIAL_LAYOUT),
                         [["Default-Diffuse.mat"], [0, 7], [[]], [[]],
                          [[[[["string", "_Color"]], ["color", 1.0, 1.0, 1.0, 1.0]]]]])
        shared0 = objects_of(parse("sharedassets0.assets"))
        # Level 0's materials reference the built-in shaders through external file 1.
        rows = [(6, "Opaque Diffuse", 7), (7, "Transparent Diffuse", 30), (8, "Cutout Diffuse", 51),
                (9, "Tinted VertexLit", 6)]
        for path_id, name, shader in rows:
            with self.subTest(material=name):
                fields = decode(shared0[path_id], MATERIAL_LAYOUT)
                self.assertEqual(fields[:2], [[name], [1, shader]])
                colors = [pair[0][0][1] for pair in fields[4][0]]
                self.assertEqual(colors, ["_Color"])
        cutout = decode(shared0[8], MATERIAL_LAYOUT)
        self.assertEqual(cutout[3], [[[[["string", "_Cutoff"]], ["f32", 0.5]]]])

    def test_the_script_mapper_names_every_sample_shader(self):
        mapper = decode(objects_of(parse("mainData"))[5], SCRIPT_MAPPER_LAYOUT)[0][0]
        names = {tuple(pair[0][1:]): pair[1][1] for pair in mapper}
        self.assertEqual(names, {(1, 6): "VertexLit", (1, 7): "Diffuse", (1, 30): "Transparent/Diffuse",
                                 (1, 51): "Transparent/Cutout/Diffuse", (1, 66): "Hidden/BlitCopy",
                                 (1, 102): "Hidden/Internal-Flare", (1, 105): "Hidden/Internal-Halo",
                                 (1, 200): "Particles/Additive", (1, 9002): "Hidden/Internal-GUITexture"})


def parse_web_stream(name):
    """(signature, header fields, body) of a web-stream file, read independently of the engine."""
    import struct
    with open(os.path.join(DATA, name), "rb") as stream:
        data = stream.read()
    at = 0

    def text():
        nonlocal at
        end = data.index(b"\0", at)
        value, at = data[at:end].decode(), end + 1
        return value

    def integer():
        nonlocal at
        (value,), at = struct.unpack_from(">I", data, at), at + 4
        return value

    signature, version, player, engine = text(), integer(), text(), text()
    size, header_size, before, count = integer(), integer(), integer(), integer()
    levels = [(integer(), integer()) for _ in range(count)]
    complete = integer() if version >= 2 else 0
    fields = dict(version=version, player=player, engine=engine, size=size, header_size=header_size,
                  before=before, levels=levels, complete=complete)
    return signature, fields, data[header_size:], len(data)


class SampleWebStreams(unittest.TestCase):
    """Sample.zentoweb and Sample.zentoraw: level0 and sharedassets1.assets as two levels, the
    LZMA body decoded by Python's lzma with the size the 13-byte header gives."""

    def expected_unpacked(self):
        import struct
        names = ["level0", "sharedassets1.assets"]
        contents = []
        for name in names:
            with open(os.path.join(DATA, name), "rb") as stream:
                contents.append(stream.read())
        offset = 4 + sum(len(name) + 9 for name in names)
        directory, ends = struct.pack(">I", len(names)), []
        for name, content in zip(names, contents):
            directory += name.encode() + b"\0" + struct.pack(">II", offset, len(content))
            offset += len(content)
            ends.append(offset)
        return directory + b"".join(contents), ends

    def test_both_files_hold_the_two_levels(self):
        import lzma
        import struct
        unpacked, ends = self.expected_unpacked()
        for name, signature in (("Sample.zentoweb", "ZentoWeb"), ("Sample.zentoraw", "ZentoRaw")):
            with self.subTest(file=name):
                found, fields, body, length = parse_web_stream(name)
                self.assertEqual(found, signature)
                self.assertEqual(fields["engine"], "3.5.6f4")
                self.assertEqual(fields["complete"], length)
                self.assertEqual(fields["before"], 2)
                self.assertEqual([end for _, end in fields["levels"]], ends)
                if signature == "ZentoRaw":
                    self.assertEqual(body, unpacked)
                    continue
                (size,) = struct.unpack_from("<Q", body, 5)
                self.assertEqual(size, len(unpacked), "the real size, not the unknown one")
                self.assertEqual(lzma.decompress(body, format=lzma.FORMAT_ALONE), unpacked)


class BuilderErrors(unittest.TestCase):
    """Faulty content: one report naming the file, the line and the field; exit code 1; no
    Data folder written."""

    def run_builder(self, edit, inspect=None):
        """The builder's result on the edited copy of the content and whether it wrote Data; with
        inspect, that is called with the written Data folder before it goes."""
        with tempfile.TemporaryDirectory() as folder:
            content = os.path.join(folder, "content")
            shutil.copytree(CONTENT, content)
            edit(content)
            out = os.path.join(folder, "Data")
            # Scripts are hosted over the built Data folder's assemblies.
            result = subprocess.run([BUILDER, "--content", content, "--out", out,
                                     "--managed", os.path.join(DATA, "Managed")],
                                    capture_output=True, text=True, timeout=60)
            if inspect is not None and result.returncode == 0:
                inspect(out)
            return result, os.path.exists(out)

    def test_faulty_content(self):
        def replace(name, old, new):
            def edit(content):
                path = os.path.join(content, name)
                with open(path) as stream:
                    text = stream.read()
                if old not in text:
                    raise AssertionError(f"{name} holds no {old!r}")
                with open(path, "w") as stream:
                    stream.write(text.replace(old, new, 1))
            return edit

        def line_of(name, needle):
            with open(os.path.join(CONTENT, name)) as stream:
                for number, line in enumerate(stream, 1):
                    if needle in line:
                        return number
            raise AssertionError(f"{name} holds no {needle!r}")

        rows = [
            # file, old text, new text, expected report text
            ("levels/Start.json", '"name": "Ground",', '"name": "Ground"',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'Ground')}: "),
            ("managers.json", '"productName": "Zentro Sample Game"', '"productName": 5',
             f"content/managers.json:{line_of('managers.json', 'productName')}: field "
             "'/PlayerSettings/productName': expected a text"),
            ("managers.json", '"TimeManager": {}', '"TimeManager": {"fixedStep": 0.5}',
             f"content/managers.json:{line_of('managers.json', 'TimeManager')}: field "
             "'/TimeManager/fixedStep': 'TimeManager' has no field of this name"),
            ("levels/Start.json", '"position": [0, 0.5, -4]', '"position": [0, 0.5]',
             f"content/levels/Start.json:{line_of('levels/Start.json', '0.5, -4')}: field "
             "'/gameObjects/0/children/1/position': expected an array of 3 numbers"),
            ("assets/Garden.json", '"name": "Greeting"', '"name": "Farewell"',
             f"content/assets/Garden.json:{line_of('assets/Garden.json', 'Greeting')}: field "
             "'/preload/1/name': sharedassets0.assets holds no object called 'Farewell'"),
            ("build.json", '"scene": "levels/Garden.json"', '"scenery": "levels/Garden.json"',
             f"content/build.json:{line_of('build.json', 'Garden.json')}: field '/levels/1/scenery': unknown key"),
            ("build.json", '"scene": "levels/Garden.json"', '"scene": "levels/Gardens.json"',
             f"content/build.json:{line_of('build.json', 'Garden.json')}: field '/levels/1/scene': "
             "there is no file content/levels/Gardens.json"),
            # A prefab's name is one more name of its file.
            ("assets/Start.json", '{ "name": "Crate",', '{ "name": "Greeting",',
             f"content/assets/Start.json:{line_of('assets/Start.json', 'Crate')}: field '/gameObjects/0/name': "
             "another object of sharedassets0.assets is called 'Greeting'"),
            ("managers.json", '"NotificationManager": {}', '"Camera": {}',
             f"content/managers.json:{line_of('managers.json', 'NotificationManager')}: field '/Camera': "
             "'Camera' is not the class of a global manager slot"),
        ]
        rows += [
            ("levels/Start.json", '"name": "Ground",', '"name": "Ground", "layer": 32,',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'Ground')}: field "
             "'/gameObjects/0/children/0/layer': expected a layer from 0 to 31"),
            ("levels/Start.json", '"name": "Ground",', '"name": "Ground", "tag": "Nowhere",',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'Ground')}: field "
             "'/gameObjects/0/children/0/tag': 'Nowhere' is neither a built-in tag nor one of the "
             "TagManager's tags in managers.json"),
        ]
        mover = "/gameObjects/2/components/0"
        with open(os.path.join(CONTENT, "levels", "Start.json")) as stream:
            lod_group = [o["name"] for o in json.load(stream)["gameObjects"]].index("LOD Sphere")
        script_line = line_of("levels/Start.json", '"name": "Mover" }')
        rows += [
            ("levels/Start.json", '"speed": 0.25', '"sped": 0.25',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'speed')}: field "
             f"'{mover}/fields/sped': 'MonoBehaviour' has no field of this name"),
            ("levels/Start.json", '"message": "The sample mover"', '"message": 5',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'The sample mover')}: field "
             f"'{mover}/fields/message': expected a text"),
            ("levels/Start.json", '"direction": [1, 0, -2]', '"direction": [1, 0]',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'direction')}: field "
             f"'{mover}/fields/direction': expected an array of 3 numbers"),
            ("levels/Start.json", '"worldSpace": true', '"worldSpace": "yes"',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'worldSpace')}: field "
             f"'{mover}/fields/worldSpace': expected true or false"),
            ("assets/Start.json", '"m_ClassName": "Mover"', '"m_ClassName": "Mower"',
             f"content/levels/Start.json:{script_line}: field "
             f"'{mover}/script': the script's class 'Mower' of SampleScripts.dll is not in its assembly"),
            ("levels/Start.json", '"file": "sharedassets0.assets", "name": "Mover"',
             '"file": "sharedassets0.assets", "name": "Greeting"',
             f"field '{mover}/script': the reference names no MonoScript asset"),
            ("managers.json", '"SampleScripts.dll"', '"MissingScripts.dll"',
             f"content/managers.json:{line_of('managers.json', 'SampleScripts.dll')}: field "
             "'/MonoManager/m_AssemblyNames/2': the assembly Managed/MissingScripts.dll is missing"),
            # A game object named where a component is expected must have one of that class.
            ("levels/Start.json", '{ "renderer": { "file": "mainData", "name": "LOD Coarse" } }',
             '{ "renderer": { "file": "mainData", "name": "Features Camera" } }',
             f"content/levels/Start.json:{line_of('levels/Start.json', 'LOD Coarse')}: field "
             f"'/gameObjects/{lod_group}/components/0/fields/m_LODs/1/renderers/0/renderer': the game object "
             "'Features Camera' has no Renderer component"),
        ]
        # Audio: the clip generator's entries and the engine components of a game object.
        speaker = "/gameObjects/5/components"
        ogg_line = line_of("assets/Start.json", '"encoding": "ogg"')
        rows += [
            ("assets/Start.json", '"encoding": "ogg"', '"encoding": "flac"',
             f"content/assets/Start.json:{ogg_line}: field "
             "'/assets/17/generate/encoding': expected one of: wav16, wav24, ogg, mp3"),
            ("assets/Start.json", '"tones": [[440], [660]]', '"tones": [[440], [30000]]',
             "field '/assets/17/generate/tones/1/0': expected a frequency above 0 and below half the rate"),
            ("assets/Start.json", '"tones": [[440], [660]]', '"tones": [[440], [660]], "volume": 1',
             "field '/assets/17/generate/volume': unknown key"),
            ("levels/Start.json", '"class": "AudioLowPassFilter"', '"class": "Transform"',
             f"field '{speaker}/1/class': 'Transform' is not an engine component class"),
            ("levels/Start.json", '"class": "AudioLowPassFilter"', '"class": "AudioClip"',
             f"field '{speaker}/1/class': 'AudioClip' is not an engine component class"),
            ("levels/Start.json", '"MaxDistance": 50', '"MaxDistanse": 50',
             f"field '{speaker}/0/fields/MaxDistanse': 'AudioSource' has no field of this name"),
            # Textures' image entries: the format, the file, the blocks' size.
            ("assets/Start.json", '"format": "DXT1"', '"format": "DXT2"',
             "field '/assets/27/image/format': 'DXT2' is not a texture format"),
            ("assets/Start.json", '"file": "textures/Stone.dds"', '"file": "textures/Stones.dds"',
             "field '/assets/27/image/file': 'textures/Stones.dds' cannot be read"),
            ("assets/Start.json", '"format": "ETC1_RGB"', '"format": "DXT5"',
             "field '/assets/29/image/file': the file holds 128 bytes of blocks; a 16 x 16 DXT5 image needs 256"),
            ("levels/Start.json", '"class": "LightmapSettings"', '"class": "TextAsset"',
             "field '/managers/1/class': 'TextAsset' is not a level manager class"),
            ("assets/Start.json", '"format": "ARGB4444"', '"format": "DXT1"',
             "field '/assets/24/image/format': a PNG or JPEG picture cannot be made into the compressed format DXT1"),
        ]
        rows.append(("build.json", '"levels": ["level0", "sharedassets1.assets"] },',
                     '"levels": ["level0", "sharedassets7.assets"] },',
                     f"content/build.json:{line_of('build.json', 'Sample.zentoweb')}: field "
                     "'/webStreams/0/levels/1': 'sharedassets7.assets' is no file the builder writes"))
        # The shader keys: a fixed local identifier and a script file inside the content folder.
        resources_line = line_of("defaultresources.json", '"localIdentifier": 7,')
        rows += [
            ("defaultresources.json", '"localIdentifier": 7,', '"localIdentifier": 6,',
             f"content/defaultresources.json:{resources_line}: field '/assets/1/localIdentifier': another object "
             "of zentro default resources has the local identifier 6"),
            ("defaultresources.json", '"localIdentifier": 7,', '"localIdentifier": 0,',
             f"field '/assets/1/localIdentifier': expected a local identifier from 1 to 2147483647"),
            ("defaultresources.json", '"scriptFile": "shaders/Normal-Diffuse.shader"',
             '"scriptFile": "../build.json"',
             f"content/defaultresources.json:{resources_line}: field '/assets/1/scriptFile': expected a path "
             "inside the content folder"),
            ("defaultresources.json", '"scriptFile": "shaders/Normal-Diffuse.shader"',
             '"scriptFile": "/etc/passwd"', "field '/assets/1/scriptFile': expected a path inside the content folder"),
            ("defaultresources.json", '"scriptFile": "shaders/Normal-Diffuse.shader"',
             '"scriptFile": "shaders/Missing.shader"',
             "field '/assets/1/scriptFile': there is no file content/shaders/Missing.shader"),
            ("defaultresources.json", '"scriptFile": "shaders/Normal-Diffuse.shader"',
             '"scriptFile": "shaders/Normal-Diffuse.shader", "fields": {"m_Script": "x"}',
             "field '/assets/1/scriptFile': the asset's m_Script comes from its file"),
        ]
        # A hierarchy nested past the limit is refused before anything walks it.
        deep = '{ "name": "Deep" }'
        for level in range(40):
            deep = '{ "name": "Deep%d", "children": [%s] }' % (level, deep)
        rows.append(("levels/Garden.json", '{ "name": "Tree", "position": [2, 0, 3] }', deep,
                     "content/levels/Garden.json:"))
        rows.append(("levels/Garden.json", '{ "name": "Tree", "position": [2, 0, 3] }', deep, "nested deeper than 64 levels"))
        # A script object is a MonoBehaviour asset naming its script; no other asset names one.
        first_shader = '{"class": "Shader", "name": "Normal-VertexLit.shader", "localIdentifier": 6,'
        rows.append(("defaultresources.json", first_shader,
                     '{"class": "MonoBehaviour", "name": "Normal-VertexLit.shader", "localIdentifier": 6,',
                     "field '/assets/0': a MonoBehaviour asset names its \"script\""))
        rows.append(("defaultresources.json", first_shader,
                     first_shader + ' "script": {"file": "zentro default resources", "name": "Font.shader"},',
                     "field '/assets/0': only a MonoBehaviour asset names a \"script\""))
        # A component reference names a component the game object has.
        rows.append(("levels/Start.json", '"name": "Spark Floor", "component": "Transform"',
                     '"name": "Spark Floor", "component": "Camera"',
                     "the game object 'Spark Floor' has no 'Camera' component"))
        for name, old, new, expected in rows:
            with self.subTest(file=name, new=new):
                result, wrote = self.run_builder(replace(name, old, new))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                # One report, no crash.
                self.assertEqual(result.stdout.count("Data builder: "), 1, result.stdout)
                self.assertFalse(wrote, "nothing is written from faulty content")

    def test_layers_and_tags_of_game_objects(self):
        # A layer by number, a user tag by its name in the TagManager's list (numbered from 20000),
        # a built-in tag by its own name; children of different objects may share a name.
        def edit(content):
            replace_in = os.path.join(content, "managers.json")
            with open(replace_in) as stream:
                text = stream.read()
            with open(replace_in, "w") as stream:
                stream.write(text.replace('"TagManager": {}', '"TagManager": {"tags": ["Arena", "Gauge"]}', 1))
            level = os.path.join(content, "levels", "Start.json")
            with open(level) as stream:
                text = stream.read()
            text = text.replace('"name": "World",', '"name": "World", "layer": 11, "tag": "Gauge",', 1)
            text = text.replace('"name": "Main Camera",', '"name": "Main Camera", "tag": "MainCamera",', 1)
            text = text.replace('"scale": [20, 1, 20] }', '"scale": [20, 1, 20], "children": [{ "name": "Eyes", "layer": 4 }] }', 1)
            with open(level, "w") as stream:
                stream.write(text)

        objects = {}

        def inspect(out):
            with open(os.path.join(out, "mainData"), "rb") as stream:
                objects.update(objects_of(fixture.parse_serialized_file(stream.read())))

        result, _ = self.run_builder(edit, inspect)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        named = {}
        for entry in objects.values():
            if entry["class_id"] == GAME_OBJECT:
                fields = decode(entry, [["array", ["i32", "pptr"]], "u32", "string", "u16", "u8"])
                named.setdefault(fields[2][0], []).append((fields[1][0], fields[3][0]))
        self.assertEqual(named["World"], [(11, 20001)])
        self.assertEqual(named["Main Camera"], [(0, 5)])
        self.assertEqual(named["Ground"], [(0, 0)])
        self.assertEqual(sorted(named["Eyes"]), [(0, 0), (4, 0)])

    def test_the_unchanged_content_builds(self):
        result, wrote = self.run_builder(lambda content: None)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(wrote)


if __name__ == "__main__":
    unittest.main()
