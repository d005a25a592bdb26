#!/usr/bin/python3
"""Makes the game's menu screens: the title, the main menu, the level menu, the currency store and
the online lobby, each a QUI screen placing the behaviours of game/screens with the top bar, drawn from one generated
atlas (a standard and a high-resolution page) and the QUI kit's bitmap font. World units are pixels
of a 480 x 320 landscape screen, the origin at its centre, y up.
  make_screens.py
rewrites, in game/content: levels/Title.json, levels/MainMenu.json, levels/LevelMenu.json,
levels/CurrencyStore.json, levels/NetLobby.json, assets/Title.json (every screen's assets: the title
level's shared file) and the empty shared files of the other four, screens/atlas/ and screens/font/, and the screens'
sound and music entries of managers.json's resource table (every other entry kept in place).
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.dirname(HERE)
REPOSITORY = os.path.dirname(os.path.dirname(CONTENT))
# The QUI kit's font maker and atlas writer, shared with the kit's test screens and the match HUD.
sys.path.insert(0, os.path.join(REPOSITORY, "game", "qui", "tools"))
import make_font  # noqa: E402
import atlas_xml as atlas_pages  # noqa: E402

# Each screen's file follows from its place in game/content/build.json (level 0 is mainData, level
# n > 0 is "level<n-1>"); the title is level 1, and its shared file holds what every screen uses.
ASSETS_FILE = "sharedassets1.assets"
ATLAS = "menus"

# name: (width, height, colour) at the standard size.
FRAMES = [
    ("bar_strip", 480, 40, (30, 40, 70)),
    ("button", 120, 36, (200, 120, 30)),
    ("button_down", 120, 36, (120, 70, 10)),
    ("level_button", 120, 36, (40, 170, 150)),
    ("level_button_down", 120, 36, (20, 90, 80)),
    ("small_button", 64, 28, (60, 160, 200)),
    ("small_button_down", 64, 28, (30, 90, 120)),
    ("small_button_off", 64, 28, (70, 70, 80)),
    ("logo", 240, 60, (170, 30, 40)),
    ("prompt", 300, 60, (40, 120, 60)),
    ("error", 300, 60, (170, 40, 40)),
    ("pack_a", 96, 48, (220, 190, 40)),
    ("pack_b", 96, 48, (150, 60, 200)),
    ("progress", 60, 8, (60, 220, 90)),
    ("rank_0", 24, 24, (180, 180, 180)),
    ("rank_1", 24, 24, (205, 127, 50)),
    ("rank_2", 24, 24, (192, 192, 200)),
    ("rank_3", 24, 24, (255, 215, 0)),
]
PADDING = 4
STANDARD_PAGE = 512

LEVELS = ["Title", "MainMenu", "LevelMenu", "CurrencyStore", "NetLobby"]
# The top bar's strip and its parts: (name, x, y) of the level, coins, gems and name labels.
BAR_Y = 140
BAR_LABELS = [("Level Label", -225, BAR_Y), ("Coins Label", -90, BAR_Y), ("Gems Label", -20, BAR_Y),
              ("Name Label", 40, BAR_Y)]
# The bar's three buttons: back (through the screen's own handler), the store and the level menu.
BAR_BUTTONS = [("Back Button", 200, 100, "Back"), ("Store Bar Button", 130, 100, "Store"),
               ("Levels Bar Button", 60, 100, "Levels")]
# Which of them each screen shows.
# The store has no back action of its own: its bar leads on to the level menu.
SCREEN_BAR_BUTTONS = {"Title": [], "MainMenu": [1, 2, 3], "LevelMenu": [1, 2, 3], "CurrencyStore": [3], "NetLobby": []}
# Each menu's own heading, left of the bar's buttons.
HEADING = (-160, 90)
NAME_PROMPT = ("Name Prompt", 0, 40)
# Each screen's buttons: name, frame, x, y, handler component, method, label text.
TITLE_BUTTONS = [
    ("Play Button", "button", 0, -40, "TitlePage", "OnPlayB", "Play"),
    ("Levels Button", "button", 0, -90, "TitlePage", "OnPlayA", "Levels"),
]
MAIN_BUTTONS = [
    ("Basic Match Button", "button", -80, 40, "MainMenuPage", "OnBasicMatchPress", "Basic"),
    ("Flag Match Button", "button", 80, 40, "MainMenuPage", "OnFlagMatchPress", "Flag"),
    ("Store Button", "button", -80, -30, "MainMenuPage", "OnSubScreenA", "Store"),
    ("Levels Button", "button", 80, -30, "MainMenuPage", "OnSubScreenB", "Levels"),
]
LEVEL_BUTTONS = [
    ("Level Button %d" % (i + 1), "level_button", x, y, "LevelMenuPage", "OnButton%d" % (i + 1), text)
    for i, (x, y, text) in enumerate([(-80, 40, "Basic"), (80, 40, "Flag"), (-80, -30, "Store"), (80, -30, "Menu")])
]
# The eight packs: B 1-4 on the upper row, A 1-4 on the lower one; the label is what the store
# screen reads to know the pack.
PACK_LABELS_B = ["10", "32", "110", "225"]
PACK_LABELS_A = ["10000", "32000", "110000", "225000"]
PACK_XS = [-165, -55, 55, 165]
PACK_ROWS = [("B", 50, "pack_b", "OnCurrencyBPackEvent", PACK_LABELS_B),
             ("A", -30, "pack_a", "OnCurrencyAPackEvent", PACK_LABELS_A)]
FADE_TIME = 0.1
# The lobby: its update prompt's button, and where the two teams' anchors stand in the match levels
# (they are kept across the level load).
UPDATE_BUTTON = ("Update Button", "button", 0, -40, "NetLobbyController", "OnUpdatePromptButton", "Update")
TEAM_ANCHORS = [("TeamAnchorA", [-12, 0, 0]), ("TeamAnchorB", [12, 0, 0])]

# The screens' sounds, played through the audio rules' QAudioPlayer by the paths of ScreenTexts and
# MainMenuPage (game/screens): prefab name, resource path, the builder's generated clip (seconds and
# the summed tone frequencies of its one channel) and whether it loops. The sounds are short plain
# tones; the menu music is a looped A-minor chord whose tones fit whole cycles in its length.
SOUND_RATE = 22050
SOUNDS = [
    ("Click", "audiorules/sounds/click", 0.06, [1500], False),
    ("Tab", "audiorules/sounds/tab", 0.06, [1100], False),
    ("CoinsA", "audiorules/sounds/coinsa", 0.25, [1320, 1760], False),
    ("CoinsB", "audiorules/sounds/coinsb", 0.25, [990, 1480], False),
    ("Count", "audiorules/sounds/count", 0.4, [2000], False),
    ("FlagMatch", "audiorules/sounds/flagmatch", 0.3, [660, 880], False),
    ("BasicMatch", "audiorules/sounds/basicmatch", 0.3, [550, 825], False),
    ("MenuTheme", "music/menutheme", 2.0, [220, 262, 330], True),
]


def packs():
    """(name, frame, x, y, handler component, method, label text) of the store's eight packs."""
    return [("Pack %s%d" % (kind, i + 1), frame, PACK_XS[i], y, "CurrencyStore", method, labels[i])
            for kind, y, frame, method, labels in PACK_ROWS for i in range(4)]


# The level file being written, which the references into the level name.
scene_file = None


def ref(name, component=None, file=None):
    reference = {"file": file or scene_file, "name": name}
    if component:
        reference["component"] = component
    return reference


def script(name, fields=None):
    component = {"script": {"file": ASSETS_FILE, "name": name}}
    if fields:
        component["fields"] = fields
    return component


def sprite(name, frame, x, y, z=0, active=True):
    made = {"name": name, "position": [x, y, z],
            "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUISprite", {"frameName": frame})]}
    if not active:
        made["active"] = False
    return made


def label(name, text, x, y, z=-1, extra=None):
    fields = {"font": ref("Menu Font", "MonoBehaviour"), "text": text, "pivot": 4, "effectColor": [1, 1, 1, 1]}
    fields.update(extra or {})
    components = [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUIBitmapText", fields),
                  script("QUIDynamicMesh")]
    # The title's highlighted label pulses through a tween mover of its own.
    if name == "Tap Label":
        components.append(script("TweenMover"))
    return {"name": name, "position": [x, y, z], "components": components}


def button(name, frame, x, y, receiver, component, method, text):
    width, height = frame_size(frame)
    fields = {"eventReceiver": ref(receiver), "receiverComponent": component, "receiverMethod": method,
              "sendEvents": True, "size": [width, height],
              "normalVisual": ref(name + " Up"), "pressedVisual": ref(name + " Down")}
    down = frame + "_down" if frame_size(frame + "_down") else frame
    children = [sprite(name + " Up", frame, 0, 0), sprite(name + " Down", down, 0, 0, active=False)]
    # A button that a screen can disable has a greyed look for it.
    if frame_size(frame + "_off"):
        fields["disabledVisual"] = ref(name + " Off")
        children.append(sprite(name + " Off", frame + "_off", 0, 0, active=False))
    return {"name": name, "position": [x, y, 0], "components": [script("QUIButton", fields)],
            "children": children + [label(name + " Label", text, 0, 0)]}


def frame_size(name):
    for frame, width, height, _ in FRAMES:
        if frame == name:
            return width, height
    return None


def top_bar(shown):
    """The strip, its labels, rank icon and progress bar and the transition, and those of the bar's
    three buttons (BAR_BUTTONS: back, store, levels) that the screen shows, by number."""
    children = [sprite("Bar Strip", "bar_strip", 0, BAR_Y, z=1)]
    children += [label(name, "", x, y) for name, x, y in BAR_LABELS]
    children.append(sprite("Rank Icon", "rank_0", 225, BAR_Y))
    children.append({"name": "Bar Frame", "position": [175, BAR_Y, 0], "components": [script("QUIQuad", {"size": [60, 8]})]})
    children.append(sprite("Progress Bar", "progress", 175, BAR_Y))
    children.append({"name": "Transition", "position": [0, 0, -5], "components": [script("QUIScreenFader", {
        "size": [1, 1], "fadeInTime": FADE_TIME, "fadeOutTime": FADE_TIME})]})
    fields = {"levelText": ref("Level Label", "MonoBehaviour"), "currencyAText": ref("Coins Label", "MonoBehaviour"),
              "currencyBText": ref("Gems Label", "MonoBehaviour"), "nameText": ref("Name Label", "MonoBehaviour"),
              "rankIcon": ref("Rank Icon", "MonoBehaviour"), "bar1": ref("Progress Bar", "Transform"),
              "barFrame": ref("Bar Frame", "MonoBehaviour"), "transition": ref("Transition", "MonoBehaviour")}
    # The menus' bar finds the scene history on the menu logic; the title's has none.
    if shown:
        fields["navigator"] = ref("Menu Logic")
    made = []
    # The control root hands touches to its own children's controls: the buttons sit beside the
    # bar, not in it.
    for number in shown:
        name, x, y, text = BAR_BUTTONS[number - 1]
        fields["button%d" % number] = ref(name, "MonoBehaviour")
        made.append(button(name, "small_button", x, y, "Top Bar", "TopBar", "RaiseEvent%d" % number, text))
    return [{"name": "Top Bar", "position": [0, 0, 0], "components": [script("TopBar", fields)], "children": children}] + made


def screen(controls, behaviours):
    """A level: the backdrop, the font, the screen root over the controls, the screen's behaviours
    and the kit's input handler and event relay."""
    root = {"name": "Screen Root",
            "components": [script("QUIScreenRoot", {"description": ref("Menus Atlas", file=ASSETS_FILE), "layer": 8})],
            "children": [
                {"name": "QUICamera", "components": [{"class": "Camera"}, script("QUICamera")]},
                {"name": "QUITextures", "components": [script("QUITextureManager", {"resourceFolder": "qui"})]},
                {"name": "QUIControls", "components": [script("QUIControlRoot")], "children": controls},
            ]}
    return {"gameObjects": [
        {"name": "Backdrop", "components": [{"class": "Camera", "fields": {
            "m_ClearFlags": 2, "m_BackGroundColor": [0.08, 0.08, 0.1, 1.0], "m_Depth": -1, "m_CullingMask": {"m_Bits": 0}}}, {"class": "AudioListener"}]},
        {"name": "Menu Font", "components": [script("QUIBitmapFont", {
            "description": ref("Menu Font Description", file=ASSETS_FILE),
            "material": ref("Menu Font Material", file=ASSETS_FILE), "reload": True})]},
        root,
    ] + behaviours + [
        {"name": "Input Handler", "components": [script("QUIInputHandler", {
            "handles": [{"receiver": ref("Screen Root", "MonoBehaviour"), "priority": 1, "passThrough": False}]})]},
        {"name": "Event Relay", "components": [script("QUIEventRelay", {"roots": [ref("Screen Root", "MonoBehaviour")]})]},
    ]}


def buttons(rows, receiver):
    return [button(name, frame, x, y, receiver, component, method, text)
            for name, frame, x, y, component, method, text in rows]


def menu_logic(main_menu=False):
    """The top bar's numbers and the scene history; on the main menu the mode choice too."""
    components = [script("LevelDisplay", {"topBar": ref("Top Bar", "MonoBehaviour")})]
    if main_menu:
        components.append(script("ModeSelectLogic", {"mainMenu": ref("Main Menu", "MonoBehaviour")}))
    return {"name": "Menu Logic", "components": components}


def title():
    name, x, y = NAME_PROMPT
    prompt = {"name": name, "position": [x, y, -2], "components": [script("NamePanel", {
        "hiddenOnName": ref("Name Prompt")})],
        "children": [sprite("Prompt Panel", "prompt", 0, 0), label("Prompt Label", "Type your soldier name", 0, 0, z=-1)]}
    controls = top_bar(SCREEN_BAR_BUTTONS["Title"]) + [sprite("Logo", "logo", 0, 60), label("Logo Label", "EMBERLINE", 0, 60),
                label("Tap Label", "Choose a way in", 0, 10)] + buttons(TITLE_BUTTONS, "Title") + [prompt]
    behaviours = [
        {"name": "Name Display", "components": [script("NamePanel", {"nameText": ref("Name Label", "MonoBehaviour")})]},
        {"name": "Title", "components": [
            script("TitlePage", {"transition": ref("Transition", "MonoBehaviour"), "highlight": ref("Tap Label", "MonoBehaviour"),
                                 "tabletPlaced": ref("Logo", "Transform"), "namePrompt": ref("Name Prompt", "Transform"),
                                 "nameLogic": ref("Name Logic", "MonoBehaviour")}),
        ]},
        # A component reference names the object's first behaviour: the name logic and the
        # keyboard sit on objects of their own.

        {"name": "Name Logic", "components": [script("PlayerNameLogic")]},
        {"name": "Name Keyboard", "components": [script("NameEntryKeyboard", {
            "nameStore": ref("Name Logic", "MonoBehaviour"), "nameDisplay": ref("Name Display", "MonoBehaviour"),
            "namePrompt": ref("Name Prompt", "MonoBehaviour")})]},
    ]
    return screen(controls, behaviours)


def main_menu():
    controls = top_bar(SCREEN_BAR_BUTTONS["MainMenu"]) + [label("Menu Label", "Main menu", *HEADING)] + buttons(MAIN_BUTTONS, "Main Menu")
    behaviours = [menu_logic(True), {"name": "Main Menu", "components": [script("MainMenuPage", {
        "logicObject": ref("Menu Logic"), "topBarObject": ref("Top Bar")})]}]
    return screen(controls, behaviours)


def level_menu():
    controls = top_bar(SCREEN_BAR_BUTTONS["LevelMenu"]) + [label("Menu Label", "Levels", *HEADING)] + buttons(LEVEL_BUTTONS, "Level Menu")
    behaviours = [menu_logic(), {"name": "Level Menu", "components": [script("LevelMenuPage", {
        "navigator": ref("Menu Logic"), "topBar": ref("Top Bar")})]}]
    return screen(controls, behaviours)


def currency_store():
    controls = top_bar(SCREEN_BAR_BUTTONS["CurrencyStore"]) + [label("Menu Label", "Store", *HEADING)] + buttons(packs(), "Store")
    behaviours = [menu_logic(), {"name": "Store", "components": [script("CurrencyStore", {
        "topBar": ref("Top Bar", "MonoBehaviour")})]}]
    return screen(controls, behaviours)


def net_lobby():
    """The lobby's label, its error indicator and update prompt (the lobby hides both at its start),
    the lobby controller, the network host under its fixed name and the two team anchors."""
    error = {"name": "Error Indicator", "position": [0, 0, -2], "children": [
        sprite("Error Panel", "error", 0, 0), label("Error Label", "No connection to the server", 0, 0)]}
    prompt = {"name": "Update Prompt", "position": [0, 0, -2], "children": [
        sprite("Update Panel", "prompt", 0, 20), label("Update Label", "A newer version is out", 0, 20)] +
        buttons([UPDATE_BUTTON], "Lobby")}
    controls = top_bar(SCREEN_BAR_BUTTONS["NetLobby"]) + [label("Lobby Label", "Finding a match", 0, 90), error, prompt]
    behaviours = [
        {"name": "Lobby", "components": [script("NetLobbyController", {
            "errorIndicator": ref("Error Indicator"), "updatePrompt": ref("Update Prompt")})]},
        {"name": "NetClientHost", "components": [script("NetClientHost")]},
    ] + [{"name": name, "position": position, "components": [script(name)]} for name, position in TEAM_ANCHORS]
    return screen(controls, behaviours)


SCRIPTS = ["QUIScreenRoot", "QUICamera", "QUITextureManager", "QUIControlRoot", "QUISprite", "QUIQuad", "QUIButton",
           "QUIInputHandler", "QUIEventRelay", "QUIDynamicMesh", "QUIBitmapFont", "QUIBitmapText", "QUIScreenFader",
           "TopBar", "TitlePage", "MainMenuPage", "ModeSelectLogic", "LevelDisplay", "LevelMenuPage", "CurrencyStore",
           "NameEntryKeyboard", "NamePanel", "PlayerNameLogic", "TweenMover", "NetLobbyController", "NetClientHost",
           "TeamAnchorA", "TeamAnchorB"]


def sound_assets():
    """Each sound's generated clip and the QAudioRandom prefab that plays it once (or looped)."""
    clips = [{"class": "AudioClip", "name": name + " Clip",
              "generate": {"encoding": "ogg" if loop else "wav16", "rate": SOUND_RATE, "seconds": seconds,
                           "tones": [tones], "amplitude": 0.4 if loop else 0.5},
              "fields": {"m_3D": False, "m_Stream": 0}}
             for name, _, seconds, tones, loop in SOUNDS]
    prefabs = [{"name": name, "components": [
        {"class": "AudioSource", "fields": {"m_PlayOnAwake": False}},
        {"script": {"file": ASSETS_FILE, "name": "QAudioRandom"},
         "fields": {"clips": [{"file": ASSETS_FILE, "name": name + " Clip"}], "playMode": 1 if loop else 0,
                    "inGroupB": not loop}}]}
        for name, _, _, _, loop in SOUNDS]
    script_asset = {"class": "MonoScript", "name": "QAudioRandom",
                    "fields": {"m_ClassName": "QAudioRandom", "m_Namespace": "", "m_AssemblyName": "PluginScripts.dll"}}
    return clips + [script_asset], prefabs


def sound_managers(managers):
    """managers.json with the sounds' resource entries where the first of them stood (else after
    the last entry of the screens' shared file, else at the end), every other entry kept in place."""
    container = managers.setdefault("ResourceManager", {}).setdefault("m_Container", [])
    paths = {path for _, path, _, _, _ in SOUNDS}
    kept = [entry for entry in container if entry["first"] not in paths]
    ends = [i + 1 for i, entry in enumerate(kept) if entry["second"].get("file") == ASSETS_FILE]
    at = next((i for i, entry in enumerate(container) if entry["first"] in paths), None)
    if at is not None:
        at = len([entry for entry in container[:at] if entry["first"] not in paths])
    elif ends:
        at = ends[-1]
    else:
        at = len(kept)
    ours = [{"first": path, "second": {"file": ASSETS_FILE, "name": name}} for name, path, _, _, _ in SOUNDS]
    managers["ResourceManager"]["m_Container"] = kept[:at] + ours + kept[at:]
    return managers


def texture(name, path, shader, assets_file=ASSETS_FILE):
    """A page texture and its material over a shader of the built-in resources, in assets_file."""
    return [
        {"class": "Texture2D", "name": name + " Page", "image": {"file": path, "format": "RGBA32", "mipmaps": False},
         "fields": {"m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
        {"class": "Material", "name": name + " Material",
         "fields": {"m_Shader": {"file": "zentro default resources", "name": shader},
                    "m_SavedProperties": {"m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {
                        "m_Texture": {"file": assets_file, "name": name + " Page"},
                        "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}},
    ]


def assets():
    made = [{"class": "TextAsset", "name": "Menus Atlas", "scriptFile": "screens/atlas/atlas.xml"},
            {"class": "TextAsset", "name": "Menu Font Description", "scriptFile": "screens/font/kitfont.fnt"}]
    made += texture("Menus", "screens/atlas/menus.png", "QUI-Sprite.shader")
    made += texture("Menus@2x", "screens/atlas/menus@2x.png", "QUI-Sprite.shader")
    made += texture("Menu Font", "screens/font/kitfont.png", "QUI-Tint.shader")
    made += [{"class": "MonoScript", "name": name,
              "fields": {"m_ClassName": name, "m_Namespace": "", "m_AssemblyName": "GameScripts.dll"}} for name in SCRIPTS]
    sounds, prefabs = sound_assets()
    return {"assets": made + sounds, "gameObjects": prefabs}


def write_atlas(folder):
    try:
        atlas_pages.write_atlas(folder, ATLAS, FRAMES, STANDARD_PAGE, PADDING)
    except ValueError as failure:
        sys.exit("make_screens.py: %s" % failure)


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def level_file(name):
    path = os.path.join(CONTENT, "build.json")
    with open(path, encoding="utf-8") as source:
        levels = json.load(source)["levels"]
    index = next((i for i, level in enumerate(levels) if level["scene"] == "levels/%s.json" % name), None)
    if index is None or index == 0:
        sys.exit("make_screens.py: %s has no level 'levels/%s.json' after the first" % (path, name))
    if name == "Title" and index != 1:
        sys.exit("make_screens.py: %s: the title must be level 1, whose %s every screen uses" % (path, ASSETS_FILE))
    return "level%d" % (index - 1)


def main():
    write_atlas(os.path.join(HERE, "atlas"))
    make_font.main(os.path.join(HERE, "font"))
    global scene_file
    for name, make in zip(LEVELS, (title, main_menu, level_menu, currency_store, net_lobby)):
        scene_file = level_file(name)
        write_json(os.path.join(CONTENT, "levels", name + ".json"), make())
        write_json(os.path.join(CONTENT, "assets", name + ".json"), assets() if name == "Title" else {"assets": []})
    path = os.path.join(CONTENT, "managers.json")
    with open(path, encoding="utf-8") as source:
        managers = json.load(source)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(sound_managers(managers), out, indent=2)
        out.write("\n")


if __name__ == "__main__":
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    main()
