#!/usr/bin/python3
"""Writes the match harness's content folder: the game's records, data prefab and combat content
(game/content/combat_content.py, with the game's materials and colour shader), and one
level per mode scene (ModeSceneA, B and C) around the mode's team anchor A: spawn points, the
team anchors (in the first level: they survive the level loads), two units with their parts and
their regular (layer 20) and bonus (layer 19) pickups, the follow-camera rig with its hit clip,
the two gauges by tag, the named driver object, a target dummy on layer 8 that logs its hits, and
surfaces on layers 10 (ground), 11 (water), 14 (wall) and 18 (a damageable barrel).

    make_match.py <repository> <content folder to write>
"""

import json
import os
import shutil
import sys

REPOSITORY = sys.argv[1]
OUT = sys.argv[2]
sys.path.insert(0, os.path.join(REPOSITORY, "game", "content"))
import combat_content as combat  # noqa: E402
import match_levels  # noqa: E402

ref = combat.ref
script = combat.script
GAME_SCRIPTS = ["ModeSceneA", "ModeSceneB", "ModeSceneC", "TeamAnchorA", "TeamAnchorB", "FollowCamera",
                "GaugeNeedle", "LowHealthGauge", "UnitParts", "Pickup", "NetGameController", "NetClientHost"]
HARNESS_SCRIPTS = ["MatchDriver", "HitReceiver"]
LEVEL_MATERIALS = dict(match_levels.LEVEL_MATERIALS, DummyGreen=(0.1, 0.6, 0.2))
DUMMY_WIDTH = 3
# The team anchor A of each mode scene (where its Awake moves the anchor), and its driver's set-up.
MODES = [
    ("ModeSceneA", (5.043714, 0.5, 23.51604), "ModeSceneB", True),
    ("ModeSceneB", (-20.5107, -1.2, 6.935875), "ModeSceneC", False),
    ("ModeSceneC", (-36.31074, 0.5, 4.827997), "", False),
]


def level_assets(builder):
    """Level 0's shared assets: the game's first shared-assets file with the combat entries (with
    materials), the scene scripts, the level materials and the rig's and pickups' clips."""
    with open(os.path.join(REPOSITORY, "game", "content", "assets", "Start.json")) as stream:
        start = json.load(stream)
    owned = combat.owned_names(builder)
    assets = combat.merge(start["assets"], builder.assets(), owned)
    # The game's first file already holds the match levels' scripts and clips.
    present = {entry["name"] for entry in assets}
    assets += [combat.mono_script(name) for name in GAME_SCRIPTS if name not in present]
    assets += [combat.mono_script(name, "MatchHarness.dll") for name in HARNESS_SCRIPTS]
    present = {entry["name"] for entry in assets}
    assets += [combat.material(name, colour) for name, colour in LEVEL_MATERIALS.items() if name not in present]
    return {"assets": assets, "gameObjects": combat.merge(start["gameObjects"], builder.prefabs(), owned)}


def add(at, offset):
    return [round(at[i] + offset[i], 5) for i in range(3)]


def level(builder, index, scene, anchor, next_level, full):
    shape = builder.shape
    ground_y = anchor[1] - 0.5
    objects = [
        {"name": "MatchHud", "components": [script("MatchDriver", {
            "mode": index, "nextLevel": next_level, "fullTimetable": full})]},
    ] + match_levels.scene_objects(shape, anchor) + [
        # Offline: the controller without a client stays, with no menu level to return to.
        {"name": "NetGameController", "components": [script("NetGameController", {"menuLevel": ""})]},
        {"name": "NetClientHost", "components": [script("NetClientHost")]},
    ]
    if index == 0:
        objects += [{"name": "TeamAnchorA", "position": list(anchor), "components": [script("TeamAnchorA")]},
                    {"name": "TeamAnchorB", "position": add(anchor, (0, 0, -40)), "components": [script("TeamAnchorB")]}]
    level_file = "mainData" if index == 0 else "level%d" % (index - 1)
    spawn_offsets = [(-3, 0, -3), (3, 0, -3), (-3, 0, 3), (3, 0, 3)]
    units = ["Unit%d" % i for i in range(2)]
    objects.append({"name": "ModeScene", "components": [script(scene, {
        "spawnPoints": [ref("SpawnPoint%d" % i, level_file, "Transform") for i in range(4)],
        "unitObjects": [ref(unit, level_file) for unit in units]})]})
    objects += [{"name": "SpawnPoint%d" % i, "position": add(anchor, offset)} for i, offset in enumerate(spawn_offsets)]
    for number, unit in enumerate(units):
        objects.append(match_levels.unit(shape, unit, add(anchor, (-6 + 12 * number, 0, 4)), level_file))
    objects += [
        {"name": "HealthGauge", "tag": "HealthGauge", "components": [
            script("GaugeNeedle", {"needle": ref("Needle", level_file, "Transform")})],
         "children": [{"name": "Needle"}]},
        {"name": "LowHealthGauge", "tag": "LowHealthGauge", "components": [script("LowHealthGauge")]},
    ]
    # The dummy stands ahead of the anchor, where the soldier fires from once its moves are over.
    dummy = {"name": "Soldier_Dummy", "layer": 8, "position": add(anchor, (0, 0, 6)), "components": [
        {"class": "BoxCollider", "fields": {"m_Size": [DUMMY_WIDTH, 2, 1], "m_Center": [0, 1, 0]}},
        script("HitReceiver")],
        "children": [shape("DummyBody", "CombatCube", "DummyGreen", (0, 1, 0), (DUMMY_WIDTH, 2, 1))]}
    objects.append(dummy)
    surfaces = [
        ("Ground", 10, "FloorGrey", (anchor[0], ground_y, anchor[2]), (30, 1, 30)),
        ("Water", 11, "WaterBlue", (anchor[0] - 9, ground_y + 0.52, anchor[2] + 2), (5, 0.05, 8)),
        ("Wall", 14, "WallBrown", (anchor[0], anchor[1] + 1.5, anchor[2] + 11), (20, 3, 1)),
        ("Barrel", 18, "CrateWood", (anchor[0] + 8, anchor[1] + 0.6, anchor[2] - 2), (1, 1.2, 1)),
    ]
    for name, layer, colour, at, scale in surfaces:
        surface = shape(name, "CombatCube", colour, at, scale, layer=layer)
        surface["components"].append({"class": "BoxCollider"})
        objects.append(surface)
    return {"gameObjects": objects}


def main():
    if os.path.exists(OUT):
        shutil.rmtree(OUT)
    os.makedirs(os.path.join(OUT, "levels"))
    os.makedirs(os.path.join(OUT, "assets"))
    shutil.copytree(os.path.join(REPOSITORY, "game", "content", "records"), os.path.join(OUT, "records"))
    # The game's colour shader, the one the harness draws with.
    os.makedirs(os.path.join(OUT, "materials"))
    shutil.copy(os.path.join(REPOSITORY, "game", "content", combat.SHADER_ASSET["scriptFile"]),
                os.path.join(OUT, combat.SHADER_ASSET["scriptFile"]))
    # The overhead labels' font and the kit's tint shader it draws with.
    content = os.path.join(REPOSITORY, "game", "content")
    with open(os.path.join(content, "defaultresources.json")) as stream:
        tint = [asset for asset in json.load(stream)["assets"] if asset["name"] == combat.LABEL_SHADER]
    for path in [combat.LABEL_FONT_DESCRIPTION, combat.LABEL_FONT_PAGE] + [asset["scriptFile"] for asset in tint]:
        os.makedirs(os.path.dirname(os.path.join(OUT, path)), exist_ok=True)
        shutil.copy(os.path.join(content, path), os.path.join(OUT, path))
    write(os.path.join(OUT, "defaultresources.json"), {"assets": [combat.SHADER_ASSET] + tint})
    with open(os.path.join(REPOSITORY, "game", "content", "managers.json")) as stream:
        managers = combat.combat_managers(json.load(stream))
    # The harness has one shared-assets file, level 0's: the game's entries for its later levels'
    # files (the menu screens' materials) name nothing here.
    container = managers["ResourceManager"]["m_Container"]
    managers["ResourceManager"]["m_Container"] = [
        entry for entry in container if entry["second"]["file"] == "sharedassets0.assets"]
    managers["ScriptMapper"]["m_Shaders"]["m_ObjectToName"] = [
        entry for entry in managers["ScriptMapper"]["m_Shaders"]["m_ObjectToName"] if entry["second"] == combat.SHADER_NAME]
    managers["PlayerSettings"]["productName"] = "Emberline Match Harness"
    managers["MonoManager"]["m_AssemblyNames"].append("MatchHarness.dll")
    write(os.path.join(OUT, "managers.json"), managers)
    builder = combat.Builder()
    levels = []
    for index, (scene, anchor, next_level, full) in enumerate(MODES):
        write(os.path.join(OUT, "levels", scene + ".json"), level(builder, index, scene, anchor, next_level, full))
        write(os.path.join(OUT, "assets", scene + ".json"), level_assets(builder) if index == 0 else {"assets": []})
        levels.append({"path": "Assets/Levels/%s.level" % scene, "scene": "levels/%s.json" % scene,
                       "sharedAssets": "assets/%s.json" % scene})
    write(os.path.join(OUT, "build.json"), {"levels": levels})


def write(path, value):
    with open(path, "w") as stream:
        json.dump(value, stream, indent=1)
        stream.write("\n")


main()
