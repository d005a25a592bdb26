#!/usr/bin/python3
"""The combat content of the game's first shared-assets file: the soldiers, the gun models, the
shared character resources (markers, sight, blast, muzzle flashes, shots, impacts) and the combat
resources the code loads by path (grenade, explosion, unit debris and hit, player marker, buff
effect), all from the data builder's generated meshes and generated clips; the soldiers' hit sound
and the explosion's sound are generated tones (sounds.py).

Every renderer names one of the combat materials, all of the game's own colour shader
(materials/Emberline-Colour.shader, an asset of the default resources file).

Run as a script it rewrites game/content/assets/Start.json, managers.json and defaultresources.json
in place: the entries it owns are replaced, everything else is kept; with --check it only reports
whether they are up to date. The match harness (tests/game/match/make_match.py) and the match
levels (match_levels.py) build with it.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sounds  # noqa: E402

SHARED = "sharedassets0.assets"
BUILTIN = "zentro default resources"

CHARACTERS = ["Ranger", "Vandal", "Marshal", "Warden"]
# The texts of the character records (game/content/records/<name>.txt): the soldier's resource name.
SOLDIER_RESOURCES = {name: "model_" + name.lower() for name in CHARACTERS}
GUN_MODELS = 13
# The shotgun shot's pellets and their size at rest.
PELLETS = 8
PELLET_SIZE = 0.12
# The clip families of the weapon kinds, and each family's clips with their lengths in seconds.
KIND_SUFFIXES = ["rifle", "shotgun", "sniper", "launcher"]
KIND_CLIPS = [("die", 2.0), ("buff", 1.0), ("dash", 1.0), ("upper_idle", 1.0), ("upper_move", 1.0),
              ("fire", 0.5), ("reload", 1.0), ("melee", 1.0)]
PLAIN_CLIPS = [("idle", 1.0), ("move_left", 0.8), ("move_right", 0.8), ("move_forward", 0.8),
               ("move_back", 0.8), ("throw", 1.2)]
# Bone paths under the soldier's root, as the combat code finds them.
SPINE = "Root/Spine"
# The soldiers' skeleton at rest: the root above the feet, the spine on it (scaled to the soldier's
# build) and the right hand on the spine, in the spine's scaled space.
ROOT_AT = (0, 0.9, 0)
SPINE_AT = (0, 0.25, 0)
SPINE_SCALE_YZ = (0.6, 0.3)
RIGHT_HAND_AT = (0.7, 0.1, 0.6)


def soldier_width(index):
    return 0.5 + 0.06 * index


def hold_offset():
    """Where a soldier at rest holds its gun, from its feet: level with its hands and as far ahead,
    on its middle line between them (so that its shots fly along the line it faces)."""
    return (0.0, ROOT_AT[1] + SPINE_AT[1] + RIGHT_HAND_AT[1] * SPINE_SCALE_YZ[0], RIGHT_HAND_AT[2] * SPINE_SCALE_YZ[1])
RIGHT_HAND = "Root/Spine/RightHand"
LEFT_HAND = "Root/Spine/LeftHand"
LEFT_LEG = "Root/LeftLeg"
RIGHT_LEG = "Root/RightLeg"
# The tags the combat code finds its objects by.
TAGS = ["CameraRig", "HealthGauge", "LowHealthGauge"]
SCRIPTS = ["CharacterResources", "PlayerVitals", "TimedBehaviour", "BulletShot", "RocketShot", "BlastDamage",
           "Grenade", "DamageZone", "RendererHideTimer", "QUIBitmapText", "QUIDynamicMesh", "QUIBitmapFont"]
# The overhead labels (a remote soldier's name and health, the local soldier's kill label): the QUI
# kit's bitmap font of the menu screens, drawn in the world by the match's main camera, turned to
# the follow camera's fixed pitch and scaled from the font's pixels to world units.
LABEL_FONT_DESCRIPTION = "screens/font/kitfont.fnt"
LABEL_FONT_PAGE = "screens/font/kitfont.png"
LABEL_SHADER = "QUI-Tint.shader"
LABEL_PITCH = 55
# For the camera 32 units from the soldier: a label reads at the size of the menus' small text.
LABEL_SCALE = 0.048
# The labels' colours: the remote soldiers' names and health white, the kill label cyan (no other
# colour of the match's world is).
LABEL_COLOUR = [1, 1, 1, 1]
KILL_LABEL_COLOUR = [0.3, 1, 1, 1]
# The effects a flag-match kill's points spawn over the local soldier (100 points and 20).
OVERHEAD_EFFECTS = {"overheadEffectA": ("PointsLarge", 0.6), "overheadEffectB": ("PointsSmall", 0.35)}
# Resource paths and the prefabs they name.
# The soldier prefabs take the names their characters' texts hold: the character names themselves
# are the text assets'.
RESOURCES = dict([("soldiers/" + SOLDIER_RESOURCES[name], SOLDIER_RESOURCES[name]) for name in CHARACTERS] + [
    ("combat/grenade", "ThrownGrenade"), ("combat/explosion", "Explosion"), ("combat/unitdebris", "UnitDebris"),
    ("combat/unithit", "UnitHit"), ("combat/playermarker", "PlayerMarker"), ("combat/buffeffect", "BuffEffect"),
])
MATERIALS = {
    "SoldierCloth": (0.75, 0.2, 0.15), "SoldierSkin": (0.95, 0.75, 0.55), "GunMetal": (0.15, 0.15, 0.18),
    "EffectGlow": (1.0, 0.85, 0.1), "MarkerGreen": (0.2, 0.9, 0.3), "BlastOrange": (1.0, 0.45, 0.05),
    "HitRed": (0.9, 0.1, 0.08), "ShieldBlue": (0.25, 0.6, 1.0),
}
# The game's own colour shader (materials/), which every combat material and the match levels'
# surfaces draw with: an asset of the default resources file, mapped to its name for look-ups.
SHADER = "Emberline-Colour.shader"
SHADER_NAME = "Emberline/Colour"
SHADER_ASSET = {"class": "Shader", "name": SHADER, "scriptFile": "materials/" + SHADER}
# The engine's built-in halo shader, which every level's halo manager asks for when it loads (the
# game's built-in resources hold it as the engine's own do; materials/ links the engine's file).
HALO_SHADER = "Internal-Halo.shader"
HALO_ASSET = {"class": "Shader", "name": HALO_SHADER, "localIdentifier": 105, "scriptFile": "materials/" + HALO_SHADER}
# The combat sounds, played once in the sound group: the child of the soldier prefabs that a remote
# soldier's hit plays (NetObjectTrigger's "HitSound") and the explosion prefab's. Object name, clip
# name, seconds and tones (Hz), each apart from every menu sound's and the match themes'.
HIT_SOUND = ("HitSound", "Hit Clip", 0.15, [1250, 2500])
EXPLOSION_SOUND = ("ExplosionSound", "Explosion Clip", 0.6, [110, 165])
COMBAT_SOUNDS = [HIT_SOUND, EXPLOSION_SOUND]


def sphere(radius, segments, rings):
    """A sphere around y as the data builder's "sphere" shape makes it (rings + 1 rows of segments + 1
    vertices from the bottom pole up, each quad between two rows two triangles), without the quads'
    triangles that the poles squash to nothing: the same surface in fewer indices."""
    vertices, normals, uv, triangles = [], [], [], []
    for r in range(rings + 1):
        theta = math.pi * r / rings
        y, ring = -math.cos(theta), math.sin(theta)
        for k in range(segments + 1):
            angle = 2 * math.pi * k / segments
            c, sn = math.cos(angle), math.sin(angle)
            vertices.append([round(ring * radius * c, 6), round(y * radius, 6), round(ring * radius * sn, 6)])
            normals.append([round(ring * c, 6), round(y, 6), round(ring * sn, 6)])
            uv.append([round(k / segments, 6), round(r / rings, 6)])
    for r in range(rings):
        for k in range(segments):
            a = r * (segments + 1) + k
            b = a + segments + 1
            # Row 0's a and a + 1 are both the bottom pole, the last row's b and b + 1 the top.
            if r < rings - 1:
                triangles += [a, b, b + 1]
            if r > 0:
                triangles += [a, b + 1, a + 1]
    return {"vertices": vertices, "normals": normals, "uv": uv, "submeshes": [{"triangles": triangles}]}


# The sphere is the soldiers' heads and hands and the effects'.
MESHES = {
    "CombatCube": {"shape": "cube", "size": 1},
    "CombatSphere": sphere(0.5, 12, 8),
    "CombatCylinder": {"shape": "cylinder", "radius": 0.5, "height": 1, "segments": 12},
}


def ref(name, file=SHARED, component=None):
    made = {"file": file, "name": name}
    if component:
        made["component"] = component
    return made


def script(name, fields=None):
    made = {"script": ref(name)}
    if fields:
        made["fields"] = fields
    return made


def mono_script(name, assembly="GameScripts.dll"):
    return {"class": "MonoScript", "name": name,
            "fields": {"m_ClassName": name, "m_Namespace": "", "m_AssemblyName": assembly}}


def material(name, colour):
    """A material of the game's colour shader."""
    r, g, b = colour
    return {"class": "Material", "name": name, "fields": {
        "m_Shader": ref(SHADER, BUILTIN),
        "m_SavedProperties": {"m_Colors": [{"first": {"name": "_Color"}, "second": {"r": r, "g": g, "b": b, "a": 1}}]}}}


class Builder:
    """Makes the combat entries; with materials (the game's), renderers name the combat materials."""

    def __init__(self, materials=True):
        self.materials = materials

    def shape(self, name, mesh, material, position=(0, 0, 0), scale=(1, 1, 1), rotation=(0, 0, 0), **extra):
        renderer = {"class": "MeshRenderer"}
        if self.materials:
            renderer["fields"] = {"m_Materials": [ref(material)]}
        made = {"name": name, "position": list(position), "scale": list(scale),
                "components": [{"class": "MeshFilter", "fields": {"m_Mesh": ref(mesh)}}, renderer]}
        if any(rotation):
            made["rotation"] = list(rotation)
        made.update(extra)
        return made

    def assets(self):
        made = [mono_script(name) for name in SCRIPTS]
        made += [{"class": "Mesh", "name": name, "mesh": mesh} for name, mesh in MESHES.items()]
        if self.materials:
            made += [material(name, colour) for name, colour in MATERIALS.items()]
        made += clips()
        made += [sounds.clip(clip_name, seconds, tones, False) for _, clip_name, seconds, tones in COMBAT_SOUNDS]
        made.append(sounds.player_script())
        made += self.label_font()
        return made

    @staticmethod
    def label_font():
        """The labels' font description, page and material (the kit's tint shader)."""
        return [
            {"class": "TextAsset", "name": "Label Font Description", "scriptFile": LABEL_FONT_DESCRIPTION},
            {"class": "Texture2D", "name": "Label Font Page", "image": {"file": LABEL_FONT_PAGE, "format": "RGBA32",
                                                                         "mipmaps": False},
             "fields": {"m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
            {"class": "Material", "name": "Label Font Material", "fields": {
                "m_Shader": ref(LABEL_SHADER, BUILTIN),
                "m_SavedProperties": {"m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {
                    "m_Texture": ref("Label Font Page"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}},
        ]

    @staticmethod
    def overhead_label(name, colour):
        """A centred bitmap text with its own font object, so that every copy loads the font."""
        font = name + "Font"
        text = {"font": ref(font, component="MonoBehaviour"), "text": "", "pivot": 4, "effectColor": colour}
        return {"name": name, "rotation": [LABEL_PITCH, 0, 0], "scale": [LABEL_SCALE] * 3, "components": [
            {"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUIBitmapText", text), script("QUIDynamicMesh")],
            "children": [{"name": font, "components": [script("QUIBitmapFont", {
                "description": ref("Label Font Description"), "material": ref("Label Font Material"), "reload": True})]}]}

    @staticmethod
    def sound(entry):
        name, clip_name, _, _ = entry
        return sounds.audio_object(name, ref(clip_name), SHARED, False)

    def soldier(self, name, index):
        # Each soldier its own build: wider, taller or slimmer, one cloth shade.
        width = soldier_width(index)
        clip_names = [clip for clip, _ in PLAIN_CLIPS] + [
            clip + "_" + kind for kind in KIND_SUFFIXES for clip, _ in KIND_CLIPS]
        return {
            "name": name,
            "layer": 8,
            "components": [
                {"class": "Animation", "fields": {"m_Animation": ref("idle"),
                                                  "m_Animations": [ref(clip) for clip in clip_names],
                                                  "m_PlayAutomatically": False}},
                {"class": "CharacterController", "fields": {"m_Height": 1.8, "m_Radius": 0.4,
                                                            "m_Center": [0, 0.9, 0]}},
                script("PlayerVitals"),
            ],
            "children": [
                {"name": "Root", "position": list(ROOT_AT), "children": [
                    self.shape("Spine", "CombatCube", "SoldierCloth", SPINE_AT, (width,) + SPINE_SCALE_YZ, children=[
                        self.shape("Head", "CombatSphere", "SoldierSkin", (0, 0.75, 0), (0.55, 0.6, 0.6)),
                        self.shape("RightHand", "CombatSphere", "SoldierSkin", RIGHT_HAND_AT, (0.3, 0.25, 0.5)),
                        self.shape("LeftHand", "CombatSphere", "SoldierSkin", (-0.7, 0.1, 0.6), (0.3, 0.25, 0.5)),
                    ]),
                    self.shape("LeftLeg", "CombatCylinder", "SoldierCloth", (-0.13, -0.45, 0), (0.2, 0.9, 0.2)),
                    self.shape("RightLeg", "CombatCylinder", "SoldierCloth", (0.13, -0.45, 0), (0.2, 0.9, 0.2)),
                ]},
                self.shape("Body", "CombatCylinder", "SoldierCloth", (0, 0.95, 0), (width + 0.05, 0.2, 0.35)),
                self.shape("HealEffect", "CombatCylinder", "MarkerGreen", (0, 0.05, 0), (1.2, 0.05, 1.2)),
                self.shape("RespawnEffect", "CombatCylinder", "EffectGlow", (0, 0.1, 0), (1.3, 0.03, 1.3),
                           active=False),
                # The flash of a hit on the soldier's chest: red, as the low-health dial, and gone
                # a moment later (PlayerVitals shows it); hidden until then.
                self.timed("HitEffect", "CombatSphere", "HitRed", (0.3, 0.3, 0.3), duration=0.3, position=(0, 1.2, 0.3),
                           active=False),
                self.sound(HIT_SOUND),
            ],
        }

    def gun(self, number):
        # Longer barrels for the higher numbers; the models aim along z with the muzzle ahead. A
        # weapon's model is made where its soldier stands and then hung from the right hand as it
        # is, so its parts stand where the soldier holds it at rest: shots leave at the hands'
        # height, not from the soldier's feet on the ground (where they met the ground at once).
        length = 0.5 + 0.05 * number
        hand = hold_offset()

        def at(x, y, z):
            return (round(hand[0] + x, 4), round(hand[1] + y, 4), round(hand[2] + z, 4))

        return {"name": "GunModel%d" % number, "children": [
            self.shape("Receiver", "CombatCube", "GunMetal", at(0, 0, 0), (0.12, 0.16, 0.4)),
            self.shape("Barrel", "CombatCylinder", "GunMetal", at(0, 0.03, length / 2), (0.06, length, 0.06),
                       (90, 0, 0)),
            {"name": "Muzzle", "position": list(at(0, 0.03, length + 0.2))},
            {"name": "Rear", "position": list(at(0, 0.03, -0.2))},
        ]}

    def timed(self, name, mesh, material, scale, extra_components=(), duration=0.5, **more):
        made = self.shape(name, mesh, material, scale=scale, **more)
        made["components"] = made["components"] + [script("TimedBehaviour", {"duration": duration})] + list(
            extra_components)
        return made

    def moving_shot(self, name, kind, scale):
        made = self.shape(name, "CombatSphere", "EffectGlow", scale=scale)
        # The trigger meets what comes onto the shot; what the shot flies through in a frame its
        # script finds along the way it moved.
        colliders = [{"class": "SphereCollider", "fields": {"m_IsTrigger": True, "m_Radius": 0.5}}]
        made["components"] += [script(kind)] + colliders + [
            {"class": "Rigidbody", "fields": {"m_IsKinematic": True, "m_UseGravity": False}}]
        return made

    def prefabs(self):
        made = [self.soldier(SOLDIER_RESOURCES[name], index) for index, name in enumerate(CHARACTERS)]
        made += [self.gun(number) for number in range(1, GUN_MODELS + 1)]
        made.append(self.shape("GroundMarker", "CombatCylinder", "MarkerGreen", scale=(1.1, 0.02, 1.1)))
        made.append(self.shape("OverheadIndicator", "CombatSphere", "MarkerGreen", scale=(0.25, 0.25, 0.25)))
        made.append(self.timed("HitSpark", "CombatSphere", "EffectGlow", (0.35, 0.35, 0.35), duration=0.4))
        # The sight stretches its beam to (0.3, the ray's length, 1) along the aim: the beam's line
        # is a bar from the beam's origin (the muzzle) one unit up, so it runs from the muzzle
        # forward, as long as the ray and some two pixels wide on the screen whichever way it turns
        # (a line narrower than a pixel fell between the pixels' centres on the own soldier, whom
        # the camera keeps in the screen's middle, and was not drawn at all).
        made.append({"name": "Sight", "children": [{"name": "Beam", "children": [
            self.shape("BeamLine", "CombatCube", "BlastOrange", (0, 0.5, 0), (0.6, 1, 0.18))]}]})
        blast = self.shape("Blast", "CombatSphere", "BlastOrange", scale=(4.5, 4.5, 4.5))
        blast["components"] += [script("BlastDamage", {"duration": 2.0}),
                                {"class": "SphereCollider", "fields": {"m_IsTrigger": True, "m_Radius": 0.5}},
                                {"class": "Rigidbody", "fields": {"m_IsKinematic": True, "m_UseGravity": False}}]
        made.append(blast)
        for index in range(5):
            made.append(self.timed("Flash%d" % index, "CombatSphere", "EffectGlow",
                                   (0.3 + 0.1 * index, 0.3 + 0.1 * index, 0.5 + 0.1 * index), duration=0.08))
        made.append(self.moving_shot("Shot0", "BulletShot", (0.08, 0.08, 0.3)))
        made.append(self.moving_shot("Shot1", "BulletShot", (0.1, 0.1, 0.2)))
        made.append(self.moving_shot("Shot2", "RocketShot", (0.2, 0.2, 0.5)))
        # The shotgun's shot: the spread child plays its clip; the gun launches its eight pellets,
        # each its own way over the fan (GunBehaviour5), from where they stand here at rest.
        pellets = []
        for index in range(PELLETS):
            angle = math.radians(-14 + 4 * index)
            pellet = self.moving_shot("Pellet%d" % index, "BulletShot", (PELLET_SIZE,) * 3)
            pellet["position"] = [round(math.sin(angle) * 0.6, 4), 0, round(math.cos(angle) * 0.6, 4)]
            pellets.append(pellet)
        made.append({"name": "Shot3", "components": [script("TimedBehaviour", {"duration": 0.25})], "children": [
            {"name": "Spread", "components": [
                {"class": "Animation", "fields": {"m_Animation": ref("spread"), "m_Animations": [ref("spread")],
                                                  "m_PlayAutomatically": False}}],
             "children": pellets}]})
        made.append(self.moving_shot("Shot4", "BulletShot", (0.06, 0.06, 0.6)))
        for index, (mesh, scale) in enumerate([("CombatSphere", 0.4), ("CombatCube", 0.3), ("CombatCylinder", 0.5),
                                               ("CombatSphere", 0.6)]):
            made.append(self.timed("Impact%d" % index, mesh, "EffectGlow", (scale, scale, scale), duration=0.5))
        made.append(self.overhead_label("OverheadLabel", LABEL_COLOUR))
        made.append(self.overhead_label("KillLabel", KILL_LABEL_COLOUR))
        for name, size in OVERHEAD_EFFECTS.values():
            made.append(self.shape(name, "CombatSphere", "EffectGlow", scale=(size, size, size)))
        made.append({"name": "CharacterPrefabs", "components": [script("CharacterResources", character_resources())]})
        made.append(self.shape("RemoteIcon", "CombatCube", "BlastOrange", scale=(0.25, 0.25, 0.05)))
        made.append({"name": "ThrownGrenade", "components": [
            script("Grenade", {"launchSpeed": 6.0}), {"class": "Rigidbody", "fields": {"m_UseGravity": False}}],
            "children": [self.shape("Body", "CombatSphere", "GunMetal", scale=(0.25, 0.25, 0.25))]})
        # The grenade's burst: its trigger, as wide as the sphere drawn (2.25 units), meets the
        # soldiers and crates in it, which its zone hurts.
        explosion = self.shape("Explosion", "CombatSphere", "BlastOrange", scale=(4.5, 4.5, 4.5))
        explosion["components"] += [script("DamageZone", {"damage": 80, "lifetime": 2.0}),
                                    {"class": "SphereCollider", "fields": {"m_IsTrigger": True, "m_Radius": 0.5}},
                                    {"class": "Rigidbody", "fields": {"m_IsKinematic": True, "m_UseGravity": False}}]
        explosion["children"] = [self.sound(EXPLOSION_SOUND)]
        made.append(explosion)
        made.append({"name": "UnitDebris", "active": False, "children": [
            self.shape("Shard%d" % i, "CombatCube", "GunMetal", (0.3 * (i - 1), 0.1, 0.2 * i), (0.3, 0.2, 0.3))
            for i in range(3)]})
        made.append(self.timed("UnitHit", "CombatSphere", "EffectGlow", (0.5, 0.5, 0.5), duration=0.3))
        made.append(self.shape("PlayerMarker", "CombatCylinder", "MarkerGreen", scale=(1.4, 0.01, 1.4)))
        # The shield's glow round the soldier's feet, shown for the buff's time (its timer): blue and
        # wider than the yellow respawn glow it would otherwise hide under.
        made.append(self.timed("BuffEffect", "CombatCylinder", "ShieldBlue", (1.8, 0.03, 1.8), duration=0.0,
                               position=(0, 0.15, 0), active=False))
        return made


# The scene object the characters find the shared prefabs on.
SHARED_PREFABS_OBJECT = "CharacterResources"


def character_resources():
    """The fields of the shared character prefabs: the markers, effects, shots and impacts, the
    remote soldiers' icon, the overhead labels and the flag kill's two overhead effects."""
    return {
        "labelPrefab": ref("OverheadLabel"), "killLabelPrefab": ref("KillLabel"),
        **{field: ref(name) for field, (name, _) in OVERHEAD_EFFECTS.items()},
        "overheadPrefab": ref("OverheadIndicator"), "groundMarkerPrefab": ref("GroundMarker"),
        "hitEffectPrefab": ref("HitSpark"), "sightPrefab": ref("Sight"), "blastPrefab": ref("Blast"),
        "impactPrefabs": [ref("Impact%d" % i) for i in range(4)],
        "muzzleFlashPrefabs": [ref("Flash%d" % i) for i in range(5)],
        "shotPrefabs": [ref("Shot%d" % i) for i in range(5)],
        "iconPrefab": ref("RemoteIcon"),
    }


def curve(keys, width):
    """Key list of a curve through (time, value) pairs with zero slopes."""
    zero = [0] * width
    return {"m_Curve": [{"time": t, "value": list(v), "inSlope": zero, "outSlope": zero} for t, v in keys],
            "m_PreInfinity": 2, "m_PostInfinity": 2}


def turn(axis, degrees):
    half = math.radians(degrees) / 2
    q = [0.0, 0.0, 0.0, math.cos(half)]
    q["xyz".index(axis)] = math.sin(half)
    return [round(c, 6) for c in q]


def swing(path, axis, degrees, length):
    """A rotation curve swinging to +degrees and -degrees and back over the length."""
    keys = [(0, turn(axis, 0)), (length / 4, turn(axis, degrees)), (length / 2, turn(axis, 0)),
            (3 * length / 4, turn(axis, -degrees)), (length, turn(axis, 0))]
    return {"path": path, "curve": curve(keys, 4)}


def clip(name, length, rotations, positions=(), wrap=2, scales=()):
    fields = {"m_SampleRate": 30, "m_WrapMode": wrap, "m_RotationCurves": list(rotations),
              "m_PositionCurves": list(positions)}
    if scales:
        fields["m_ScaleCurves"] = list(scales)
    return {"class": "AnimationClip", "name": name, "fields": fields}


def recoil(path, rest, back, length):
    """A position curve kicking the bone back along -z by back and easing it to rest over the length."""
    kicked = (rest[0], rest[1], round(rest[2] - back, 4))
    keys = [(0, rest), (length / 5, kicked), (length, rest)]
    return {"path": path, "curve": curve(keys, 3)}


def clips():
    """The soldiers' clips (moving their bones), the shotgun spread's and nothing else. The gun hangs
    from the right hand and fires along its barrel: every clip a soldier plays while it aims, moves or
    fires sways the spine about the forward axis only and kicks the hand straight back, so that the
    barrel stays level and along the facing; only reloading, melee, throwing and dying tilt it."""
    made = []
    for name, length in PLAIN_CLIPS:
        if name == "idle":
            rotations = [swing(SPINE, "z", 3, length)]
        elif name == "throw":
            rotations = [swing(LEFT_HAND, "x", 70, length)]
        else:
            rotations = [swing(LEFT_LEG, "x", 30, length), swing(RIGHT_LEG, "x", -30, length)]
        made.append(clip(name, length, rotations))
    for kind in KIND_SUFFIXES:
        for name, length in KIND_CLIPS:
            positions = []
            if name == "die":
                rotations = [{"path": SPINE, "curve": curve([(0, turn("x", 0)), (length, turn("x", -80))], 4)}]
            elif name == "fire":
                # The hand held level (a reload or a blow cut short leaves no tilt) and kicked back.
                rotations = [{"path": RIGHT_HAND, "curve": curve([(0, turn("x", 0)), (length, turn("x", 0))], 4)}]
                positions = [recoil(RIGHT_HAND, RIGHT_HAND_AT, 0.2, length)]
            elif name in ("reload", "melee"):
                rotations = [swing(RIGHT_HAND, "x", {"reload": 40, "melee": 60}[name], length)]
            elif name == "dash":
                rotations = [swing(SPINE, "z", 8, length)]
                positions = [recoil(SPINE, SPINE_AT, -0.15, length)]
            else:
                rotations = [swing(SPINE, "z", 5, length)]
            made.append(clip(name + "_" + kind, length, rotations, positions,
                             wrap=1 if name in ("die", "fire", "reload") else 2))
    # The pellets grow as they spread; the clip moves none of them (each flies its own way).
    grown = [{"path": "Pellet%d" % index, "curve": curve([(0, (PELLET_SIZE,) * 3), (0.25, (2 * PELLET_SIZE,) * 3)], 3)}
             for index in range(PELLETS)]
    made.append(clip("spread", 0.25, [], wrap=1, scales=grown))
    return made


def owned_names(builder):
    names = {entry["name"] for entry in builder.assets()} | {entry["name"] for entry in builder.prefabs()}
    # The placeholders the gun models replace.
    return names | {"GunModel.fbx"}


def merge(existing, generated, owned, key="name"):
    """The existing entries with the owned ones replaced by the generated entries of the same name
    where they stood (so that the makers of other entries in the same file keep their order), an
    owned entry no longer generated dropped, and the new generated entries at the end."""
    made = {entry[key]: entry for entry in generated}
    result = []
    placed = set()
    for entry in existing:
        name = entry[key]
        if name in made and name not in placed:
            result.append(made[name])
            placed.add(name)
        elif name not in owned and name not in made:
            result.append(entry)
    return result + [entry for entry in generated if entry[key] not in placed]


def combat_managers(managers):
    """managers.json's tag list, resource table and shader names with the combat entries."""
    shaders = managers.setdefault("ScriptMapper", {}).setdefault("m_Shaders", {}).setdefault("m_ObjectToName", [])
    mapped = {"first": ref(SHADER, BUILTIN), "second": SHADER_NAME}
    if mapped not in shaders:
        shaders.append(mapped)
    tags = managers.setdefault("TagManager", {}).setdefault("tags", [])
    for tag in TAGS:
        if tag not in tags:
            tags.append(tag)
    container = managers.setdefault("ResourceManager", {}).setdefault("m_Container", [])
    managers["ResourceManager"]["m_Container"] = merge(container, [
        {"first": path, "second": ref(name)} for path, name in RESOURCES.items()], set(RESOURCES), key="first")
    return managers


def default_resources(resources):
    """defaultresources.json with the game's shader and the engine's halo shader among its assets."""
    resources["assets"] = merge(resources.setdefault("assets", []), [SHADER_ASSET, HALO_ASSET], {SHADER, HALO_SHADER})
    return resources


OWNED_FILES = ("assets/Start.json", "managers.json", "defaultresources.json")


def rewrite(path, change):
    """Replaces the JSON file at path with what change makes of its value."""
    with open(path) as stream:
        value = json.load(stream)
    with open(path, "w") as stream:
        json.dump(change(value), stream, indent=2)
        stream.write("\n")


def write_game_content(folder):
    builder = Builder()
    owned = owned_names(builder)

    def start_assets(start):
        start["assets"] = merge(start["assets"], builder.assets(), owned)
        start["gameObjects"] = merge(start["gameObjects"], builder.prefabs(), owned)
        return start

    rewrite(os.path.join(folder, "assets", "Start.json"), start_assets)
    rewrite(os.path.join(folder, "managers.json"), combat_managers)
    rewrite(os.path.join(folder, "defaultresources.json"), default_resources)


def same_file(kept, made):
    """Whether two files hold the same: PNG pictures by their pixels (the encoder's bytes may
    differ between image library versions), every other file byte for byte."""
    if kept.endswith(".png"):
        from PIL import Image
        with Image.open(kept) as old, Image.open(made) as new:
            return (old.mode, old.size, old.tobytes()) == (new.mode, new.size, new.tobytes())
    with open(kept, "rb") as old, open(made, "rb") as new:
        return old.read() == new.read()


def stale_files(folder, owned, write, inputs=()):
    """The OWNED files (paths in the content folder) that are not what WRITE makes of them when it
    writes into a scratch copy of them and of the INPUTS it reads; a missing one is stale too."""
    import shutil
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        for name in list(owned) + list(inputs):
            os.makedirs(os.path.dirname(os.path.join(scratch, name)), exist_ok=True)
            if os.path.exists(os.path.join(folder, name)):
                shutil.copy(os.path.join(folder, name), os.path.join(scratch, name))
        write(scratch)
        return [name for name in owned
                if not os.path.exists(os.path.join(folder, name))
                or not same_file(os.path.join(folder, name), os.path.join(scratch, name))]


def content_main(script, write, owned, inputs=()):
    """A content script's command line: [--check] [content folder, by default game/content, where
    the content scripts live]. It writes its files into the folder, or with --check names those
    that are stale and exits 1."""
    arguments = sys.argv[1:]
    checking = "--check" in arguments
    arguments = [argument for argument in arguments if argument != "--check"]
    target = arguments[0] if arguments else os.path.dirname(os.path.abspath(__file__))
    if checking:
        stale = stale_files(target, owned, write, inputs)
        for name in stale:
            print(f"{os.path.join(target, name)}: not what {script} writes; run it to update the file")
        sys.exit(1 if stale else 0)
    write(target)


if __name__ == "__main__":
    content_main("combat_content.py", write_game_content, OWNED_FILES)
