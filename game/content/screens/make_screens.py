#!/usr/bin/python3
"""Makes the game's menu screens: the title, the main menu, the level menu, the currency store, the
loadout with its shop, the soldier stats, the options and the online lobby, each a QUI screen
placing the behaviours of game/screens with the top bar, drawn from one generated atlas (a standard
and a high-resolution page) and the QUI kit's bitmap font. World units are pixels of a 480 x 320
landscape screen, the origin at its centre, y up.
  make_screens.py [--check] [content folder, by default game/content]
rewrites, in the content folder: levels/<screen>.json, assets/Title.json (every screen's assets, the
showcase soldiers among them: the title level's shared file) and the empty shared files of the
others, screens/atlas/ and screens/font/, and the screens' entries of managers.json's resource
table (the sounds, the music and the weapons' showcase models; every other entry kept in place).
The screens' levels follow from the folder's build.json. With --check it only reports the files
that are not what it writes, and exits 1 when there are any.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.dirname(HERE)
REPOSITORY = os.path.dirname(os.path.dirname(CONTENT))
# The QUI kit's font maker and atlas writer, shared with the kit's test screens and the match HUD.
sys.path.insert(0, os.path.join(REPOSITORY, "game", "qui", "tools"))
# The start-up level's combat content: the meshes and clip curves the showcase soldiers share.
sys.path.insert(0, CONTENT)
import make_font  # noqa: E402
import atlas_xml as atlas_pages  # noqa: E402
import sounds  # noqa: E402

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
    ("pack_a", 100, 56, (220, 190, 40)),
    ("pack_b", 100, 56, (150, 60, 200)),
    ("progress", 60, 8, (60, 220, 90)),
    # The soldiers' rank icons (TopBar.RankFrames; each soldier's record names his): one, two and
    # three chevrons, and a star.
    ("rank_0", 24, 24, (180, 180, 180)),
    ("rank_1", 24, 24, (205, 127, 50)),
    ("rank_2", 24, 24, (225, 225, 235)),
    ("rank_3", 24, 24, (255, 215, 0)),
    # The loadout, shop, stats and options screens.
    ("slot", 60, 50, (90, 90, 120)),
    ("slot_down", 60, 50, (50, 50, 80)),
    ("arrow", 40, 28, (220, 220, 80)),
    ("arrow_down", 40, 28, (140, 140, 40)),
    ("bar_fill", 40, 6, (230, 80, 60)),
    ("cell", 140, 36, (70, 80, 120)),
    ("cell_down", 140, 36, (120, 150, 210)),
    ("mark_owned", 10, 10, (60, 200, 60)),
    ("mark_equipped", 10, 10, (240, 240, 240)),
    ("mark_locked", 10, 10, (200, 40, 40)),
    ("price_tag", 30, 12, (200, 170, 60)),
    ("rating", 10, 6, (250, 200, 40)),
    ("coin", 12, 12, (230, 200, 40)),
    ("gem", 12, 12, (160, 60, 220)),
    ("slider_track", 160, 10, (80, 80, 90)),
    ("slider_thumb", 12, 20, (230, 230, 230)),
    ("dialog", 200, 80, (30, 30, 60)),
    ("spinner", 16, 16, (240, 240, 240)),
    ("about", 240, 120, (50, 60, 90)),
    # The pop-ups: the dim they lay over the whole screen (a small translucent frame, scaled up), the
    # panels of the main menu's match pop-up and of the result screen's notices (flat colours,
    # scaled to their panels' sizes: POPUP_SIZE, NOTICE_SIZE).
    ("dim", 8, 8, (0, 0, 0, 150)),
    ("popup", 8, 8, (40, 120, 60)),
    ("notice", 8, 8, (30, 30, 60)),
    # The result screen's standings rows (ROW_SIZE).
    ("row", 8, 8, (70, 80, 120)),
    ("row_down", 8, 8, (120, 150, 210)),
    # The loadout's stat bar: its track, and the mask in the backdrop's colour that hides the fill
    # of an empty bar, which slides left of the track (LoadoutPage.PlaceBar1); BAR_MASK_SIZE.
    ("bar_track", 8, 8, (60, 60, 72)),
    ("bar_mask", 8, 8, (20, 20, 26)),
] + [
    # The item icons the records name, one colour each.
    (name, 24, 24, ((37 * i) % 200 + 40, (91 * i) % 200 + 40, (53 * i) % 200 + 40))
    for i, name in enumerate(["icon_gun%02d" % n for n in (1, 7, 13, 19, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36)]
                             + ["icon_equip%d" % n for n in range(5)] + ["icon_skill%d" % n for n in range(3)])
]
# Frames drawn as a shape on their colour's ground instead of filling their box: the currencies'
# icons (the coins a disc, the gems a diamond).
SHAPES = {"coin": "disc", "gem": "diamond", "rank_0": "chevrons1", "rank_1": "chevrons2", "rank_2": "chevrons3",
          "rank_3": "star"}
PADDING = 4
STANDARD_PAGE = 512

LEVELS = ["Title", "MainMenu", "LevelMenu", "CurrencyStore", "Loadout", "Stats", "Options", "NetLobby", "Result"]
# The top bar's strip and its parts: (name, x, y) of the level, coins, gems and name labels.
BAR_Y = 140
BAR_LABELS = [("Level Label", -212, BAR_Y), ("Coins Label", -90, BAR_Y), ("Gems Label", -20, BAR_Y),
              ("Name Label", 40, BAR_Y)]
# The icons of the two currencies, left of their figures.
BAR_ICONS = [("Coins Icon", "coin", -124, BAR_Y), ("Gems Icon", "gem", -47, BAR_Y)]
# The level progress bar's middle and width (its frame's).
PROGRESS_BAR = (175, 60)
# The soldier's rank icon, right of his level (its frame set by the level display, none before).
BAR_RANK = ("Rank Icon", -166, BAR_Y)
# The bar's three buttons: back (through the screen's own handler), the store and the level menu.
BAR_BUTTONS = [("Back Button", 200, 100, "Back"), ("Store Bar Button", 130, 100, "Store"),
               ("Levels Bar Button", 60, 100, "Levels")]
# Which of them each screen shows: none that the screen disables, which would do nothing (the main
# menu the store's, which it has a button of its own for; the stats the level menu's; the result
# all three: it leaves by its own button). The store's back (and its close button) returns to the
# screen it was opened from.
SCREEN_BAR_BUTTONS = {"Title": [], "MainMenu": [1, 3], "LevelMenu": [1, 2, 3], "CurrencyStore": [1, 3],
                      "Loadout": [1, 2, 3], "Stats": [1, 2], "Options": [1, 2, 3], "NetLobby": [],
                      "Result": []}
# Each menu's own heading, left of the bar's buttons.
HEADING = (-195, 90)
# The title: the logo under the bar, its line, the name prompt (shown with the buttons until a name
# is given) and the two ways in. The title page moves the logo to its tablet position
# (TitlePage.TabletPosition) on the large screens: the logo sits in an anchor that puts that
# position where the logo stands on the small one, so the logo stays clear of the bar on both.
LOGO = (0, 88)
TABLET_LOGO = (-6.533, 138.0884)
TAP_LINE_Y = 45
NAME_PROMPT = ("Name Prompt", 0, 0)
# Each screen's buttons: name, frame, x, y, handler component, method, label text.
TITLE_BUTTONS = [
    ("Play Button", "button", 0, -55, "TitlePage", "OnPlayB", "Play"),
    ("Levels Button", "button", 0, -100, "TitlePage", "OnPlayA", "Levels"),
]
# The main menu: the two match kinds (on the map chosen last), the two sub-screens, the three maps
# (A and B go on to the level menu, C opens the match pop-up first), and a row of small buttons: the
# pop-up's two openers, the name editor and the side panel's toggle.
MAIN_BUTTONS = [
    ("Basic Match Button", "button", -80, 40, "MainMenuPage", "OnBasicMatchPress", "Basic"),
    ("Flag Match Button", "button", 80, 40, "MainMenuPage", "OnFlagMatchPress", "Flag"),
    ("Store Button", "button", -80, -30, "MainMenuPage", "OnSubScreenA", "Store"),
    ("Levels Button", "button", 80, -30, "MainMenuPage", "OnSubScreenB", "Levels"),
    ("Map A Button", "button", -150, -85, "MainMenuPage", "OnModeA", "Map A"),
    ("Map B Button", "button", 0, -85, "MainMenuPage", "OnModeB", "Map B"),
    ("Map C Button", "button", 150, -85, "MainMenuPage", "OnModeC", "Map C"),
    ("Kind Button", "small_button", -200, -135, "MainMenuPage", "OnPopupA", "Kind"),
    ("Match Button", "small_button", -120, -135, "MainMenuPage", "OnPopupB", "Match"),
    ("Name Button", "small_button", 120, -135, "MainMenuPage", "OnEditName", "Name"),
    ("News Button", "small_button", 200, -135, "MainMenuPage", "OnToggleSidePanel", "News"),
]
# The main menu's name prompt, over the row of the store and levels buttons while "Name" has it open.
MAIN_NAME_PROMPT = (0, 5)
# The main menu's pop-up (hidden until a map C, kind or match press), in front of the buttons: its
# title, the two match kinds and its close button on its panel, which wholly covers the buttons
# behind it; the pop-up dims the screen and takes every touch that misses its buttons.
POPUP = ("Match Popup", 0, 0, -10)
POPUP_TITLE = ("Popup Title", "Choose a match", 0, 38)
POPUP_BUTTONS = [
    ("Popup Flag Button", "button", -70, 5, "MainMenuPage", "OnFlagMatchPress", "Flag"),
    ("Popup Basic Button", "button", 70, 5, "MainMenuPage", "OnBasicMatchPress", "Basic"),
    ("Popup Close Button", "small_button", 0, -38, "MainMenuPage", "OnClosePopup", "Close"),
]
POPUP_SIZE = (300, 120)
# A pop-up's blocker and dim reach past both screens' edges.
COVER_SIZE = (1200, 900)
# The side panel: off the screen's left edge until its toggle slides it in by the page's distance
# (MainMenuPage.SideSlide), over the heading; while in, it takes the touches that land on it.
SIDE_SLIDE = 300  # MainMenuPage.SideSlide
SIDE_PANEL = ("Side Panel", -90 - SIDE_SLIDE, 90, -8)
LEVEL_BUTTONS = [
    ("Level Button %d" % (i + 1), "level_button", x, y, "LevelMenuPage", "OnButton%d" % (i + 1), text)
    for i, (x, y, text) in enumerate([(-80, 40, "Basic"), (80, 40, "Flag"), (-80, -30, "Loadout"), (80, -30, "Stats")])
]
# The eight packs on two tabs, A 1-4 (coins) on the first and B 1-4 (gems) on the second; a pack's
# first label, its amount, is what the store screen reads to know the pack; under it the product's
# title and price as the store reports them (CurrencyStore fills them).
PACK_LABELS_B = ["10", "32", "110", "225"]
PACK_LABELS_A = ["10000", "32000", "110000", "225000"]
PACK_XS = [-165, -55, 55, 165]
PACK_Y = 20
PACK_ROWS = [("A", PACK_Y, "pack_a", "OnCurrencyAPackEvent", PACK_LABELS_A),
             ("B", PACK_Y, "pack_b", "OnCurrencyBPackEvent", PACK_LABELS_B)]
# The packs in the order of the store's products (StoreProducts.Ids): B 1-4, then A 1-4.
PRODUCT_PACKS = ["Pack B%d" % (i + 1) for i in range(4)] + ["Pack A%d" % (i + 1) for i in range(4)]
PACK_AMOUNT_Y, PACK_TITLE_Y, PACK_PRICE_Y = 15, 1, -14
# The longest title and price the store's own catalogue gives (Platform/StoreKit), for the layout
# check.
PACK_TEXTS = {"Title": ["Coin pouch", "Coin chest", "Coin vault"], "Price": ["19.99 USD", "Not on sale"]}
# The tab panels (CurrencyStore's tab panels A and B): the shown one stands at the store panel's
# centre, the other out of view; each tab button swaps them and stands on the panel it leaves, so
# it names the other tab.
TABS = [("Tab Panel A", "Coin packs", "Gem packs", "OnTabEvent", "A"),
        ("Tab Panel B", "Gem packs", "Coin packs", "OnSecondTabEvent", "B")]
TAB_AWAY = (1000, 0)
TAB_TITLE = (0, 70)
TAB_BUTTON = (0, -45)
# The store panel's close button (the name the store's generic handler knows), and the processing
# panel: shown over the whole screen while a purchase runs, it swallows every touch, and its
# spinner turns; the store keeps it out of sight at (1000, 1000) otherwise.
STORE_CLOSE = ("CloseButton", "small_button", 0, -100, "CurrencyStore", "OnControlEvent", "Close")
PROCESSING = ("Processing Panel", 0, 0)
PROCESSING_HIDDEN = (1000, 1000)
FADE_TIME = 0.1
# The lobby: its update prompt's button, and where the two teams' anchors stand in the match levels
# (they are kept across the level load).
UPDATE_BUTTON = ("Update Button", "button", 0, -40, "NetLobbyController", "OnUpdatePromptButton", "Update")
TEAM_ANCHORS = [("TeamAnchorA", [-12, 0, 0]), ("TeamAnchorB", [12, 0, 0])]

# The screens' sounds, played through the audio rules' QAudioPlayer by the paths of ScreenTexts and
# MainMenuPage (game/screens): prefab name, resource path, the builder's generated clip (seconds and
# the summed tone frequencies of its one channel) and whether it loops. The sounds are short plain
# tones; the menu music is a looped A-minor chord whose tones fit whole cycles in its length.
SOUNDS = [
    ("Click", "audiorules/sounds/click", 0.06, [1500], False),
    ("Tab", "audiorules/sounds/tab", 0.06, [1100], False),
    ("CoinsA", "audiorules/sounds/coinsa", 0.25, [1320, 1760], False),
    ("CoinsB", "audiorules/sounds/coinsb", 0.25, [990, 1480], False),
    ("Count", "audiorules/sounds/count", 0.4, [2000], False),
    ("FlagMatch", "audiorules/sounds/flagmatch", 0.3, [660, 880], False),
    ("BasicMatch", "audiorules/sounds/basicmatch", 0.3, [550, 825], False),
    ("Swap", "audiorules/sounds/swap", 0.1, [700], False),
    ("Turn", "audiorules/sounds/turn", 0.08, [900], False),
    ("Win", "audiorules/sounds/win", 0.3, [880, 1320], False),
    ("LevelUp", "audiorules/sounds/levelup", 0.3, [1047, 1568], False),
    ("Notice", "audiorules/sounds/notice", 0.2, [1175], False),
    ("MenuTheme", "music/menutheme", 2.0, [220, 262, 330], True),
]

# What the screens put into their empty labels at run time (game/screens), longest first where it
# matters, for the layout check (check_layout.py): a label must hold each of them. The slots' and the
# shop cells' item titles come from the records.
SOLDIER_TITLES = ["The Marshal", "The Warden", "The Ranger", "The Vandal"]
LONG_NAME = "Sergeant A"  # ten characters, the longest a name can be
NUMBERS = {"Coins Label": ["9999999"], "Gems Label": ["99999"], "Level Label": ["LV 99"], "Name Label": [LONG_NAME],
           "Soldier Name": SOLDIER_TITLES, "Soldier Level": ["Level 99"],
           "Soldier Info": ["Quick on his feet.", "Hits hard, moves slow.", "Steady in every fight.", "Holds the line."],
           "Cell Level": ["Lv 99"], "Cell Price": ["9999"], "Price A Label": ["99999"], "Price B Label": ["999"],
           "Shop Title": ["Weapons", "Equipment", "Skills"], "Detail Second": ["Level 99", "Paid 9999 coins, 999 gems"],
           "Map Label": ["Map A", "Map B", "Map C"], "Count Notice Value": ["99"],
           "Stats Title": SOLDIER_TITLES, "Result Name": [LONG_NAME], "Result Level": ["Level 99"],
           "Prompt Label": ["Type your soldier name", LONG_NAME + "|"], "Label A": ["Kills"], "Label B": ["Deaths"], "Label C": ["Points"],
           "Result Bars Label": ["To level 20", "Top level"], "Result Bars Figures": ["47500/47500 s played"],
           # The shop's messages: short of a currency, no gun.
           "Dialog Message": ["Not enough coins.", "Not enough gems.", "Choose a gun first."]}
SHOWN_TEXTS = dict(NUMBERS)
SHOWN_TEXTS.update({"%s %s" % (pack, part): texts for pack in PRODUCT_PACKS for part, texts in PACK_TEXTS.items()})
SHOWN_TEXTS.update({"Stat Label %d" % (i + 1): ["To next level"] for i in range(8)})
SHOWN_TEXTS.update({"Stat Value %d" % (i + 1): ["99999"] for i in range(8)})
SHOWN_TEXTS.update({"Counter %d" % (i + 1): ["99999"] for i in range(5)})
# The frames the screens put into their empty sprites (an item's icon in a slot or a cell).
SHOWN_FRAMES = {"Slot %d Icon" % i: "icon_gun01" for i in range(6)}
SHOWN_FRAMES.update({"Cell Icon": "icon_gun01", "Icon Notice Icon": "icon_gun01", BAR_RANK[0]: "rank_0"})


def packs(kinds="AB"):
    """(name, frame, x, y, handler component, method, label text) of the store's eight packs (or
    of one tab's), where they show when their tab is shown."""
    return [("Pack %s%d" % (kind, i + 1), frame, PACK_XS[i], y, "CurrencyStore", method, labels[i])
            for kind, y, frame, method, labels in PACK_ROWS if kind in kinds for i in range(4)]


def tab_button(panel):
    """(name, frame, x, y, handler component, method, label text) of a tab panel's button."""
    name, _, other, method, _ = next(tab for tab in TABS if tab[0] == panel)
    return (name + " Button", "button", TAB_BUTTON[0], TAB_BUTTON[1], "CurrencyStore", method, other)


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


def top_bar(shown, figures=None):
    """The strip, its labels, the currencies' icons and progress bar and the transition, and those
    of the bar's three buttons (BAR_BUTTONS: back, store, levels) that the screen shows, by number.
    The rank icon beside the level shows the frame the soldier's record names. The icons and the
    level's progress bar stand beside the figures on every screen that shows them: the menus with
    buttons, and the result (figures=True), which leaves by its own."""
    if figures is None:
        figures = bool(shown)
    children = [sprite("Bar Strip", "bar_strip", 0, BAR_Y, z=1)]
    children += [label(name, "", x, y) for name, x, y in BAR_LABELS]
    children.append(sprite(BAR_RANK[0], "", BAR_RANK[1], BAR_RANK[2]))
    # The currencies' icons, on the menus that show the figures.
    if figures:
        children += [sprite(name, frame, x, y) for name, frame, x, y in BAR_ICONS]
    # The level progress, on the screens that show the level: the bar slides left out of its track
    # by what is left to go (TopBar.SetProgress), under a mask in the strip's colour, so that what
    # shows of it is the progress and the track right of it the way still to go.
    if figures:
        x, width = PROGRESS_BAR
        children.append({"name": "Bar Frame", "position": [x, BAR_Y, 0], "components": [script("QUIQuad", {"size": [width, 8]})]})
        children.append(scaled("Progress Track", "bar_track", (width, 8), x, BAR_Y, z=0.5))
        children.append(sprite("Progress Bar", "progress", x, BAR_Y))
        children.append(scaled("Progress Mask", "bar_strip", (width, 12), x - width, BAR_Y, z=-0.5))
    children.append({"name": "Transition", "position": [0, 0, -5], "components": [script("QUIScreenFader", {
        "size": [1, 1], "fadeInTime": FADE_TIME, "fadeOutTime": FADE_TIME})]})
    fields = {"levelText": ref("Level Label", "MonoBehaviour"), "currencyAText": ref("Coins Label", "MonoBehaviour"),
              "currencyBText": ref("Gems Label", "MonoBehaviour"), "nameText": ref("Name Label", "MonoBehaviour"),
              "rankIcon": ref(BAR_RANK[0], "MonoBehaviour"), "transition": ref("Transition", "MonoBehaviour")}
    if figures:
        fields.update({"bar1": ref("Progress Bar", "Transform"), "barFrame": ref("Bar Frame", "MonoBehaviour")})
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


def name_prompt(x, y):
    """The panel the name editor types into: the name as it is typed, with a cursor, or the prompt's
    line while nothing is typed; it hides itself once a name is accepted."""
    name = NAME_PROMPT[0]
    return {"name": name, "position": [x, y, -2], "components": [script("NamePanel", {
        "hiddenOnName": ref(name), "typingText": ref("Prompt Label", "MonoBehaviour")})],
        "children": [sprite("Prompt Panel", "prompt", 0, 0), label("Prompt Label", "Type your soldier name", 0, 0, z=-1)]}


def title():
    prompt = name_prompt(*NAME_PROMPT[1:])
    logo = sprite("Logo", "logo", *TABLET_LOGO)
    logo["children"] = [label("Logo Label", "EMBERLINE", 0, 0)]
    anchor = {"name": "Logo Anchor", "position": [LOGO[0] - TABLET_LOGO[0], LOGO[1] - TABLET_LOGO[1], 0], "children": [logo]}
    controls = top_bar(SCREEN_BAR_BUTTONS["Title"]) + [anchor, label("Tap Label", "Choose a way in", 0, TAP_LINE_Y)] + \
        buttons(TITLE_BUTTONS, "Title") + [prompt]
    behaviours = [
        {"name": "Title", "components": [
            script("TitlePage", {"transition": ref("Transition", "MonoBehaviour"), "highlight": ref("Tap Label", "MonoBehaviour"),
                                 "tabletPlaced": ref("Logo", "Transform"), "namePrompt": ref("Name Prompt", "Transform"),
                                 "nameLogic": ref("Name Logic", "MonoBehaviour")}),
        ]},
    ]
    editor = name_editor(prompt="Name Prompt")
    return screen(controls, editor[:1] + behaviours + editor[1:])


def main_menu():
    name, x, y, z = POPUP
    title_name, text, tx, ty = POPUP_TITLE
    popup = modal(name, x, y, z, [scaled("Popup Panel", "popup", POPUP_SIZE, z=1), label(title_name, text, tx, ty)]
                  + buttons(POPUP_BUTTONS, "Main Menu"), [script("ShowHidePanel")])
    name, x, y, z = SIDE_PANEL
    width, height = frame_size("cell")
    side = {"name": name, "position": [x, y, z], "components": [
        script("TweenMover"), script("BeganTouchBlocker", {"size": [width, height], "blocking": False})],
        "children": [sprite("Side Panel Back", "cell", 0, 0), label("Side Panel Label", "Pick a map, then a match", 0, 0)]}
    # "Name" shows the name prompt in front of the buttons, with the stored name to edit.
    # While it is open it dims the menu and takes every touch behind it, as the match pop-up does.
    prompt = name_prompt(*MAIN_NAME_PROMPT)
    prompt["components"].append(script("QUIControl"))
    prompt["children"] += [scaled(NAME_PROMPT[0] + " Dim", "dim", COVER_SIZE, z=2),
                           {"name": NAME_PROMPT[0] + " Blocker", "position": [0, 0, 2],
                            "components": [script("BeganTouchBlocker", {"size": list(COVER_SIZE)})]}]
    hide_tree(prompt)
    controls = (top_bar(SCREEN_BAR_BUTTONS["MainMenu"]) + [label("Menu Label", "Main menu", *HEADING)]
                + buttons(MAIN_BUTTONS, "Main Menu") + [popup, side, prompt])
    behaviours = [menu_logic(True), {"name": "Main Menu", "components": [script("MainMenuPage", {
        "logicObject": ref("Menu Logic"), "topBarObject": ref("Top Bar"), "namePrompt": ref(NAME_PROMPT[0], "Transform"),
        "popupPanel": ref("Match Popup", "MonoBehaviour"), "sidePanel": ref("Side Panel", "MonoBehaviour")})]}]
    return screen(controls, behaviours + name_editor(prompt=NAME_PROMPT[0]))


def name_editor(prompt=None):
    """The behaviours that take a typed name: the store, the keyboard's poller and the top bar's
    name label it shows the accepted name in (and the prompt it hides, when the screen has one)."""
    keyboard = {"nameStore": ref("Name Logic", "MonoBehaviour"), "nameDisplay": ref("Name Display", "MonoBehaviour")}
    if prompt:
        keyboard["namePrompt"] = ref(prompt, "MonoBehaviour")
    return [
        {"name": "Name Display", "components": [script("NamePanel", {"nameText": ref("Name Label", "MonoBehaviour")})]},
        # A component reference names the object's first behaviour: the name logic and the
        # keyboard sit on objects of their own.
        {"name": "Name Logic", "components": [script("PlayerNameLogic")]},
        {"name": "Name Keyboard", "components": [script("NameEntryKeyboard", keyboard)]},
    ]


# Under the level menu's heading, the map its matches are played on (LevelMenuPage writes it).
MAP_LABEL = ("Map Label", HEADING[0], HEADING[1] - 18)


def level_menu():
    name, x, y = MAP_LABEL
    controls = top_bar(SCREEN_BAR_BUTTONS["LevelMenu"]) + [label("Menu Label", "Levels", *HEADING), label(name, "", x, y)] + \
        buttons(LEVEL_BUTTONS, "Level Menu")
    behaviours = [menu_logic(), {"name": "Level Menu", "components": [script("LevelMenuPage", {
        "navigator": ref("Menu Logic"), "topBar": ref("Top Bar"), "mapText": mono(name)})]}]
    return screen(controls, behaviours)


def pack_button(row):
    """A pack: its amount (the button's label) over the product's title and price."""
    made = button(*row[:4], "Store", *row[4:])
    name, _, _, _, _, _, _ = row
    made["children"][-1]["position"][1] = PACK_AMOUNT_Y
    made["children"] += [label(name + " Title", "", 0, PACK_TITLE_Y), label(name + " Price", "", 0, PACK_PRICE_Y)]
    return made


def currency_store():
    tabs = []
    for name, title, _, _, kind in TABS:
        x, y = (0, 0) if kind == "A" else TAB_AWAY
        tabs.append(group(name, x, y, [label(name + " Title", title, *TAB_TITLE)] + [pack_button(row) for row in packs(kind)]
                          + buttons([tab_button(name)], "Store")))
    store = {"name": "Store Panel", "position": [0, 0, 0], "components": [script("QUIControl")],
             "children": tabs + buttons([STORE_CLOSE], "Store")}
    name, x, y = PROCESSING
    processing = {"name": name, "position": [PROCESSING_HIDDEN[0], PROCESSING_HIDDEN[1], -3],
                  "components": [script("BeganTouchBlocker", {"size": [480, 320]})],
                  "children": [sprite("Processing Box", "dialog", x, y, z=-1),
                               label("Processing Label", "Waiting for the store", x, y + 15, z=-2),
                               {"name": "Spinner", "position": [x, y - 15, -2], "components": [script("LoadingSpinner", {
                                   "spinner": ref("Spinner Image", "Transform")})],
                                "children": [sprite("Spinner Image", "spinner", 0, 0)]}]}
    controls = top_bar(SCREEN_BAR_BUTTONS["CurrencyStore"]) + [label("Menu Label", "Store", *HEADING), store, processing]
    behaviours = [menu_logic(), {"name": "Store", "components": [script("CurrencyStore", {
        "topBar": ref("Top Bar", "MonoBehaviour"), "spinner": ref("Spinner", "MonoBehaviour"),
        "processingPanel": ref(name), "storePanel": ref("Store Panel"),
        "tabPanelA": ref(TABS[0][0]), "tabPanelB": ref(TABS[1][0]),
        "packTitles": [mono(pack + " Title") for pack in PRODUCT_PACKS],
        "packPrices": [mono(pack + " Price") for pack in PRODUCT_PACKS]})]}]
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


# --- The loadout and shop screen, the soldier stats and the options (game/screens: LoadoutPage,
# ShopPage, SoldierStatsPage, OptionsPage). ---

SOLDIERS = ["Ranger", "Vandal", "Marshal", "Warden"]
# The loadout's six slots (gun, two skills, three pieces of equipment): name, x, y.
# The slots stand in two columns between the soldier's profile (left) and the showcase soldier
# (right of the middle, where the showcase camera shows the soldiers).
SLOTS = [("Slot %d" % i, x, y) for i, (x, y) in enumerate([(-40, 55), (25, 55), (-40, 0), (25, 0), (-40, -55), (25, -55)])]
LOADOUT_BUTTONS = [("Previous Button", "arrow", -200, -110, "LoadoutPage", "OnPrevious", "<"),
                   ("Next Button", "arrow", -110, -110, "LoadoutPage", "OnNext", ">"),
                   ("Done Button", "small_button", 200, -110, "LoadoutPage", "OnDone", "Done")]
# The loadout's texts and bars, on the panel that swings up when the soldier changes.
PROFILE = (-150, 40)
BARS_Y = [-25, -40, -55]
# The stat bar: its frame (the travel, the track under it) right of the mask that hides its fill
# when the bar is empty, the bar's label on the mask. Only the first bar has a figure to show (the
# soldier's level, LoadoutLogic.SetLevelBar); the other two are never filled and wait out of view,
# as the templates do (the page still places their parts).
BAR_FRAME_X = -115
BAR_TRAVEL = 80
BAR_MASK_SIZE = (82, 14)
BAR_LABELS_TEXT = ["Level", "", ""]
SHOWN_BARS = 1
# The shop: the sliding list panel (out of view at its home, 180 to the right when open), its
# cells, the detail and the buttons.
LIST_PANEL = (-330, -20)
LIST_OPEN = LIST_PANEL[0] + 180
LIST_SIZE = (150, 200)
CELL_HEIGHT = 36
SHOP_BUTTONS = [("Buy Button", "small_button", 20, -100, "ShopPage", "OnBuy", "Buy"),
                ("Equip Button", "small_button", 95, -100, "ShopPage", "OnEquip", "Equip"),
                ("Close Button", "small_button", 170, -100, "ShopPage", "OnClose", "Close")]
# The item's detail, between the list and the showcase soldier: name, prices, description and the
# three rating bars (their labels, segments and decorations).
DETAIL = {"Detail Name": (15, 60), "Detail Second": (15, 45), "Price A Label": (-15, 25), "Price B Label": (60, 25),
          "Description Label": (15, 5)}
PRICE_ICONS = [("Coin Icon", "coin", -40, 25), ("Gem Icon", "gem", 35, 25)]
RATINGS_X = (-55, -30, 80)
RATINGS_Y = [-20, -35, -50]
RATING_SEGMENTS = 8
# OK and Cancel, or one OK alone in the middle.
DIALOG_BUTTONS = [("Dialog Button %d" % (i + 1), "small_button", x, -25, "ShopPage", "OnDialogButton%d" % (i + 1), text)
                  for i, (x, text) in enumerate([(-66, "OK"), (66, "Cancel"), (0, "OK")])]
DIALOG_BUTTONS = [(name, frame, x, -14, *rest) for name, frame, x, _, *rest in DIALOG_BUTTONS]
STATS_BUTTONS = [("Previous Button", "arrow", -200, -110, "SoldierStatsPage", "OnPrevious", "<"),
                 ("Next Button", "arrow", -110, -110, "SoldierStatsPage", "OnNext", ">"),
                 ("Options Button", "small_button", 200, -110, "SubMenuPage", "OnGoClick", "Options")]
STATS_ROWS_Y = [55 - 15 * i for i in range(8)]
# The options' two sliders (music, sound) and three buttons.
SLIDERS = [("Music Slider", 40, 40, "OnMusicSlider", "Music"), ("Sound Slider", 40, -10, "OnSoundSlider", "Sound")]
SLIDER_SIZE = (160, 10)
ABOUT_SIZE = (280, 100)
# The about panel's own close button, under its lines.
ABOUT_CLOSE = ("About Close Button", "small_button", 0, -32, "OptionsPage", "OnAboutClose", "OK")
# Each slider is a switch (OptionsPage): its two ends are named under the track.
SWITCH_ENDS_Y = -16
OPTIONS_BUTTONS = [("News Button", "button", -130, -70, "OptionsPage", "OnLink", "News"),
                   ("Support Button", "button", 0, -70, "OptionsPage", "OnLinkWithSuffix", "Support"),
                   ("About Button", "button", 130, -70, "OptionsPage", "OnAbout", "About")]
# The states a screen shows besides its first: (name, parts hidden, parts moved to a local
# position, whether the showcase soldier is parked), for the layout check. The loadout flips to its
# shop (ShopSwitcher: the loadout's panel, slots and buttons go, the list slides in); the lobby
# shows its error or its update prompt, one at a time; the main menu's side panel slides in.
SCREEN_STATES = {
    "Loadout": [("loadout", {"hidden": ["Shop Root", "Swap Panel A"]}),
                ("loadout, bars empty", {"hidden": ["Shop Root", "Swap Panel A"], "moves": {
                    "Bar 1 Part %d" % p: (BAR_FRAME_X + (20 if p == 2 else -20) - BAR_TRAVEL, BARS_Y[0]) for p in (1, 2)}}),
                ("shop", {"hidden": ["Loadout Panel", "Swap Panel A", "Previous Button", "Next Button", "Done Button"],
                          "moves": {"Shop List Panel": (LIST_OPEN, LIST_PANEL[1])}})],
    "NetLobby": [("error", {"hidden": ["Update Prompt"]}), ("update prompt", {"hidden": ["Error Indicator"]})],
    "CurrencyStore": [("coin packs", {}), ("gem packs", {"moves": {TABS[0][0]: TAB_AWAY, TABS[1][0]: (0, 0)}})],
    "MainMenu": [("", {}), ("side panel in", {"moves": {SIDE_PANEL[0]: (SIDE_PANEL[1] + SIDE_SLIDE, SIDE_PANEL[2])}})],
}
# The result screen by match kind (ResultPage.ApplyMode): the basic match hides the flag match's
# counter and label and leaves label D empty; the flag match hides the two match counts, their
# labels and the basic match's headings, and label D heads its column.
SCREEN_STATES["Result"] = [
    ("basic match", {"hidden": ["Counter 5", "Label C"], "texts": {"Label D": []}}),
    ("flag match", {"hidden": ["Counter 3", "Counter 4", "Label A", "Label B", "Standings Basic Headings"], "texts": {"Label D": ["Score"]}}),
]
# The lists the screens fill, as the layout check fills them: (list, its first item, the row
# template, how many rows, the longest texts of the rows' labels). The standings hold a row for
# each player of a room (NetServerConfig.RoomCapacity).
ROOM_CAPACITY = 8
FILLED_LISTS = {"Result": ("Standings", "Standings Header", "Result Row", ROOM_CAPACITY, {
    "Result Row Label 1": [LONG_NAME], "Result Row Label 2": ["9999"], "Result Row Label 3": ["-999"]})}
# The pop-ups' dims and blockers, which reach past the screen's edges; the top bar's strip spans
# the small screen from edge to edge.
SCREEN_COVERS = [name + part for name in ("Match Popup", "Message Dialog", "Count Notice", "Icon Notice", "About Panel", NAME_PROMPT[0]) for part in (" Blocker", " Dim")]
EDGE_TO_EDGE = ["Bar Strip"]
# What hides the fill of an empty stat bar.
MASKS = ["Bar %d Mask" % n for n in (1, 2, 3)] + ["Result Bar Mask", "Progress Mask"]
# The shop's description of a gun still locked (ShopTexts), besides the records' descriptions.
LOCKED_TEXTS = ["Unlocks at level 3", "Unlocks at level 7"]
# Parts shown in turn, never together: a slot shows its item's icon and title, or its empty text.
ALTERNATIVES = [("Slot %d Empty" % i, "Slot %d %s" % (i, part)) for i in range(6) for part in ("Icon", "Title")]
# Parts drawn over their control by design: a slider's thumb rides on its track, past its ends.
RIDING = ["Music Slider Thumb", "Sound Slider Thumb"]
# Panels shown over a whole screen, taking every touch while they show: checked on their own, at
# the place they show at.
OVERLAYS = {"CurrencyStore": {PROCESSING[0]: (0, 0)}}
# What the screens move on the large screens (TitlePage: the logo to its tablet position).
LARGE_SCREEN_MOVES = {"Title": {"Logo": TABLET_LOGO}}

# The showcase soldiers' clips: the one-off poses, the looping ones (the variant after a lost
# match) and a held pose (game/screens/AnimatedCharacter.cs), as (name, length, bone, axis,
# degrees, wrap mode).
SHOWCASE_CLIPS = [("pose_once", 1.0, "Root/Spine/RightHand", "x", 50, 1),
                  ("pose_once_alt", 1.2, "Root/Spine", "x", -15, 1),
                  ("pose_loop", 2.0, "Root/Spine", "y", 6, 2),
                  ("pose_loop_alt", 2.0, "Root/Spine", "x", 4, 2),
                  ("pose_hold", 1.0, "Root/Spine/LeftHand", "x", 40, 1)]
# The weapons' showcase models: the resource of each weapon name (game/screens SoldierTexts: two
# pistols use another's) and the gun model it is, by the gun table's model of the weapon type.
MODEL_OF_TYPE = {7: 3, 1: 3, 19: 3, 13: 3, 25: 1, 28: 5, 31: 2, 34: 4, 26: 7, 29: 9, 32: 10, 35: 13, 27: 6, 30: 8,
                 33: 11, 36: 12}
SHARED_WEAPONS = {7: 1, 19: 13}


def showcase_resources():
    """(resource path, gun model prefab of the start-up level's shared file) of each weapon model."""
    return [("showcase/weapon%02d_model" % t, "GunModel%d" % MODEL_OF_TYPE[t])
            for t in sorted(MODEL_OF_TYPE) if t not in SHARED_WEAPONS]


def showcase_soldiers():
    """The four soldiers as the menus show them: the start-up file's meshes and materials, no physics,
    the animated character with its five clips."""
    import combat_content
    shape = combat_content.Builder().shape
    made = []
    for index, name in enumerate(SOLDIERS):
        width = 0.5 + 0.06 * index
        made.append({"name": name, "components": [
            {"class": "Animation", "fields": {"m_Animation": ref("pose_loop", file=ASSETS_FILE),
                                              "m_Animations": [ref(c[0], file=ASSETS_FILE) for c in SHOWCASE_CLIPS],
                                              "m_PlayAutomatically": False}},
            script("AnimatedCharacter")],
            "children": [{"name": "Root", "position": [0, 0.9, 0], "children": [
                shape("Spine", "CombatCube", "SoldierCloth", (0, 0.25, 0), (width, 0.6, 0.3), children=[
                    shape("Head", "CombatSphere", "SoldierSkin", (0, 0.75, 0), (0.55, 0.6, 0.6)),
                    shape("RightHand", "CombatSphere", "SoldierSkin", (0.7, 0.1, 0.6), (0.3, 0.25, 0.5)),
                    shape("LeftHand", "CombatSphere", "SoldierSkin", (-0.7, 0.1, 0.6), (0.3, 0.25, 0.5))]),
                shape("LeftLeg", "CombatCylinder", "SoldierCloth", (-0.13, -0.45, 0), (0.2, 0.9, 0.2)),
                shape("RightLeg", "CombatCylinder", "SoldierCloth", (0.13, -0.45, 0), (0.2, 0.9, 0.2))]}]})
    return made


def showcase_clips():
    import combat_content
    return [combat_content.clip(name, length, [combat_content.swing(bone, axis, degrees, length)], wrap=wrap)
            for name, length, bone, axis, degrees, wrap in SHOWCASE_CLIPS]


def mono(name):
    return ref(name, "MonoBehaviour")


def group(name, x, y, children, components=None, active=True, z=0):
    """An object over others; its control (after its own components) hands touches on to theirs."""
    made = {"name": name, "position": [x, y, z], "children": children,
            "components": (components or []) + [script("QUIControl")]}
    if not active:
        hide_tree(made)
    return made


def modal(name, x, y, z, children, components):
    """A pop-up, hidden until shown: over the whole screen a dim and a blocker that takes every
    touch its own controls do not (the kit hands a touch to the nearest control first: the pop-up
    stands in front of its screen, its controls in front of the blocker), and its children on its
    panel in front of them. The blocker is a child beside them: it passes on only the touches that
    begin, so a button under it would never see its touch end."""
    dim = scaled(name + " Dim", "dim", COVER_SIZE, z=2)
    blocker = {"name": name + " Blocker", "position": [0, 0, 2],
               "components": [script("BeganTouchBlocker", {"size": list(COVER_SIZE)})]}
    return group(name, x, y, [dim, blocker] + children, components, active=False, z=z)


def scaled(name, frame, size, x=0, y=0, z=0):
    """A flat frame's sprite scaled to a size (width, height)."""
    made = sprite(name, frame, x, y, z=z)
    made["scale"] = [size[0] / frame_size(frame)[0], size[1] / frame_size(frame)[1], 1]
    return made


def inactive(made):
    made["active"] = False
    return made


def frame_opaque(name):
    """Whether a frame hides what lies behind it (the dim does not)."""
    colour = next((rgb for frame, _, _, rgb in FRAMES if frame == name), (0, 0, 0))
    return len(colour) == 3 or colour[3] == 255


def hide_tree(made):
    """An object and all below it inactive: a parent's flag alone leaves its children shown."""
    made["active"] = False
    for child in made.get("children", []):
        hide_tree(child)


# The screens that show a soldier through the showcase camera (the result screen's comes from the
# resources, ResultTexts.SoldierResource).
SHOWCASE_LEVELS = ["Loadout", "Stats", "Result"]
# The showcase camera: perspective, 60 degrees high, looking along +z at the soldier on show, who
# stands at the origin (SoldierCarousel.LoweredBy lower on the stats and result screens) from the
# feet to SOLDIER_TOP, SOLDIER_HALF_WIDTH to either side with a weapon in hand; the others wait
# SHOWCASE_OFFSTAGE to the right (the carousel's offstageOffset), out of view on both screens.
SHOWCASE_CAMERA = (-2.45, 1.0, -4.5)
SHOWCASE_OFFSTAGE = 3.0
SHOWCASE_LOWERED = 0.14
SOLDIER_TOP = 1.8
SOLDIER_HALF_WIDTH = 0.75


def showcase_box(camera, lowered, waiting, half_height):
    """(left, bottom, right, top) of the soldier on show (or of one waiting offstage) in world units
    of a screen whose visible world is 2 * half_height high: the interface's units follow the
    screen's height."""
    import math
    units = half_height / math.tan(math.radians(30)) / -camera[2]
    x = (SHOWCASE_OFFSTAGE if waiting else 0) - camera[0]
    feet = (-SHOWCASE_LOWERED if lowered else 0) - camera[1]
    return ((x - SOLDIER_HALF_WIDTH) * units, feet * units, (x + SOLDIER_HALF_WIDTH) * units, (feet + SOLDIER_TOP) * units)


def showcase_camera():
    """The perspective camera that shows the soldiers right of the interface, with the light that
    falls on them from over its shoulder (their materials are lit)."""
    return {"name": "Showcase Camera", "position": list(SHOWCASE_CAMERA), "components": [
        {"class": "Camera", "fields": {"m_ClearFlags": 3, "m_Depth": 0, "m_CullingMask": {"m_Bits": 1}}}],
        "children": [{"name": "Showcase Light", "rotation": [25, 20, 0], "components": [
            {"class": "Light", "fields": {"m_Type": 1, "m_Intensity": 0.9, "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}}}]}]}


def carousel(lowered=False):
    return {"name": "Carousel", "components": [script("SoldierCarousel", {
        "modelPrefabs": [ref(name, file=ASSETS_FILE) for name in SOLDIERS], "lowered": lowered,
        "offstageOffset": SHOWCASE_OFFSTAGE})]}


def slot(name, x, y):
    """A loadout slot: its button, the item's icon and title, and the empty slot's text."""
    fields = {"iconSprite": mono(name + " Icon"), "titleText": mono(name + " Title"), "emptyText": mono(name + " Empty"),
              "button": mono(name + " Button")}
    return group(name, x, y, [button(name + " Button", "slot", 0, 0, "Loadout", "LoadoutPage", "OnSlotClick", ""),
                              sprite(name + " Icon", "", 0, 6, z=-1), label(name + " Title", "", 0, -16, z=-2),
                              label(name + " Empty", "Empty", 0, 0, z=-2)],
                 [script("LoadoutSlot", fields)])


def bar_part_x(part, fill):
    """The x of a stat bar's part (1 or 2) at a fill from 0 to 1 (LoadoutPage.PlaceBar1)."""
    return BAR_FRAME_X + (20 if part == 2 else -20) + (fill - 1) * BAR_TRAVEL


def bar(index, y):
    """A stat bar: its frame (the travel) over its track, two parts and the mask with the label."""
    n = index + 1
    away = 0 if index < SHOWN_BARS else 5000
    mask_x = BAR_FRAME_X - BAR_TRAVEL / 2 - BAR_MASK_SIZE[0] / 2
    mask = scaled("Bar %d Mask" % n, "bar_mask", BAR_MASK_SIZE, mask_x, y, z=-1)
    made = [{"name": "Bar Frame %d" % n, "position": [BAR_FRAME_X, y, 0], "components": [script("QUIRectControl", {"size": [BAR_TRAVEL, 6]})]},
            scaled("Bar %d Track" % n, "bar_track", (BAR_TRAVEL, 6), BAR_FRAME_X, y, z=1),
            sprite("Bar %d Part 1" % n, "bar_fill", bar_part_x(1, 1), y), sprite("Bar %d Part 2" % n, "bar_fill", bar_part_x(2, 1), y),
            mask, label("Bar %d Label" % n, BAR_LABELS_TEXT[index], mask_x + 20, y, z=-2)]
    for part in made:
        part["position"][0] += away
    return made


def loadout_controls():
    x, y = PROFILE
    profile = group("Swap Panel B", x, y, [label("Soldier Name", "", 0, 20), label("Soldier Level", "", 0, 0),
                                           label("Soldier Info", "", 0, -20)], [script("TweenMover")])
    bars = [part for i, y in enumerate(BARS_Y) for part in bar(i, y)]
    slots = group("Slot View", 0, 0, [slot(*s) for s in SLOTS], [script("LoadoutSlotView", {
        "slots": [ref(name, "MonoBehaviour") for name, _, _ in SLOTS]})])
    panel = group("Loadout Panel", 0, 0, [profile] + bars + [slots])
    swap = group("Swap Panel A", -150, -80, [label("Swap Label", "", 0, 0)], [script("TweenMover")])
    return [panel, swap] + buttons(LOADOUT_BUTTONS, "Loadout")


def cell_template():
    """The shop's cell, copied once per item into the shop's list; the template waits out of view."""
    name = "Shop Cell"
    fields = {"iconSprite": mono("Cell Icon"), "ownedIcon": ref("Cell Owned", "Transform"),
              "priceTag": ref("Cell Price Tag", "Transform"), "lockedIcon": ref("Cell Locked", "Transform"),
              "equippedIcon": ref("Cell Equipped", "Transform"), "button": mono("Cell Button"),
              "nameText": mono("Cell Name"), "priceText": mono("Cell Price"), "levelText": mono("Cell Level")}
    toggle = {"name": "Cell Button", "components": [script("QUIToggleButton", {
        "size": [140, CELL_HEIGHT], "normalVisual": ref("Cell Up"), "pressedVisual": ref("Cell Down")})],
        "children": [sprite("Cell Up", "cell", 0, 0), sprite("Cell Down", "cell_down", 0, 0, active=False)]}
    children = [toggle, sprite("Cell Icon", "", -52, 0, z=-1), label("Cell Name", "", 10, 6, z=-2),
                label("Cell Level", "", 10, -8, z=-2), sprite("Cell Owned", "mark_owned", 60, 10, z=-1),
                sprite("Cell Equipped", "mark_equipped", 60, -10, z=-1), sprite("Cell Locked", "mark_locked", 45, 10, z=-1),
                sprite("Cell Price Tag", "price_tag", 45, -10, z=-1), label("Cell Price", "", 45, -10, z=-2)]
    return group(name, 5000, 0, children, [script("ShopItemCell", fields)])


def shop_controls():
    x, y = LIST_PANEL
    scroll = {"name": "Shop List", "components": [script("QUIScrollList", {
        "size": list(LIST_SIZE), "direction": 1, "spacing": 4, "dragThreshold": 8})]}
    panel = group("Shop List Panel", x, y, [scroll], [script("TweenMover")])
    detail = [label(name, "", dx, dy) for name, (dx, dy) in DETAIL.items()]
    icons = [sprite(name, frame, dx, dy) for name, frame, dx, dy in PRICE_ICONS]
    ratings = [sprite("Rating %d Segment %d" % (r + 1, i + 1), "rating", RATINGS_X[1] + 12 * i, ry)
               for r, ry in enumerate(RATINGS_Y) for i in range(RATING_SEGMENTS)]
    parts = [label("Detail Part %d" % (i + 1), text, RATINGS_X[0], ry) for i, (text, ry) in
             enumerate(zip(["Power", "Speed", "Ammo"], RATINGS_Y))]
    # The page shows and hides the two decorations with the ratings; they draw nothing (a mark beside
    # a bar that means nothing only puzzles).
    decorations = [{"name": "Rating Decoration %d" % (i + 1), "position": [RATINGS_X[2], ry, 0]} for i, ry in enumerate(RATINGS_Y[:2])]
    dialog = modal("Message Dialog", 0, 0, -4, [sprite("Dialog Panel", "dialog", 0, 10, z=1), label("Dialog Message", "", 0, 25, z=-2)]
                   + buttons(DIALOG_BUTTONS, "Shop"),
                   [script("MessageDialog", {"button1": mono("Dialog Button 1"), "button2": mono("Dialog Button 2"),
                                             "button3": mono("Dialog Button 3"), "messageText": mono("Dialog Message")})])
    root = group("Shop Root", 0, 0, [panel, label("Shop Title", "", -20, 90), sprite("Detail Sprite", "", 200, 60)] + detail
                 + icons + ratings + parts + decorations + buttons(SHOP_BUTTONS, "Shop")
                 + [{"name": "Shop Input", "components": [script("QUIControl")]}])
    # The dialog serves the loadout too, and shows only when opened; the cell template stays out
    # of view.
    return [root, dialog, cell_template()]


def loadout():
    controls = top_bar(SCREEN_BAR_BUTTONS["Loadout"]) + [label("Menu Label", "Loadout", *HEADING)] + loadout_controls() + shop_controls()
    page = {"panelA": ref("Swap Panel A"), "panelB": ref("Swap Panel B"), "carousel": mono("Carousel"),
            "topBar": mono("Top Bar"), "slotView": mono("Slot View"),
            "barParts": [ref("Bar %d Part %d" % (b, p), "Transform") for b in (1, 2, 3) for p in (1, 2)],
            "nameText": mono("Soldier Name"), "infoText": mono("Soldier Info"), "levelText": mono("Soldier Level"),
            "barFrames": [mono("Bar Frame %d" % b) for b in (1, 2, 3)],
            "nextButton": mono("Next Button"), "previousButton": mono("Previous Button"), "doneButton": mono("Done Button"),
            "hint": mono("Transition"), "switcher": mono("Switcher"), "dataObject": ref("Loadout Logic"), "levelDisplay": mono("Menu Logic")}
    shop = {"topBar": mono("Top Bar"), "messageDialog": mono("Message Dialog"),
            "detailNameText": mono("Detail Name"), "detailSecondText": mono("Detail Second"),
            "detailPriceAText": mono("Price A Label"), "detailPriceBText": mono("Price B Label"),
            "descriptionText": mono("Description Label"),
            "detailPart1": ref("Detail Part 1", "Transform"), "detailPart2": ref("Detail Part 2", "Transform"),
            "detailPart3": ref("Detail Part 3", "Transform"), "titleText": mono("Shop Title"),
            "detailSprite": mono("Detail Sprite"), "priceIconA": ref("Coin Icon", "Transform"),
            "priceIconB": ref("Gem Icon", "Transform"), "equipButton": mono("Equip Button"), "buyButton": mono("Buy Button"),
            "inputBlocker": mono("Shop Input"),
            "ratingBar1": [ref("Rating 1 Segment %d" % i) for i in range(1, RATING_SEGMENTS + 1)],
            "ratingBar2": [ref("Rating 2 Segment %d" % i) for i in range(1, RATING_SEGMENTS + 1)],
            "ratingBar3": [ref("Rating 3 Segment %d" % i) for i in range(1, RATING_SEGMENTS + 1)],
            "ratingDecoration1": ref("Rating Decoration 1"), "ratingDecoration2": ref("Rating Decoration 2"),
            "cellTemplate": ref("Shop Cell"), "listPanel": ref("Shop List Panel"), "shopRoot": ref("Shop Root"),
            "scrollList": mono("Shop List"), "switcher": mono("Switcher"), "logicObject": ref("Shop Logic")}
    behaviours = [menu_logic(), showcase_camera(), carousel(),
                  {"name": "Loadout Logic", "components": [script("LoadoutLogic", {"page": mono("Loadout")})]},
                  {"name": "Shop Logic", "components": [script("ShopLogic", {"page": mono("Shop")})]},
                  {"name": "Loadout", "components": [script("LoadoutPage", page)]},
                  {"name": "Shop", "components": [script("ShopPage", shop)]},
                  {"name": "Switcher", "components": [script("ShopSwitcher", {
                      "loadoutPage": mono("Loadout"), "shopPage": mono("Shop"), "loadoutPanel": ref("Loadout Panel")})]}]
    return screen(controls, behaviours)


def stats():
    rows = []
    for i, y in enumerate(STATS_ROWS_Y):
        rows += [label("Stat Label %d" % (i + 1), "", -80, y), label("Stat Value %d" % (i + 1), "", 0, y)]
    panel_a = group("Stats Panel A", -100, 0, [label("Stats Title", "", -40, 75)] + rows, [script("TweenMover")])
    panel_b = group("Stats Panel B", 40, -110, [label("Stats Hint", "Drag to turn", 0, 0)], [script("TweenMover")])
    controls = top_bar(SCREEN_BAR_BUTTONS["Stats"]) + [label("Menu Label", "Soldiers", *HEADING), panel_a, panel_b] + \
        buttons(STATS_BUTTONS[:2], "Stats") + buttons(STATS_BUTTONS[2:], "Sub Menu") + [{"name": "Drag Area", "position": [170, -5, 0], "components": [script(
            "QUIRectControl", {"size": [140, 170], "eventReceiver": ref("Rotator"), "receiverComponent": "DragRotator",
                               "receiverMethod": "OnDrag", "sendEvents": True})]}]
    page = {"logicObject": ref("Menu Logic"), "topBar": mono("Top Bar"), "panelA": ref("Stats Panel A"),
            "panelB": ref("Stats Panel B"), "carousel": mono("Carousel"), "leftArrow": mono("Previous Button"),
            "rightArrow": mono("Next Button"), "arrowReappearSource": mono("Transition"), "titleText": mono("Stats Title"),
            "valueTexts": [mono("Stat Value %d" % i) for i in range(1, 9)],
            "labelTexts": [mono("Stat Label %d" % i) for i in range(1, 9)]}
    logic = menu_logic()
    logic["components"].append(script("StatsLogic"))
    shown = carousel(lowered=True)
    shown["components"][0]["fields"]["rotator"] = mono("Rotator")
    behaviours = [logic, showcase_camera(), shown, {"name": "Rotator", "components": [script("DragRotator")]},
                  {"name": "Stats", "components": [script("SoldierStatsPage", page)]},
                  # The options button's page; the back action is the stats page's own.
                  {"name": "Sub Menu", "components": [script("SubMenuPage", {
                      "logicObject": ref("Menu Logic"), "transition": mono("Transition")})]}]
    return screen(controls, behaviours)


def slider(name, x, y, method, text):
    width, height = SLIDER_SIZE
    return {"name": name, "position": [x, y, 0], "components": [script("QUISlider", {
        "size": [width, height], "barObject": ref(name + " Track"), "thumb": ref(name + " Thumb", "Transform"),
        "eventReceiver": ref("Options"), "receiverComponent": "OptionsPage", "receiverMethod": method, "sendEvents": True})],
        "children": [sprite(name + " Track", "slider_track", 0, 0), sprite(name + " Thumb", "slider_thumb", width / 2, 0, z=-1),
                     label(name + " Label", text, -width / 2 - 40, 0)]
        + [label(name + " " + end, end, x, SWITCH_ENDS_Y) for end, x in (("Off", -width / 2), ("On", width / 2))]}


def options():
    # The about panel, a pop-up with its own OK over the dimmed page.
    about = modal("About Panel", 0, 10, -4, [scaled("About Backdrop", "about", ABOUT_SIZE),
                                             label("About Text", "Emberline", 0, 20, z=-2),
                                             label("About More", "Made with the Zentro engine", 0, 0, z=-2),
                                             buttons([ABOUT_CLOSE], "Options")[0]], [])
    controls = top_bar(SCREEN_BAR_BUTTONS["Options"]) + [label("Menu Label", "Options", *HEADING)] + \
        [slider(*s) for s in SLIDERS] + buttons(OPTIONS_BUTTONS, "Options") + [about]
    behaviours = [menu_logic(), {"name": "Options Logic", "components": [script("OptionsLogic")]},
                  {"name": "Options", "components": [script("OptionsPage", {
                      "topBarObject": ref("Top Bar"), "aboutPanel": ref("About Panel"), "optionsLogic": mono("Options Logic"),
                      "musicSlider": mono("Music Slider"), "soundSlider": mono("Sound Slider")})]}]
    return screen(controls, behaviours)


# --- The mission result screen (game/screens: ResultPage, ResultLogic). ---

# The result screen's soldier, by its name under this resource folder (ResultTexts.SoldierResource;
# the resource table's paths are lower case, as the engine looks them up).
SOLDIER_RESOURCE = "showcase/"
# The five counters (time, earnings, two match counts, the flag match's value) with their labels:
# label name, text, counter name, y; labels A to C are relabelled or hidden by the match kind.
COUNTERS_X = (-200, -120)
COUNTERS = [("Mode Text 1", "Time (s)", "Counter 1", 20), ("Mode Text 2", "Earnings", "Counter 2", 5),
            ("Label A", "", "Counter 3", -10), ("Label B", "", "Counter 4", -25), ("Label C", "", "Counter 5", -40)]
RESULT_PROFILE = (-170, 65)
# The level bar: a track as long as the bars' travel (ResultTexts.BarLength), the fill in two
# halves (the page's two progress bars, which it moves by the same distance) that stand left of
# the track at the start, under a mask in the backdrop's colour, and slide onto it by the level
# progress, and the track's empty part right of the fill.
RESULT_BAR = (-170, -71)
RESULT_BAR_TRAVEL = 102
RESULT_BAR_HEIGHT = 6
RESULT_BAR_MASK_SIZE = (RESULT_BAR_TRAVEL + 8, RESULT_BAR_HEIGHT + 8)
RESULT_BARS_LABEL = ("Result Bars Label", "To next level", -170, -56)
# Under the bars, the seconds played of what the next level needs (ResultTexts.BarsFigures).
RESULT_BARS_FIGURES = ("Result Bars Figures", -170, -86)
# The standings: the list window (left of the soldier, whom the showcase camera shows on the right),
# its header row and the row template's labels (x of each), a row for each player a room holds.
STANDINGS = (20, -10)
STANDINGS_SIZE = (150, 170)
ROW_LABELS_X = [-35, 25, 55]
ROW_SIZE = (140, 16)
# The columns' headings: the basic match's (kills, and kills less deaths) in a group the page hides
# in the flag match (its extra item), where label D heads the one column of the flag match's value.
BASIC_HEADINGS = ("Standings Basic Headings", ["Kills", "+/-"])
RESULT_BUTTONS = [("Leave Button", "small_button", 200, -110, "ResultPage", "OnLeave", "Menu")]
# The notices pop up under the standings, clear of the table and of the soldier, their OK on the
# right.
NOTICE = (0, -122)
NOTICE_SIZE = (260, 52)
NOTICE_CLOSE = (95, 0)


def standing_row(name, x, y, texts, components, children=()):
    return group(name, x, y, [label("%s Label %d" % (name, i + 1), text, lx, 0, z=-2)
                              for i, (text, lx) in enumerate(zip(texts, ROW_LABELS_X))] + list(children), components)


def result_bar_part_x(part, progress):
    """The x of the level bar's half (1 or 2) at a progress from 0 to 1."""
    x, _ = RESULT_BAR
    half = RESULT_BAR_TRAVEL / 2
    return x - RESULT_BAR_TRAVEL / 2 + (part - 0.5) * half + (progress - 1) * RESULT_BAR_TRAVEL


def result_bar():
    """The level bar's track, its two halves at progress 0 (each with the tween mover the page
    moves it by) and the mask over the left of the track."""
    x, y = RESULT_BAR
    size = (RESULT_BAR_TRAVEL / 2, RESULT_BAR_HEIGHT)
    parts = [scaled("Result Bar %d" % part, "bar_fill", size, result_bar_part_x(part, 0), y) for part in (1, 2)]
    for made in parts:
        made["components"].append(script("TweenMover"))
    mask_x = x - RESULT_BAR_TRAVEL / 2 - RESULT_BAR_MASK_SIZE[0] / 2
    return ([scaled("Result Bar Track", "bar_track", (RESULT_BAR_TRAVEL, RESULT_BAR_HEIGHT), x, y, z=1)] + parts
            + [scaled("Result Bar Mask", "bar_mask", RESULT_BAR_MASK_SIZE, mask_x, y, z=-1)])


def row_template():
    """The standings' row: a cell-sized button with three labels, copied once per entry; the
    template waits out of view."""
    name = "Result Row"
    width, height = ROW_SIZE
    fields = {"size": [width, height], "normalVisual": ref(name + " Up"), "pressedVisual": ref(name + " Down"),
              "label1": mono(name + " Label 1"), "label2": mono(name + " Label 2"), "label3": mono(name + " Label 3")}
    made = standing_row(name, 5000, 0, ["", "", ""], [], [scaled(name + " Up", "row", ROW_SIZE),
                                                          inactive(scaled(name + " Down", "row_down", ROW_SIZE))])
    made["components"] = [script("LabelledButton", fields)]
    return made


def notice(name, texts, method, extra):
    """A notice pop-up, hidden until shown: its panel, texts and close button."""
    close_x, close_y = NOTICE_CLOSE
    children = [scaled(name + " Panel", "notice", NOTICE_SIZE, z=1)] + texts + [
        button(name + " Close", "small_button", close_x, close_y, "Result", "ResultPage", method, "OK")]
    return modal(name, NOTICE[0], NOTICE[1], -4, children, [extra])


def result():
    x, y = RESULT_PROFILE
    counters = []
    for label_name, text, counter, cy in COUNTERS:
        counters += [label(label_name, text, COUNTERS_X[0], cy), label(counter, "0", COUNTERS_X[1], cy)]
    bars = result_bar()
    bars_name, bars_text, bars_x, bars_y = RESULT_BARS_LABEL
    width, height = STANDINGS_SIZE
    # The header's rectangle gives it its height in the list.
    # The header stands on the list's top edge; the flag match's fourth label takes its third place.
    header = standing_row("Standings Header", STANDINGS[0], STANDINGS[1] + height / 2 - 8, ["Soldier", "", ""],
                          [script("QUIRectControl", {"size": list(ROW_SIZE)})])
    header["children"].append(label("Label D", "", ROW_LABELS_X[1], 0, z=-2))
    name, texts = BASIC_HEADINGS
    header["children"].append({"name": name, "children": [label("%s %d" % (name, i + 1), text, x, 0, z=-2)
                                                          for i, (text, x) in enumerate(zip(texts, ROW_LABELS_X[1:]))]})
    standings = {"name": "Standings", "position": [STANDINGS[0], STANDINGS[1], 0], "components": [script("QUIScrollList", {
        "size": [width, height], "direction": 1, "spacing": 2, "dragThreshold": 8})]}
    count_notice = notice("Count Notice", [label("Count Notice Title", "Level up!", -60, 10, z=-2),
                                           label("Count Notice Level", "Now level", -75, -8, z=-2),
                                           label("Count Notice Value", "", -33, -8, z=-2)], "OnCloseCountNotice",
                          # The panel's second count (a constant of the notice, which stands for
                          # nothing a player has) has no label.
                          script("CountNoticePanel", {"textA": mono("Count Notice Value")}))
    icon_notice = notice("Icon Notice", [label("Icon Notice Text", "", -20, 0, z=-2),
                                         sprite("Icon Notice Icon", "", -108, 0, z=-2)], "OnCloseIconNotice",
                         script("IconNoticePanel", {"text": mono("Icon Notice Text"), "icon": mono("Icon Notice Icon")}))
    blocker = {"name": "Touch Blocker", "position": [0, 0, -3], "components": [script("BeganTouchBlocker", {"size": [480, 320]})]}
    bar = top_bar(SCREEN_BAR_BUTTONS["Result"], figures=True)
    # The bar counts its coins up by the match's earnings through a tween mover on their label.
    coins = next(child for child in bar[0]["children"] if child["name"] == "Coins Label")
    coins["components"].append(script("TweenMover"))
    controls = (bar + [label("Menu Label", "Results", *HEADING),
                label("Result Name", "", x, y), label("Result Level", "", x, y - 15), sprite("Result Image", "", x + 60, y - 8)]
                + counters + bars + [label(bars_name, bars_text, bars_x, bars_y),
                                     label(RESULT_BARS_FIGURES[0], "", *RESULT_BARS_FIGURES[1:])]
                + [header, standings] + buttons(RESULT_BUTTONS, "Result") + [blocker, count_notice, icon_notice, row_template()])
    page = {"dataObject": ref("Result Logic"), "topBar": mono("Top Bar"), "iconNotice": mono("Icon Notice"),
            "countNotice": mono("Count Notice"), "rowTemplate": mono("Result Row"),
            "progressBar1": ref("Result Bar 1", "Transform"), "image": mono("Result Image"),
            "progressBar2": ref("Result Bar 2", "Transform"), "nameText": mono("Result Name"), "levelText": mono("Result Level"),
            "barsText": mono(RESULT_BARS_LABEL[0]), "barsFigures": mono(RESULT_BARS_FIGURES[0]),
            "modeText1": mono("Mode Text 1"), "modeText2": mono("Mode Text 2"),
            "labelA": mono("Label A"), "labelB": mono("Label B"), "labelC": mono("Label C"), "labelD": mono("Label D"),
            "extraItem": ref(BASIC_HEADINGS[0], "Transform"), "standingsList": mono("Standings"),
            "headerRow": mono("Standings Header"), "countStarter": mono("Transition"), "touchBlocker": mono("Touch Blocker"),
            "carousel": mono("Carousel")}
    page.update({"counterText%d" % (i + 1): mono(counter) for i, (_, _, counter, _) in enumerate(COUNTERS)})
    shown = carousel(lowered=True)
    shown["components"][0]["fields"]["modelPrefabs"] = []
    behaviours = [menu_logic(), showcase_camera(), shown,
                  {"name": "Result Logic", "components": [script("ResultLogic")]},
                  {"name": "Result", "components": [script("ResultPage", page)]}]
    return screen(controls, behaviours)


SCRIPTS = ["QUIScreenRoot", "QUICamera", "QUITextureManager", "QUIControlRoot", "QUISprite", "QUIQuad", "QUIButton",
           "QUIInputHandler", "QUIEventRelay", "QUIDynamicMesh", "QUIBitmapFont", "QUIBitmapText", "QUIScreenFader",
           "TopBar", "TitlePage", "MainMenuPage", "ModeSelectLogic", "LevelDisplay", "LevelMenuPage", "CurrencyStore",
           "NameEntryKeyboard", "NamePanel", "PlayerNameLogic", "TweenMover", "QUIRectControl", "QUIControl",
           "QUIToggleButton", "QUIScrollList", "QUISlider", "LoadoutSlot", "LoadoutSlotView", "MessageDialog", "LoadoutPage",
           "LoadoutLogic", "ShopPage", "ShopLogic", "ShopItemCell", "ShopSwitcher", "SoldierCarousel", "AnimatedCharacter",
           "SoldierStatsPage", "StatsLogic", "SubMenuPage", "DragRotator", "OptionsPage", "OptionsLogic",
           "NetLobbyController", "NetClientHost", "TeamAnchorA", "TeamAnchorB", "ResultPage", "ResultLogic",
           "LabelledButton", "IconNoticePanel", "CountNoticePanel", "BeganTouchBlocker", "LoadingSpinner",
           "ShowHidePanel"]


def sound_assets():
    """Each sound's generated clip and the QAudioRandom prefab that plays it once (or looped)."""
    clips = [sounds.clip(name + " Clip", seconds, tones, loop) for name, _, seconds, tones, loop in SOUNDS]
    prefabs = [sounds.audio_object(name, {"file": ASSETS_FILE, "name": name + " Clip"}, ASSETS_FILE, loop)
               for name, _, _, _, loop in SOUNDS]
    return clips + [sounds.player_script()], prefabs


def resource_entries():
    """The resource table's entries of the screens: the sounds and music in the screens' shared file
    and the weapons' showcase models, which are the start-up level's gun models."""
    import combat_content
    return ([(path, ASSETS_FILE, name) for name, path, _, _, _ in SOUNDS]
            + [(path, combat_content.SHARED, name) for path, name in showcase_resources()]
            + [(SOLDIER_RESOURCE + name.lower(), ASSETS_FILE, name) for name in SOLDIERS])


def sound_managers(managers):
    """managers.json with the screens' resource entries where the first of them stood (else after
    the last entry of the screens' shared file, else at the end), every other entry kept in place."""
    container = managers.setdefault("ResourceManager", {}).setdefault("m_Container", [])
    entries = resource_entries()
    paths = {path for path, _, _ in entries}
    kept = [entry for entry in container if entry["first"] not in paths]
    ends = [i + 1 for i, entry in enumerate(kept) if entry["second"].get("file") == ASSETS_FILE]
    at = next((i for i, entry in enumerate(container) if entry["first"] in paths), None)
    if at is not None:
        at = len([entry for entry in container[:at] if entry["first"] not in paths])
    elif ends:
        at = ends[-1]
    else:
        at = len(kept)
    ours = [{"first": path, "second": {"file": file, "name": name}} for path, file, name in entries]
    managers["ResourceManager"]["m_Container"] = kept[:at] + ours + kept[at:]
    return managers


def texture(name, path, shader, assets_file=ASSETS_FILE, filtered=False):
    """A page texture and its material over a shader of the built-in resources, in assets_file."""
    return [
        {"class": "Texture2D", "name": name + " Page", "image": {"file": path, "format": "RGBA32", "mipmaps": False},
         "fields": {"m_TextureSettings": {"m_FilterMode": 1 if filtered else 0, "m_WrapMode": 1}}},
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
    # The labels draw the font's glyphs at half their size: filtered, so that no stroke of a glyph
    # falls between the sampled texels (a "u" lost its right stem unfiltered).
    made += texture("Menu Font", "screens/font/kitfont.png", "QUI-Tint.shader", filtered=True)
    made += [{"class": "MonoScript", "name": name,
              "fields": {"m_ClassName": name, "m_Namespace": "", "m_AssemblyName": "GameScripts.dll"}} for name in SCRIPTS]
    sound_clips, prefabs = sound_assets()
    return {"assets": made + sound_clips + showcase_clips(), "gameObjects": prefabs + showcase_soldiers()}


def write_atlas(folder):
    try:
        # Tallest first: the shelves then waste the least of the page.
        atlas_pages.write_atlas(folder, ATLAS, sorted(FRAMES, key=lambda frame: -frame[2]), STANDARD_PAGE, PADDING, SHAPES)
    except ValueError as failure:
        sys.exit("make_screens.py: %s" % failure)


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def level_file(content, name):
    path = os.path.join(content, "build.json")
    with open(path, encoding="utf-8") as source:
        levels = json.load(source)["levels"]
    index = next((i for i, level in enumerate(levels) if level["scene"] == "levels/%s.json" % name), None)
    if index is None or index == 0:
        sys.exit("make_screens.py: %s has no level 'levels/%s.json' after the first" % (path, name))
    if name == "Title" and index != 1:
        sys.exit("make_screens.py: %s: the title must be level 1, whose %s every screen uses" % (path, ASSETS_FILE))
    return "level%d" % (index - 1)


def write_screens(content):
    write_atlas(os.path.join(content, "screens", "atlas"))
    make_font.main(os.path.join(content, "screens", "font"))
    global scene_file
    for name, make in zip(LEVELS, (title, main_menu, level_menu, currency_store, loadout, stats, options, net_lobby, result)):
        scene_file = level_file(content, name)
        write_json(os.path.join(content, "levels", name + ".json"), make())
        write_json(os.path.join(content, "assets", name + ".json"), assets() if name == "Title" else {"assets": []})
    path = os.path.join(content, "managers.json")
    with open(path, encoding="utf-8") as source:
        managers = json.load(source)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(sound_managers(managers), out, indent=2)
        out.write("\n")


# The files make_screens.py writes, as paths in the content folder.
OWNED_FILES = ([f"screens/atlas/{name}" for name in ("atlas.xml", ATLAS + ".png", ATLAS + "@2x.png")]
               + ["screens/font/kitfont.fnt", "screens/font/kitfont.png"]
               + [f"{folder}/{name}.json" for name in LEVELS for folder in ("levels", "assets")]
               + ["managers.json"])


if __name__ == "__main__":
    import combat_content
    combat_content.content_main("make_screens.py", write_screens, OWNED_FILES, inputs=("build.json",))
