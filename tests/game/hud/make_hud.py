#!/usr/bin/python3
"""Writes the HUD harness's content folder: the game's records, data prefab and combat content, and
one level (mainData) holding the match HUD and pause panel of game/content/match_hud.py over the
game's combat resources, the online controller's least form and the harness's driver, which starts
a match without a client (as the online controller's start would) and logs what the HUD changes.

    make_hud.py <repository> <content folder to write>
"""

import json
import os
import shutil
import sys

REPOSITORY = sys.argv[1]
OUT = sys.argv[2]
CONTENT = os.path.join(REPOSITORY, "game", "content")
sys.path.insert(0, CONTENT)
import combat_content as combat  # noqa: E402
import match_hud  # noqa: E402

SHARED = "sharedassets0.assets"
GAME_SCRIPTS = ["NetGameController", "NetClientHost"]
HARNESS_SCRIPTS = ["HudDriver"]


def write(path, value):
    with open(path, "w") as stream:
        json.dump(value, stream, indent=1)
        stream.write("\n")


def scene():
    ref = combat.ref
    objects = [{"name": "Backdrop", "components": [{"class": "Camera", "fields": {
        "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.12, 0.1, 1.0], "m_Depth": -1, "m_CullingMask": {"m_Bits": 0}}},
        {"class": "AudioListener"}]}]
    objects += match_hud.hud_objects("mainData", SHARED)
    objects += [
        {"name": "CharacterResources", "components": [combat.script("CharacterResources", {
            "overheadPrefab": ref("OverheadIndicator"), "groundMarkerPrefab": ref("GroundMarker"),
            "hitEffectPrefab": ref("HitSpark"), "sightPrefab": ref("Sight"), "blastPrefab": ref("Blast"),
            "impactPrefabs": [ref("Impact%d" % i) for i in range(4)],
            "muzzleFlashPrefabs": [ref("Flash%d" % i) for i in range(5)],
            "shotPrefabs": [ref("Shot%d" % i) for i in range(5)]})]},
        {"name": "NetGameController", "components": [combat.script("NetGameController", {"menuLevel": ""})]},
        {"name": "NetClientHost", "components": [combat.script("NetClientHost")]},
        {"name": "Hud Driver", "components": [combat.script("HudDriver")]},
    ]
    return {"gameObjects": objects}


def main():
    if os.path.exists(OUT):
        shutil.rmtree(OUT)
    for folder in ("levels", "assets"):
        os.makedirs(os.path.join(OUT, folder))
    for folder in ("records", "shaders", "materials", "gui", os.path.join("screens", "font"), match_hud.ATLAS_FOLDER):
        shutil.copytree(os.path.join(CONTENT, folder), os.path.join(OUT, folder))
    shutil.copy(os.path.join(CONTENT, "defaultresources.json"), os.path.join(OUT, "defaultresources.json"))
    with open(os.path.join(CONTENT, "managers.json")) as stream:
        managers = json.load(stream)
    # One shared-assets file: the game's entries of its other levels' files name nothing here.
    container = managers["ResourceManager"]["m_Container"]
    managers["ResourceManager"]["m_Container"] = [entry for entry in container if entry["second"]["file"] == SHARED]
    managers = match_hud.hud_managers(managers, SHARED)
    managers["PlayerSettings"]["productName"] = "Emberline HUD Harness"
    managers["MonoManager"]["m_AssemblyNames"].append("HudHarness.dll")
    write(os.path.join(OUT, "managers.json"), managers)
    with open(os.path.join(CONTENT, "assets", "Start.json")) as stream:
        start = json.load(stream)
    # The game's scripts the start-up file does not already name (the combat labels' kit scripts
    # among them).
    named = {asset.get("name") for asset in start["assets"] if asset.get("class") == "MonoScript"}
    hud_assets, hud_prefabs = match_hud.hud_assets(SHARED)
    hud_assets = [asset for asset in hud_assets if asset.get("class") != "MonoScript" or asset["name"] not in named]
    assets = start["assets"] + hud_assets + [combat.mono_script(name) for name in GAME_SCRIPTS if name not in named]
    assets += [combat.mono_script(name, "HudHarness.dll") for name in HARNESS_SCRIPTS]
    write(os.path.join(OUT, "assets", "HudHarness.json"), {"assets": assets, "gameObjects": start["gameObjects"] + hud_prefabs})
    write(os.path.join(OUT, "levels", "HudHarness.json"), scene())
    write(os.path.join(OUT, "build.json"), {"levels": [{"path": "Assets/Levels/HudHarness.level",
                                                         "scene": "levels/HudHarness.json",
                                                         "sharedAssets": "assets/HudHarness.json"}]})


main()
