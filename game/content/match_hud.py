#!/usr/bin/python3
"""The match HUD and pause panel of the online match levels: a QUI screen of its own with the move
and fire pads, the time dial and text, the skill, reload and third-action buttons, the rounds and
earnings texts, the pause panel sliding over a touch blocker with its eight standings rows (a row
prefab), a pop-up, the time-up stamp and the remote characters' indicator prototype, drawn from one
generated atlas (a standard and a high-resolution page) and the QUI kit's bitmap font of the menu
screens (screens/font). World units are pixels of a 480 x 320 landscape screen, the origin at its
centre, y up.

The match levels (match_levels.py) add it to their levels with
    hud_objects(level_file, assets_file)   -> the level's game objects
    hud_assets(assets_file)                -> (assets, prefabs) for the level's shared file
    hud_managers(managers, assets_file)    -> managers.json with the atlas's resource entries
where level_file is the level's own file name ("mainData", "level4", ...) and assets_file the shared
file that holds the assets. Run as a script,
    match_hud.py [--check]
it rewrites game/content/hud/atlas/ (the atlas pages and description); with --check it only
reports whether they are current.
"""
import os
import re
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPOSITORY, "game", "qui", "tools"))
import atlas_xml as atlas_pages  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "screens"))
from make_screens import texture  # noqa: E402

LEVEL = "MatchHud"
ATLAS = "hud"
ATLAS_FOLDER = os.path.join("hud", "atlas")
FONT_DESCRIPTION = "screens/font/kitfont.fnt"
FONT_PAGE = "screens/font/kitfont.png"
# The HUD's own layer: its camera draws only it, the match levels' main camera everything else
# (layer 8 is the soldiers').
LAYER = 5
# The tags the match finds the remote characters' indicator prototype and the interface object by;
# each indicator is placed under the interface object's child INDICATOR_PARENT, its frame by the
# remote soldier's tier.
INDICATOR_TAG = "RemoteIndicator"
INTERFACE_TAG = "MatchInterface"
INDICATOR_PARENT = "Indicators"
INDICATOR_FRAMES = ["indicator_low", "indicator_mid", "indicator_high"]

# name: (width, height, colour) at the standard size; the guns' and skills' icons follow.
FRAMES = [
    ("pad_move", 96, 96, (40, 110, 200)),
    ("pad_move_down", 96, 96, (20, 60, 130)),
    ("pad_fire", 96, 96, (200, 50, 40)),
    ("pad_fire_down", 96, 96, (130, 25, 20)),
    ("dial", 40, 40, (230, 200, 60)),
    ("button", 44, 28, (90, 150, 90)),
    ("button_down", 44, 28, (50, 90, 50)),
    ("button_off", 44, 28, (80, 80, 80)),
    ("pause", 32, 24, (210, 210, 220)),
    ("pause_down", 32, 24, (140, 140, 150)),
    ("panel", 320, 220, (30, 40, 70)),
    ("row", 280, 20, (55, 65, 100)),
    ("highlight", 280, 20, (200, 150, 40)),
    ("popup", 330, 200, (60, 120, 120)),
    ("stamp", 160, 50, (170, 30, 40)),
    ("SoldierA", 24, 24, (150, 60, 60)),
    ("SoldierB", 24, 24, (60, 150, 60)),
    ("SoldierC", 24, 24, (60, 60, 150)),
    ("SoldierD", 24, 24, (150, 150, 60)),
    # The own soldier's health: a light dial with a dark needle, red while health is low.
    ("gauge_dial", 36, 36, (225, 225, 215)),
    ("gauge_dial_low", 36, 36, (215, 40, 35)),
    ("gauge_needle", 4, 16, (25, 25, 30)),
    # The mark of a pad's middle, from which a drag's direction is read.
    ("pad_centre", 10, 10, (240, 240, 240)),
] + [(name, 16, 6, colour) for name, colour in zip(INDICATOR_FRAMES, [(220, 60, 60), (230, 180, 50), (60, 200, 90)])]
# The frames drawn as discs on a transparent ground.
SHAPES = {"gauge_dial": "disc", "gauge_dial_low": "disc", "pad_centre": "disc", "dial": "disc"}
PADDING = 4
STANDARD_PAGE = 1024

# Where things sit.
# The match's counter: its word starts at the first x, its figure at the second, clear of the longer
# word ("Points") by a space. Both start a half-scaled glyph where the font's columns fall on whole
# pixels of the 480 x 320 screen (an even one left a thin stroke out: "Coirs").
COUNTER_AT = (127.5, 161, 140)
MOVE_PAD = ("Move Pad", -170, -90)
FIRE_PAD = ("Fire Pad", 170, -90)
PAD_RADIUS = 48
# name, frame, x, y, handler method, label.
BUTTONS = [
    ("Skill A Button", "button", -60, -135, "OnSkillA", ""),
    ("Skill B Button", "button", 0, -135, "OnSkillB", ""),
    ("Third Action Button", "button", 60, -135, "OnThirdAction", "Roll"),
    # Over the fire pad, out of the middle of the screen, where the soldiers around the player's
    # own stand.
    ("Reload Button", "button", 152, -24, "OnReload", "Load"),
    ("Pause Button", "pause", 215, 115, "OnPause", "II"),
    ("Info Button", "pause", 175, 115, "OnPopupOpen", "?"),
]
# name, x, y, starting text.
TEXTS = [
    ("Time Text", 0, 140, "05:00"),
    ("Name Text", -170, 140, ""),
    ("Earnings Text", COUNTER_AT[1], COUNTER_AT[2], "0"),
    ("Clip Text", 192, -24, "0"),
    ("Reserve Text", 216, -24, ""),
    ("Weapon Text", -196, 110, ""),
]
# The texts that are not centred on their place: the gun's name starts beside its icon, the
# match's counter right of its word, the reloading sign over the rounds.
PIVOTS = {"Weapon Text": 3, "Earnings Text": 3, "Reload Sign Text": 3}
# Words that say what a figure is: the rounds in the clip and in reserve, and what the match's
# counter counts (before its figure): the coins a basic match earned, the points of a flag match
# (MatchHud sets the word by the match kind).
WORDS = [
    ("Ammo Word", 204, -8, "Ammo", 4),
    ("Earnings Word", COUNTER_AT[0], COUNTER_AT[2], "Coins", 3),
]
COUNTER_WORDS = ["Coins", "Points"]
# The widest figures each text can show, for the layout check: the clock's start, a clip (at most 30
# rounds in the records, twice that with the magazine) and its reserve, and the counter's most: a flag match's points (ten a second of carrying, a hundred a
# carrier's defeat) stay below 10000 in its five minutes, and a basic match's coins far below.
WIDEST_TEXTS = {"Time Text": ["05:00"], "Clip Text": ["99"], "Reserve Text": ["/999"], "Earnings Text": ["99999"],
                "Earnings Word": COUNTER_WORDS, "Skill A Count": ["x99"], "Skill B Count": ["x99"]}
# Shown while the gun reloads (by itself when its clip runs empty, or by Load): the fire pad does
# nothing until it is done.
RELOAD_SIGN = ("Reload Sign", 161, 8, "Reloading")
# Shown while the game server has not answered for the network kit's lag threshold (10 s), under
# the carrier's notice, until it answers again or the connection times out.
LAG_SIGN = ("Lag Sign", 0, 84, "Lagging: no answer from the server")
# The hidden signs that show beside the HUD's figures during play (for the layout check).
SHOWN_IN_PLAY = ["Reload Sign", "Carry Notice", "Lag Sign"]
# Shown while the player's soldier carries the flag, under the time.
CARRY_NOTICE = ("Carry Notice", 0, 108, "You carry the flag: +10 a second")
# The time dial: a disc whose filled part shrinks as the match's time runs out, beside the time, its
# 40-pixel frame clear of the screen's top edge.
DIAL = ("Time Dial", -45, 136)
WEAPON_ICON = ("Weapon Icon", -215, 110)
LOADOUT_ICON = ("Loadout Icon", -215, 140)
# The skill buttons' icons (the skill in each slot), above their buttons and use counts.
SKILL_ICONS = [("Skill A Icon", -60, -110), ("Skill B Icon", 0, -110)]
# The health gauges at the screen's left edge, between the gun's name and the move pad: the normal
# one (name and tag, behaviour, dial frame) and the red one shown instead while health is low. Both
# turn one needle clockwise from straight up at full health to straight down at none; the label
# under the dial.
HEALTH_GAUGE_AT = (-200, 62)
HEALTH_GAUGES = [("HealthGauge", "GaugeNeedle", "gauge_dial"),
                 ("LowHealthGauge", "LowHealthGauge", "gauge_dial_low")]
HEALTH_NEEDLE = "Health Needle"
HEALTH_LABEL_Y = -27
# The pause panel waits below the screen and slides up by 380 units into its middle.
PANEL_REST_Y = -350
# Depths (nearer is smaller, and input goes to the nearest control first): the sliding panel and the
# pop-up in front of the touch blocker they raise, the blocker in front of every other control.
PANEL_Z = -10
POPUP_Z = -7
BLOCKER_Z = -5
PANEL_BUTTONS = [("Resume Button", "button", -60, -85, "OnResume", "Back"),
                 ("Quit Button", "button", 60, -85, "OnQuit", "Quit")]
# The pop-up's help, one control a line (the labels of BUTTONS name them), and its close button
# below it.
# Then the rules a player meets in a match.
POPUP_HELP = "\n".join([
    "Move pad: drag from its dot to walk",
    "Fire pad: hold to fire, drag to aim",
    "Load: reload (Ammo: rounds in the clip)",
    "Skill buttons, with a skill: use it",
    "Roll: dash ahead",
    "Health comes back 5 s after the last hit",
    "Crates stop shots; they break, then stand again",
    "An empty gun reloads itself: no fire meanwhile",
    "No hit lands in 3 s after a respawn or in a roll",
    "Quit gives up the coins of the match",
])
POPUP_HELP_Y = 20
POPUP_BUTTON = ("Popup Close Button", "button", 0, -78, "OnPopupClose", "OK")
# The title at the panel's top, the columns' headings under it and the standings list below them,
# each clear of the line above (12 units high) and the list above the buttons.
TITLE_Y = 97
HEADINGS_Y = 81
LIST_SIZE = (280, 140)
LIST_Y = 3
ROW_TEXTS = [("Rank", -125), ("Earnings", -80), ("Name", -10), ("First", 80), ("Second", 120)]
HEADINGS = "Standings Headings"
ROW_PREFAB = "Standings Row"
PARKED = (2000, 2000, 2000)

SCRIPTS = ["QUIScreenRoot", "QUICamera", "QUITextureManager", "QUIControlRoot", "QUISprite", "QUIQuad", "QUIButton",
           "QUIJoystick", "QUIRadialSprite", "QUIInputHandler", "QUIEventRelay", "QUIDynamicMesh", "QUIBitmapFont",
           "QUIBitmapText", "QUIScrollList", "QUIScrollListObject", "QUITargetControl", "QUIRectControl",
           "BeganTouchBlocker", "MatchHud", "PausePanel", "PanelFlag", "NoticePopup", "QuitToMenu", "QuitState",
           "TweenMover", "GaugeNeedle", "LowHealthGauge"]


def gun_icons():
    """The guns' icon frames (their records' text2), in the record file's order."""
    with open(os.path.join(HERE, "records", "Guns.xml"), encoding="utf-8") as source:
        icons = re.findall(r'text2="([^"]+)"', source.read())
    return list(dict.fromkeys(icons))


# The picture on a skill's HUD icons, by the kind its record names (textB): the two skill buttons
# look alike but for it.
SKILL_PICTURES = {"grenade": "grenade", "shield": "shield", "heal": "cross"}


def skill_icons():
    """The skills' HUD icon frames in the record file's order, each with its skill's picture: the
    ready frame (text2) and the cooling frame (text3) of every skill, {frame: picture}."""
    with open(os.path.join(HERE, "records", "Skills.xml"), encoding="utf-8") as source:
        items = re.findall(r"<item\b[^>]*>", source.read())
    icons = {}
    for item in items:
        fields = dict(re.findall(r'(\w+)="([^"]*)"', item))
        kind = fields.get("textB", "")
        if kind not in SKILL_PICTURES:
            sys.exit("match_hud.py: records/Skills.xml: the skill '%s' is of the kind textB='%s', which has no picture "
                     "(known: %s)" % (fields.get("key", "?"), kind, ", ".join(sorted(SKILL_PICTURES))))
        for frame in (fields.get("text2"), fields.get("text3")):
            if frame:
                icons.setdefault(frame, SKILL_PICTURES[kind])
    return icons


def frames():
    return FRAMES + [(name, 24, 16, (120 + 7 * i % 120, 120, 160)) for i, name in enumerate(gun_icons())] + \
        [(name, 28, 20, (60, 180, 200) if name.startswith("ready") else (70, 90, 100)) for name in skill_icons()]


def shapes():
    """The frames drawn as shapes: SHAPES and the skills' icons, each a tile with its picture."""
    return dict(SHAPES, **{name: "tile-" + picture for name, picture in skill_icons().items()})


def hidden(tree):
    """The tree with every object inactive: an inactive parent does not hide its children."""
    tree["active"] = False
    for child in tree.get("children", []):
        hidden(child)
    return tree


def frame_size(name):
    for frame, width, height, _ in frames():
        if frame == name:
            return width, height
    return None


class Hud:
    """The HUD's objects for a level file, referring to the assets of a shared file."""

    def __init__(self, level_file, assets_file):
        self.level_file = level_file
        self.assets_file = assets_file

    def ref(self, name, component=None, file=None):
        made = {"file": file or self.level_file, "name": name}
        if component:
            made["component"] = component
        return made

    def script(self, name, fields=None):
        made = {"script": {"file": self.assets_file, "name": name}}
        if fields:
            made["fields"] = fields
        return made

    def sprite(self, name, frame, x, y, z=0, active=True, element="QUISprite"):
        made = {"name": name, "position": [x, y, z], "layer": LAYER,
                "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, self.script(element, {"frameName": frame})]}
        if not active:
            made["active"] = False
        return made

    def label(self, name, text, x, y, z=-1, pivot=4):
        fields = {"font": self.ref("Hud Font", "MonoBehaviour"), "text": text, "pivot": pivot, "effectColor": [1, 1, 1, 1]}
        return {"name": name, "position": [x, y, z], "layer": LAYER, "components": [
            {"class": "MeshFilter"}, {"class": "MeshRenderer"}, self.script("QUIBitmapText", fields), self.script("QUIDynamicMesh")]}

    def button(self, name, frame, x, y, method, text):
        width, height = frame_size(frame)
        fields = {"eventReceiver": self.ref("MatchHud"), "receiverComponent": "MatchHud", "receiverMethod": method,
                  "sendEvents": True, "size": [width, height],
                  "normalVisual": self.ref(name + " Up"), "pressedVisual": self.ref(name + " Down")}
        children = [self.sprite(name + " Up", frame, 0, 0), self.sprite(name + " Down", frame + "_down", 0, 0, active=False)]
        if frame_size(frame + "_off"):
            fields["disabledVisual"] = self.ref(name + " Off")
            children.append(self.sprite(name + " Off", frame + "_off", 0, 0, active=False))
        return {"name": name, "position": [x, y, 0], "components": [self.script("QUIButton", fields)],
                "children": children + [self.label(name + " Label", text, 0, 0)]}

    def pad(self, place, frame, method):
        name, x, y = place
        fields = {"eventReceiver": self.ref("MatchHud"), "receiverComponent": "MatchHud", "receiverMethod": method,
                  "sendEvents": True, "size": list(frame_size(frame)), "outerRadius": PAD_RADIUS, "innerRadius": 0}
        return {"name": name, "position": [x, y, 0], "components": [self.script("QUIJoystick", fields)],
                "children": [self.sprite(name + " Look", frame, 0, 0), self.sprite(name + " Centre", "pad_centre", 0, 0, z=-0.5)]}

    def pause_panel(self):
        """The sliding panel with its buttons and list, the blocker over the whole screen behind it
        and the pop-up."""
        name = "Pause Panel"
        buttons = [self.button(*entry) for entry in PANEL_BUTTONS]
        results = {"name": "Results", "position": [0, LIST_Y, -1], "components": [self.script("QUIScrollList", {
            "size": list(LIST_SIZE), "direction": 1, "spacing": 2, "dragThreshold": 8})]}
        sliding = {"name": name, "position": [0, PANEL_REST_Y, PANEL_Z], "components": [self.script("QUIControl")],
                   "children": [self.sprite("Panel Back", "panel", 0, 0, z=1), self.label("Panel Title", "Standings", 0, TITLE_Y),
                                {"name": HEADINGS, "position": [0, HEADINGS_Y, -1],
                                 "children": [self.label(name, "", x, 0) for name, x in ROW_TEXTS]},
                                results, {"name": "Results Clip", "position": [0, LIST_Y, 0], "components": [
                                    self.script("QUIQuad", {"size": list(LIST_SIZE), "camera": self.ref("QUICamera", "Camera")})]}] + buttons}
        # The blocker passes on every record but a touch's first, so the panel's buttons sit before
        # it, not in it.
        blocker = {"name": "Pause Blocker", "position": [0, 0, BLOCKER_Z], "components": [self.script("BeganTouchBlocker", {
            "size": [480, 320], "blocking": False})]}
        # The pop-up raises the same blocker, so it sits in front of it: input goes to the nearest
        # control first, and a pop-up behind its own blocker would never get the touch of its OK.
        popup = {"name": "Popup", "position": [0, 0, POPUP_Z], "components": [
            self.script("QUIControl"), self.script("PanelFlag", {"blocker": self.ref("Pause Blocker")})],
            "children": [self.sprite("Popup Back", "popup", 0, 0, z=1), self.label("Popup Text", POPUP_HELP, 0, POPUP_HELP_Y),
                         self.button(*POPUP_BUTTON)]}
        return [sliding, blocker, hidden(popup)]

    def controls(self):
        made = [self.pad(MOVE_PAD, "pad_move", "OnMovePad"), self.pad(FIRE_PAD, "pad_fire", "OnFirePad")]
        made += [self.button(*entry) for entry in BUTTONS]
        made += [self.label(name, text, x, y, pivot=PIVOTS.get(name, 4)) for name, x, y, text in TEXTS]
        made += [self.label(name, text, x, y, pivot=pivot) for name, x, y, text, pivot in WORDS]
        made.append(self.sprite(DIAL[0], "dial", DIAL[1], DIAL[2], element="QUIRadialSprite"))
        made.append(self.sprite(WEAPON_ICON[0], "", WEAPON_ICON[1], WEAPON_ICON[2]))
        made.append(self.sprite(LOADOUT_ICON[0], "", LOADOUT_ICON[1], LOADOUT_ICON[2]))
        for (icon, x, y), count in zip(SKILL_ICONS, ("Skill A Count", "Skill B Count")):
            made += [self.sprite(icon, "", x, y), self.label(count, "", x, y - 25)]
        made.append({"name": "Waiting Label", "position": [0, 60, -1], "children": [self.label("Waiting Text", "Joining", 0, 0)]})
        made.append({"name": INDICATOR_PARENT, "position": [0, 0, 0]})
        name, x, y, text = RELOAD_SIGN
        made.append(hidden({"name": name, "position": [x, y, -1],
                            "children": [self.label(name + " Text", text, 0, 0, pivot=PIVOTS[name + " Text"])]}))
        for name, x, y, text in (CARRY_NOTICE, LAG_SIGN):
            made.append(hidden({"name": name, "position": [x, y, -1], "children": [self.label(name + " Text", text, 0, 0)]}))
        made.append(hidden({"name": "Notice", "position": [0, 90, -2], "components": [self.script("NoticePopup", {
            "messageText": self.ref("Notice Text", "MonoBehaviour"), "icon": self.ref("Notice Icon", "MonoBehaviour"),
            "iconObject": self.ref("Notice Icon")})],
            "children": [self.label("Notice Text", "", 10, 0), self.sprite("Notice Icon", "", -80, 0)]}))
        stamp = self.sprite("Time Up Stamp", "stamp", 0, 20, z=-4)
        stamp["components"].append(self.script("TweenMover"))
        stamp["children"] = [self.label("Time Up Label", "Time up", 0, 0)]
        made.append(hidden({"name": "Time Up", "position": [0, 0, 0], "components": [
            # Plain object references: each field takes the object's behaviour of its own class.
            self.script("QuitState"), self.script("QuitToMenu", {"state": self.ref("Time Up"),
                                                                  "stamp": self.ref("Time Up Stamp")})],
            "children": [stamp]}))
        return made + self.health_gauges() + self.pause_panel()

    def health_gauges(self):
        """The two health displays, found by their tags, each its dial's sprite alone (hiding an
        object leaves its children drawn); the needle they both turn stands in front of them, its
        sprite above its pivot, and the label under them."""
        x, y = HEALTH_GAUGE_AT
        made = []
        for name, behaviour, dial in HEALTH_GAUGES:
            gauge = self.sprite(name, dial, x, y)
            gauge["tag"] = name
            gauge["components"].append(self.script(behaviour, {"needle": self.ref(HEALTH_NEEDLE, "Transform")}))
            made.append(gauge)
        made.append({"name": HEALTH_NEEDLE, "layer": LAYER, "position": [x, y, -1],
                     "children": [self.sprite(HEALTH_NEEDLE + " Pointer", "gauge_needle", 0, 7)]})
        made.append(self.label("Health Label", "Health", x, y + HEALTH_LABEL_Y))
        return made

    def hud(self):
        r = self.ref
        fields = {
            "nameText": r("Name Text", "MonoBehaviour"), "weaponIcon": r(WEAPON_ICON[0], "MonoBehaviour"),
            "weaponText": r("Weapon Text", "MonoBehaviour"),
            "firePad": r("Fire Pad Look", "MonoBehaviour"), "movePad": r("Move Pad Look", "MonoBehaviour"),
            "timeDial": r(DIAL[0], "MonoBehaviour"), "loadoutIcon": r(LOADOUT_ICON[0], "MonoBehaviour"),
            "skillAButton": r("Skill A Button", "MonoBehaviour"), "skillBButton": r("Skill B Button", "MonoBehaviour"),
            "thirdActionButton": r("Third Action Button", "MonoBehaviour"),
            "timeText": r("Time Text", "MonoBehaviour"), "clipText": r("Clip Text", "MonoBehaviour"),
            "reserveText": r("Reserve Text", "MonoBehaviour"), "earningsText": r("Earnings Text", "MonoBehaviour"),
            "pausePanel": r("MatchHud"), "popup": r("Popup"), "startHidden": r("Waiting Label"),
            "skillAIcon": r("Skill A Icon", "MonoBehaviour"), "skillACount": r("Skill A Count", "MonoBehaviour"),
            "skillBIcon": r("Skill B Icon", "MonoBehaviour"), "skillBCount": r("Skill B Count", "MonoBehaviour"),
            "quitPanel": r("Time Up"), "carryNotice": r(CARRY_NOTICE[0]), "reloadSign": r(RELOAD_SIGN[0]),
            "earningsWord": r("Earnings Word", "MonoBehaviour"), "lagSign": r(LAG_SIGN[0]),
        }
        # The match state takes the named object's first behaviour: the HUD comes first.
        panel = {"blocker": r("Pause Blocker"), "slidingPanel": r("Pause Panel"), "resultList": r("Results", "MonoBehaviour"),
                 "rowTemplate": r(ROW_PREFAB), "touchTarget": r("Results Clip"), "headings": r(HEADINGS)}
        return {"name": "MatchHud", "components": [self.script("MatchHud", fields), self.script("PausePanel", panel)]}

    def objects(self):
        root = {"name": "Hud Root",
                "components": [self.script("QUIScreenRoot", {"description": self.ref("Hud Atlas", file=self.assets_file), "layer": LAYER})],
                "children": [
                    {"name": "QUICamera", "components": [{"class": "Camera", "fields": {"m_ClearFlags": 3, "m_Depth": 5}},
                                                         self.script("QUICamera")]},
                    {"name": "QUITextures", "components": [self.script("QUITextureManager", {"resourceFolder": "qui"})]},
                    {"name": "QUIControls", "tag": INTERFACE_TAG, "layer": LAYER, "components": [self.script("QUIControlRoot")],
                     "children": self.controls()},
                ]}
        return [
            {"name": "Hud Font", "components": [self.script("QUIBitmapFont", {
                "description": self.ref("Hud Font Description", file=self.assets_file),
                "material": self.ref("Hud Font Material", file=self.assets_file), "reload": True})]},
            root, self.hud(),
            {"name": "Hud Input Handler", "components": [self.script("QUIInputHandler", {
                "handles": [{"receiver": self.ref("Hud Root", "MonoBehaviour"), "priority": 1, "passThrough": False}]})]},
            {"name": "Hud Event Relay", "components": [self.script("QUIEventRelay", {"roots": [self.ref("Hud Root", "MonoBehaviour")]})]},
        ]

    def row_template(self):
        """One standings row, parked out of sight: its touch area, the owner quad, the highlight and
        five texts (a scene object, so that its texts find the scene's font)."""
        r = self
        children = [{"name": "Row Area", "components": [r.script("QUIRectControl", {"size": [280, 20]})]},
                    {"name": "Owner", "layer": LAYER, "components": [r.script("QUIQuad", {"size": [280, 20]})]},
                    r.sprite("Back", "row", 0, 0, z=1), r.sprite("Highlight", "highlight", 0, 0, z=0.5, active=False)]
        children += [r.label(name, "", x, 0) for name, x in ROW_TEXTS]
        for child in children:
            child["layer"] = LAYER
        return {"name": ROW_PREFAB, "layer": LAYER, "position": list(PARKED), "components": [r.script("QUITargetControl")],
                "children": children}

    def indicator_prototype(self):
        """Found by its tag, so active, out of sight."""
        made = self.sprite("Indicator Prototype", INDICATOR_FRAMES[0], *PARKED)
        made["tag"] = INDICATOR_TAG
        return made


def hud_objects(level_file, assets_file):
    """The HUD's, the pause panel's (with its row template) and the indicator prototype's objects of a level."""
    hud = Hud(level_file, assets_file)
    return hud.objects() + [hud.row_template(), hud.indicator_prototype()]


def hud_assets(assets_file):
    """The atlas, the font and the scripts of the shared file (and its prefabs: none)."""
    atlas = ATLAS_FOLDER.replace(os.sep, "/")
    made = [{"class": "TextAsset", "name": "Hud Atlas", "scriptFile": atlas + "/atlas.xml"},
            {"class": "TextAsset", "name": "Hud Font Description", "scriptFile": FONT_DESCRIPTION}]
    made += texture("Hud", atlas + "/" + ATLAS + ".png", "QUI-Sprite.shader", assets_file)
    made += texture("Hud@2x", atlas + "/" + ATLAS + "@2x.png", "QUI-Sprite.shader", assets_file)
    made += texture("Hud Font", FONT_PAGE, "QUI-Tint.shader", assets_file)
    made += [{"class": "MonoScript", "name": name,
              "fields": {"m_ClassName": name, "m_Namespace": "", "m_AssemblyName": "GameScripts.dll"}}
             for name in SCRIPTS + ["QUIControl"]]
    return made, []


def hud_managers(managers, assets_file):
    """managers.json with the atlas pages' resource entries where the first of them stood (else
    after the other atlases' "qui/" entries, else first) and the tags; every other entry kept in
    place, so that the other content scripts' entries stay where theirs put them."""
    tags = managers.setdefault("TagManager", {}).setdefault("tags", [])
    for tag in (INDICATOR_TAG, INTERFACE_TAG):
        if tag not in tags:
            tags.append(tag)
    ours = {"qui/" + ATLAS: "Hud Material", "qui/" + ATLAS + "@2x": "Hud@2x Material"}
    container = managers.setdefault("ResourceManager", {}).setdefault("m_Container", [])
    kept = [entry for entry in container if entry["first"] not in ours]
    at = next((i for i, entry in enumerate(container) if entry["first"] in ours), None)
    if at is not None:
        at = len([entry for entry in container[:at] if entry["first"] not in ours])
    else:
        at = max([i + 1 for i, entry in enumerate(kept) if entry["first"].startswith("qui/")], default=0)
    managers["ResourceManager"]["m_Container"] = kept[:at] + [
        {"first": path, "second": {"file": assets_file, "name": name}} for path, name in ours.items()] + kept[at:]
    return managers


def write_atlas(folder):
    """The atlas's pages, tallest frames first, and its description."""
    try:
        atlas_pages.write_atlas(folder, ATLAS, sorted(frames(), key=lambda frame: -frame[2]), STANDARD_PAGE, PADDING,
                                shapes())
    except ValueError as failure:
        sys.exit("match_hud.py: %s" % failure)


def write_content(content):
    write_atlas(os.path.join(content, ATLAS_FOLDER))


OWNED = [ATLAS_FOLDER + "/atlas.xml", ATLAS_FOLDER + "/" + ATLAS + ".png", ATLAS_FOLDER + "/" + ATLAS + "@2x.png"]


def check_content(content):
    """The files of the content folder that are not what write_content makes of them."""
    import shutil
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        for name in ["records/Guns.xml", "records/Skills.xml"]:
            os.makedirs(os.path.dirname(os.path.join(scratch, name)), exist_ok=True)
            shutil.copy(os.path.join(content, name), os.path.join(scratch, name))
        global HERE
        kept, HERE = HERE, scratch
        try:
            write_content(scratch)
        finally:
            HERE = kept
        stale = []
        for name in OWNED:
            mine, made = os.path.join(content, name), os.path.join(scratch, name)
            if name.endswith(".png"):
                same = os.path.exists(mine) and Image.open(mine).tobytes() == Image.open(made).tobytes()
            else:
                same = os.path.exists(mine) and open(mine, "rb").read() == open(made, "rb").read()
            if not same:
                stale.append(name)
    return stale


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments not in ([], ["--check"]):
        sys.exit(__doc__)
    if arguments:
        stale = check_content(HERE)
        for name in stale:
            print("%s: not what match_hud.py writes; run it to update the file" % os.path.join(HERE, name))
        sys.exit(1 if stale else 0)
    write_content(HERE)
