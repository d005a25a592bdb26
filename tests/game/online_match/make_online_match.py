#!/usr/bin/python3
"""Writes the online match's end-to-end content folder: the game's content (game/content) with the
combat content and the match levels made with materials over the engine's built-in shaders
(content/), and the first level's start-up behaviour replaced by the test's starter
(scripts/OnlineStarter.cs), which connects to the loopback test server in place of the lobby and
loads the first match level.

    make_online_match.py <repository> <content folder to write>
"""

import os
import shutil
import sys

REPOSITORY = sys.argv[1]
OUT = sys.argv[2]
GAME = os.path.join(REPOSITORY, "game", "content")
sys.path.insert(0, GAME)
import combat_content as combat  # noqa: E402
import match_levels  # noqa: E402

LEVEL_MATERIALS = {"FloorGrey": (0.45, 0.45, 0.42), "WaterBlue": (0.1, 0.3, 0.8), "WallBrown": (0.5, 0.3, 0.15),
                   "CrateWood": (0.7, 0.5, 0.25)}


def material(name, colour):
    r, g, b = colour
    return {"class": "Material", "name": name, "fields": {
        "m_Shader": ref_builtin("Normal-Diffuse.shader"),
        "m_SavedProperties": {"m_Colors": [{"first": {"name": "_Color"}, "second": {"r": r, "g": g, "b": b, "a": 1}}]}}}


def ref_builtin(name):
    return combat.ref(name, combat.BUILTIN)


read = match_levels.read
write = match_levels.write


def main():
    if os.path.exists(OUT):
        shutil.rmtree(OUT)
    shutil.copytree(GAME, OUT, ignore=shutil.ignore_patterns("*.py", "__pycache__"))
    # The engine's built-in shaders beside the game's own.
    builtin = [entry for entry in read(os.path.join(REPOSITORY, "content", "defaultresources.json"))["assets"]
               if entry["class"] == "Shader"]
    for entry in builtin:
        shutil.copy(os.path.join(REPOSITORY, "content", entry["scriptFile"]), os.path.join(OUT, entry["scriptFile"]))
    resources = read(os.path.join(OUT, "defaultresources.json"))
    resources["assets"] += builtin
    write(os.path.join(OUT, "defaultresources.json"), resources)
    managers = read(os.path.join(OUT, "managers.json"))
    mapped = read(os.path.join(REPOSITORY, "content", "managers.json"))["ScriptMapper"]["m_Shaders"]["m_ObjectToName"]
    managers["ScriptMapper"]["m_Shaders"]["m_ObjectToName"] += mapped
    managers["MonoManager"]["m_AssemblyNames"].append("OnlineMatchE2E.dll")
    managers["PlayerSettings"]["productName"] = "Emberline Online Match"
    write(os.path.join(OUT, "managers.json"), managers)

    builder = combat.Builder(materials=True)
    start = read(os.path.join(OUT, "assets", "Start.json"))
    owned = combat.owned_names(builder)
    start["assets"] = combat.merge(start["assets"], builder.assets(), owned)
    start["assets"] += [material(name, colour) for name, colour in LEVEL_MATERIALS.items()]
    start["assets"].append(combat.mono_script("OnlineStarter", "OnlineMatchE2E.dll"))
    start["assets"] += [combat.mono_script(name) for name in ("NetClientHost", "TeamAnchorA", "TeamAnchorB")]
    prefabs = builder.prefabs() + match_levels.prefabs(builder)
    start["gameObjects"] = combat.merge(start["gameObjects"], prefabs, {entry["name"] for entry in prefabs})
    write(os.path.join(OUT, "assets", "Start.json"), start)

    first = read(os.path.join(OUT, "levels", "Start.json"))
    # As the lobby level would: the network host on team 0 and the two team anchors, kept across
    # the level load.
    first["gameObjects"] = [entry for entry in first["gameObjects"] if entry["name"] != "Game"] + [
        {"name": "Game", "components": [combat.script("OnlineStarter")]},
        {"name": "NetClientHost", "components": [combat.script("NetClientHost", {"teamValue": 0})]},
        {"name": "TeamAnchorA", "components": [combat.script("TeamAnchorA")]},
        {"name": "TeamAnchorB", "components": [combat.script("TeamAnchorB")]}]
    write(os.path.join(OUT, "levels", "Start.json"), first)
    files = match_levels.level_files(read(os.path.join(OUT, "build.json")))
    for name, scene, anchor_a, anchor_b in match_levels.MODES:
        write(os.path.join(OUT, "levels", name + ".json"), match_levels.level(builder, scene, anchor_a, anchor_b, files[name]))


main()
