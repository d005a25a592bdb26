#!/usr/bin/python3
"""The online match levels, one per mode scene (MatchModeA, B and C: the names the lobby loads for
the settings' mode), and the online resources the match code loads by path: the flag marker and
the two objects every remote soldier carries (a marker shown on demand and a timed display) and
the effect above a flag's carrier.

Each level holds the match controller, the mode scene with its four spawn points, two units
(their parts on layer 18, their regular pickups on layer 20 and bonus pickup on layer 19) and its
sound holder (the level's theme, looped in the music group; the clip in the level's own shared
file), the follow-camera rig and main camera, a light, the scene object with the shared character
prefabs, the health gauges the player's vitals find by tag, the ground, a wall, water and the walls round
the map's edge, and the match HUD
with the pause panel (match_hud.py: the "MatchHud" object the match finds the HUD by, the
interface object the remote players' screen indicators are made under and their prototype). The
HUD's assets sit in the first match level's shared file, which the other two levels name.

Run as a script it rewrites the levels and their shared assets in game/content, the entries it
owns in assets/Start.json and managers.json (the online resources, the HUD's atlas entries and
tags, the scripts) and its
levels' entries in build.json (after the levels already listed, so the title stays second); with
--check it only reports whether they are up to date. The match harness (tests/game/match) builds
its units with the same maker.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import combat_content as combat  # noqa: E402
import match_hud  # noqa: E402
import sounds  # noqa: E402

ref = combat.ref
script = combat.script

# The mode scenes' team anchors A and B, where their Awake moves the anchors the lobby keeps.
MODES = [
    ("MatchModeA", "ModeSceneA", (5.043714, 0.5, 23.51604), (5.093449, 0.5, -22.33338)),
    ("MatchModeB", "ModeSceneB", (-20.5107, -1.2, 6.935875), (23.17466, -1.2, -9.511402)),
    ("MatchModeC", "ModeSceneC", (-36.31074, 0.5, 4.827997), (38.73745, 0.5, 0.6187572)),
]
# Each level's theme, looped in the music group from the mode scene's start: a two-second chord
# (whole cycles of each tone) in the level's own shared file, its tones apart from the menu music's
# (220, 262 and 330 Hz) and from every other sound of the game.
THEMES = {"MatchModeA": [392, 494, 587], "MatchModeB": [147, 185, 440], "MatchModeC": [165, 415, 494]}
THEME_SECONDS = 2.0
# The mode scene's sound holder, whose audio objects its start plays: the theme's player under it.
SOUND_HOLDER = "MatchSounds"
THEME_OBJECT = "MatchTheme"
SCRIPTS = ["ModeSceneA", "ModeSceneB", "ModeSceneC", "FollowCamera", "GaugeNeedle", "LowHealthGauge", "UnitParts",
           "Pickup", "NetGameController", "TeamFlag"]
# The resource paths the online code loads and the prefabs they name.
RESOURCES = {"online/flagmarker": "FlagMarker", "online/flagpoints": "FlagPoints",
             "online/remotemarker": "RemoteMarker", "online/remotedisplay": "RemoteDisplay"}
# The match surfaces' materials (the combat ones are combat_content's).
LEVEL_MATERIALS = {"FloorGrey": (0.45, 0.45, 0.42), "FloorMoss": (0.36, 0.46, 0.34), "FloorMauve": (0.46, 0.38, 0.46),
                   "WaterBlue": (0.1, 0.3, 0.8), "WallBrown": (0.5, 0.3, 0.15), "CrateWood": (0.7, 0.5, 0.25),
                   "WallSlate": (0.22, 0.24, 0.3)}
# Each map's ground, so that a player tells the maps apart at a glance: none of them passes for
# the soldiers' skin.
GROUNDS = {"MatchModeA": "FloorGrey", "MatchModeB": "FloorMoss", "MatchModeC": "FloorMauve"}
SPAWN_OFFSETS = [(-3, 0, -3), (3, 0, -3), (-3, 0, 3), (3, 0, 3)]
# Where a soldier can walk on each map: (west x, east x, south z, north z), the inner faces of the
# four walls round its edge. Every spawn point lies at least 3 units inside, and the follow
# camera's bounds (FollowCamera.cs) hold every point of it inside the clamp, so that the camera
# stays over the soldier wherever it walks. Without an edge a soldier walked on past the bounds,
# out of the view, and off the ground.
ARENAS = {"MatchModeA": (-19.0, 29.0, -29.0, 30.0), "MatchModeB": (-29.0, 31.0, -22.0, 20.0),
          "MatchModeC": (-44.0, 46.0, -14.0, 20.0)}
EDGE_WALLS = ["EdgeWest", "EdgeEast", "EdgeSouth", "EdgeNorth"]
# Dark slate, apart from every ground: the HUD's white letters, which stand over the north wall
# wherever a soldier walks near it, blend with it to greys, never to the soldiers' skin colour
# (with a brown wall their edges did).
EDGE_MATERIAL = "WallSlate"
# The walls' height: above the soldiers' hands (1.21 from the feet), so that they stop shots, and
# below their heads (1.42 to 1.78), which stay in sight over a wall from the follow camera's pitch.
# At 3 units a soldier standing behind the middle wall was hidden on every screen.
WALL_HEIGHT = 1.4
WALL_THICKNESS = 1.0


def add(at, offset):
    return [round(at[i] + offset[i], 5) for i in range(3)]


def unit(shape, name, at, level_file):
    """A unit of a mode scene: its parts (a crate on layer 18), two regular pickups (layer 20) and
    a bonus pickup (layer 19)."""
    pickups = []
    for i in range(2):
        pickup = shape("%sPickup%d" % (name, i), "CombatSphere", "MarkerGreen", (-0.8 + 1.6 * i, 0.3, -1.2),
                       (0.4, 0.4, 0.4), layer=20)
        pickup["components"] += [script("Pickup"), {"class": "Animation", "fields": {
            "m_Animation": ref("pickup_spin"), "m_Animations": [ref("pickup_spin")], "m_PlayAutomatically": False}}]
        pickups.append(pickup)
    bonus = shape(name + "Bonus", "CombatCube", "EffectGlow", (0, 0.3, -1.8), (0.4, 0.4, 0.4), layer=19)
    bonus["components"] += [script("Pickup")]
    # Taller than the soldiers' hands, whose guns fire level: a crate stands in the way of shots.
    parts = shape("Parts", "CombatCube", "CrateWood", (0, 0.8, 0), (1.2, 1.6, 1.2), layer=18)
    parts["components"] += [{"class": "BoxCollider"}, script("UnitParts", {
        "regularPickups": [ref(p["name"], level_file) for p in pickups],
        "bonusPickups": [ref(bonus["name"], level_file)]})]
    return {"name": name, "position": list(at), "children": [parts] + pickups + [bonus]}


def pickup_clip():
    return combat.clip("pickup_spin", 1.0, [{"path": "", "curve": combat.curve(
        [(0, combat.turn("y", 0)), (0.5, combat.turn("y", 180)), (1.0, combat.turn("y", 359))], 4)}])


# The camera's two hit flashes, shown while its hit clip plays after the player's soldier is hit:
# red bars down the view's left and right edges, 2 units in front of it (the view is 1.38 high
# and 2.07 wide there), which say "hit" without covering the soldier in the middle (a yellow
# square there told a player nothing); the clip lifts them a little and back.
HIT_FLASHES = ["HitFlashA", "HitFlashB"]
HIT_FLASH_AT = {"HitFlashA": (-0.98, 0, 2), "HitFlashB": (0.98, 0, 2)}
HIT_FLASH_SIZE = (0.08, 1.3, 0.01)


def hit_clip():
    return combat.clip("hit_flash", 0.6, [], [{"path": name, "curve": combat.curve(
        [(0, HIT_FLASH_AT[name]), (0.3, add(HIT_FLASH_AT[name], (0, 0.05, 0))), (0.6, HIT_FLASH_AT[name])], 3)}
        for name in HIT_FLASHES], wrap=1)


# The follow camera's view: 32 units back from the soldier along its pitch (its offset in
# FollowCamera.cs), with its field of view.
CAMERA_OFFSET = (0, 26.21, -18.35)
CAMERA_PITCH = 55
CAMERA_FIELD_OF_VIEW = 38
# The main camera draws every layer but the HUD's.
SCENE_LAYERS = 0xFFFFFFFF & ~(1 << match_hud.LAYER)


def scene_objects(shape, anchor):
    """The objects every match level needs beside its mode scene: the main camera over team anchor
    A (every layer but the HUD's) with the follow camera, its hit clip and the two hit flashes (the
    follow camera's cull distances and view blends go to the camera on its own object), the light
    and the scene object with the shared character prefabs."""
    return [
        {"name": "Main Camera", "tag": "MainCamera", "position": add(anchor, CAMERA_OFFSET), "rotation": [CAMERA_PITCH, 0, 0],
         "components": [{"class": "Camera", "fields": {"m_BackGroundColor": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                                       "field of view": CAMERA_FIELD_OF_VIEW,
                                                       "m_CullingMask": {"m_Bits": SCENE_LAYERS}}},
                        {"class": "Animation", "fields": {"m_Animation": ref("hit_flash"),
                                                          "m_Animations": [ref("hit_flash")],
                                                          "m_PlayAutomatically": False}},
                        script("FollowCamera")],
         "children": [shape(name, "CombatCube", "HitRed", HIT_FLASH_AT[name], HIT_FLASH_SIZE, active=False)
                      for name in HIT_FLASHES]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [
            {"class": "Light", "fields": {"m_Type": 1, "m_Intensity": 0.9, "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}}}]},
        {"name": combat.SHARED_PREFABS_OBJECT, "components": [script("CharacterResources", combat.character_resources())]},
    ]


def theme_clip(name):
    return sounds.clip(name + " Theme", THEME_SECONDS, THEMES[name], True)


def sound_holder(name, shared_file):
    """The mode scene's sound holder with the level's theme, whose clip is in the level's shared file."""
    return {"name": SOUND_HOLDER, "children": [
        sounds.audio_object(THEME_OBJECT, ref(name + " Theme", shared_file), combat.SHARED, True)]}


def level(builder, name, scene, anchor_a, anchor_b, level_file, shared_file, hud_file):
    """A match level in its level file, its theme in shared_file and its HUD's assets in hud_file."""
    shape = builder.shape
    ground_y = anchor_a[1] - 0.5
    centre = [round((anchor_a[i] + anchor_b[i]) / 2, 5) for i in range(3)]
    objects = [{"name": "NetGameController", "components": [script("NetGameController")]}]
    objects += scene_objects(shape, anchor_a)
    spawns = []
    units = []
    for side, anchor in enumerate((anchor_a, anchor_b)):
        spawns += [{"name": "SpawnPoint%d" % (4 * side + i), "position": add(anchor, offset)}
                   for i, offset in enumerate(SPAWN_OFFSETS)]
    for number in range(2):
        units.append(unit(shape, "Unit%d" % number, add(centre, (-6 + 12 * number, 0, 0)), level_file))
    objects.append({"name": "ModeScene", "components": [script(scene, {
        "soundHolder": ref(SOUND_HOLDER, level_file),
        "spawnPoints": [ref(s["name"], level_file, "Transform") for s in spawns],
        "unitObjects": [ref(u["name"], level_file) for u in units]})]})
    objects.append(sound_holder(name, shared_file))
    objects += spawns + units
    # The HUD (with the health gauges) and the pause panel, with the remote players' indicator prototype and interface.
    objects += match_hud.hud_objects(level_file, hud_file)
    # Wide enough that the camera, anywhere its map's bounds let it go, sees ground to its screen's
    # corners: from its height of 26 units the view's far corners lie 36 units north of it and 22
    # to either side.
    span = max(abs(anchor_a[i] - anchor_b[i]) for i in (0, 2)) + 85
    surfaces = [
        ("Ground", 10, GROUNDS[name], (centre[0], ground_y, centre[2]), (span, 1, span)),
        ("Water", 11, "WaterBlue", (centre[0] - 9, ground_y + 0.52, centre[2] + 2), (5, 0.05, 8)),
        # Beside the straight way between the team anchors.
        ("Wall", 14, "WallBrown", (centre[0] + 12, anchor_a[1] + WALL_HEIGHT / 2, centre[2] + 4), (12, WALL_HEIGHT, 1)),
    ] + edge_walls(ARENAS[name], anchor_a[1])
    for surface_name, layer, colour, at, scale in surfaces:
        surface = shape(surface_name, "CombatCube", colour, at, scale, layer=layer)
        surface["components"].append({"class": "BoxCollider"})
        objects.append(surface)
    return {"gameObjects": objects}


def edge_walls(arena, ground_top):
    """The four walls round a map's edge, their inner faces on the arena's sides, meeting at its
    corners."""
    west, east, south, north = arena
    t = WALL_THICKNESS
    y = ground_top + WALL_HEIGHT / 2
    width, depth = east - west + 2 * t, north - south
    middle_x, middle_z = (west + east) / 2, (south + north) / 2
    places = [((west - t / 2, y, middle_z), (t, WALL_HEIGHT, depth)), ((east + t / 2, y, middle_z), (t, WALL_HEIGHT, depth)),
              ((middle_x, y, south - t / 2), (width, WALL_HEIGHT, t)), ((middle_x, y, north + t / 2), (width, WALL_HEIGHT, t))]
    return [(name, 14, EDGE_MATERIAL, at, scale) for name, (at, scale) in zip(EDGE_WALLS, places)]


def prefabs(builder):
    shape = builder.shape
    # The flag stands lower than the labels over a soldier's head (his name's line from about 1.9
    # up), also carried (CharacterActor.CarriedFlagLift raises it 0.6), so a carrier's flag shows
    # under his name tag rather than behind it.
    flag = {"name": "FlagMarker", "components": [script("TeamFlag")], "children": [
        shape("Pole", "CombatCylinder", "GunMetal", (0, 0.6, 0), (0.08, 1.2, 0.08)),
        shape("Cloth", "CombatCube", "BlastOrange", (0.4, 1.0, 0), (0.6, 0.4, 0.05))]}
    return [flag,
            shape("RemoteMarker", "CombatCylinder", "BlastOrange", scale=(1.2, 0.02, 1.2)),
            # The remote soldier's second resource holds nothing to draw: a yellow ball over every
            # other soldier (until his first defeat hid it) told a player nothing.
            {"name": "RemoteDisplay", "position": [0, 2.3, 0]},
            flag_points()]


# The carrier's points for each second of carrying, over its head in the flag's colour.
FLAG_POINTS_TEXT = "+10"
FLAG_POINTS_COLOUR = [1.0, 0.55, 0.1, 1.0]
FLAG_POINTS_SCALE = 0.086


def flag_points():
    made = combat.Builder.overhead_label("FlagPoints", FLAG_POINTS_COLOUR)
    made["scale"] = [FLAG_POINTS_SCALE] * 3
    next(c for c in made["components"] if c.get("script", {}).get("name") == "QUIBitmapText")["fields"]["text"] = FLAG_POINTS_TEXT
    return made


def owned_assets():
    return [combat.mono_script(name) for name in SCRIPTS] + [pickup_clip(), hit_clip()] + [
        combat.material(name, colour) for name, colour in LEVEL_MATERIALS.items()]


def level_files(build):
    """The level file each of the match levels gets, by its place in build.json (the first level
    is mainData, the next level0)."""
    paths = [entry["path"] for entry in build["levels"]]
    files = {}
    for name, _, _, _ in MODES:
        path = "Assets/Levels/%s.level" % name
        index = paths.index(path)
        files[name] = "mainData" if index == 0 else "level%d" % (index - 1)
    return files


def shared_file(build, name):
    """The shared file of a match level (level n's is "sharedassets<n>.assets")."""
    paths = [entry["path"] for entry in build["levels"]]
    return "sharedassets%d.assets" % paths.index("Assets/Levels/%s.level" % name)


def hud_file(build):
    """The shared file holding the HUD's assets for all three levels: the first match level's."""
    return shared_file(build, MODES[0][0])


def write_levels(folder):
    builder = combat.Builder()
    path = os.path.join(folder, "build.json")
    build = read(path)
    listed = [entry["path"] for entry in build["levels"]]
    for name, _, _, _ in MODES:
        level_path = "Assets/Levels/%s.level" % name
        if level_path not in listed:
            build["levels"].append({"path": level_path, "scene": "levels/%s.json" % name,
                                    "sharedAssets": "assets/%s.json" % name})
    write(path, build)
    files = level_files(build)
    hud = hud_file(build)
    for name, scene, anchor_a, anchor_b in MODES:
        write(os.path.join(folder, "levels", name + ".json"),
              level(builder, name, scene, anchor_a, anchor_b, files[name], shared_file(build, name), hud))
        hud_assets, hud_prefabs = match_hud.hud_assets(hud) if name == MODES[0][0] else ([], [])
        write(os.path.join(folder, "assets", name + ".json"),
              {"assets": hud_assets + [theme_clip(name)], "gameObjects": hud_prefabs})
    path = os.path.join(folder, "assets", "Start.json")
    start = read(path)
    made_assets = owned_assets()
    made_prefabs = prefabs(builder)
    owned = {entry["name"] for entry in made_assets} | {entry["name"] for entry in made_prefabs}
    start["assets"] = combat.merge(start["assets"], made_assets, owned)
    start["gameObjects"] = combat.merge(start["gameObjects"], made_prefabs, owned)
    write(path, start)
    path = os.path.join(folder, "managers.json")
    managers = match_hud.hud_managers(read(path), hud)
    container = managers["ResourceManager"]["m_Container"]
    managers["ResourceManager"]["m_Container"] = combat.merge(container, [
        {"first": resource, "second": ref(name)} for resource, name in RESOURCES.items()], set(RESOURCES), key="first")
    write(path, managers)


OWNED_FILES = ["build.json", "assets/Start.json", "managers.json"] + [
    "%s/%s.json" % (kind, name) for name, _, _, _ in MODES for kind in ("levels", "assets")]


def read(path):
    with open(path) as stream:
        return json.load(stream)


def write(path, value):
    with open(path, "w") as stream:
        json.dump(value, stream, indent=2)
        stream.write("\n")


if __name__ == "__main__":
    combat.content_main("match_levels.py", write_levels, OWNED_FILES)
