#!/usr/bin/env python3
"""The QUI text screen in one place: its scene (labels from the text tables, a page frame of three
pages turned by swipes, a horizontal and a vertical scroll list of buttons, a drag panel with snap
points, a zoom area, a slider and a frame slider with a stretch bar, a polygon chart and a fader),
its shared assets (the kit's bitmap font, the text tables, the page clips, the script assets), and
the scripted touches that drive it. World units are screen pixels of a 480 x 320 screen, the origin
at its centre, y up.
  text_screen.py <content folder> <kit font folder>
writes levels/Screen.json, assets/Screen.json, font/ and texts/ into the content folder.
"""
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "TestScreen"))
from make_screen import monoscript  # noqa: E402
from screen_layout import ASSETS_FILE, HANDLER, SCENE_FILE, script  # noqa: E402

# name, text or key, x, y, extra QUIBitmapText fields
LABELS = [
    ("Title Label", {"key": "title"}, -220, 150, {"scale": 2}),
    ("Kerned Label", {"text": "AVAT Type"}, -220, 122, {"scale": 2}),
    ("Markup Label", {"text": "{#FF4040FF}red{/} plain"}, -220, 94, {"scale": 2}),
    ("Wrapped Label", {"text": "wrapped words in a label"}, 120, 150, {"maxWidth": 60, "pivot": 4}),
]
# The colour of the markup label's first word, for the pixel checks.
MARKUP_COLOUR = (255, 64, 64)
PAGE_FRAME = ("Page Frame", 120, 90, 200, 60)
PAGE_CLIP_LENGTH = 0.3
H_LIST = ("Row List", -150, 20, 150, 40, 60, 30, 4)
V_LIST = ("Column List", 20, 0, 80, 90, 60, 30, 4)
SLIDER = ("Slider", -150, -60, 200, 20)
FRAME_SLIDER = ("Frame Slider", -150, -100, 200, 20, 0.2)
PANEL = ("Drag Panel", 150, -20, 100, 60, [-40, 0, 40])
ZOOM = ("Zoom Area", 150, -100, 120, 60)
POLYGON = ("Polygon", 200, 30, 24)
FADER = ("Fader", 0.2)


def ref(name, component=None, file=SCENE_FILE):
    reference = {"file": file, "name": name}
    if component:
        reference["component"] = component
    return reference


def binding():
    return {"eventReceiver": ref(HANDLER), "receiverComponent": "TextScreenHandler", "receiverMethod": "OnControl",
            "sendEvents": True}


def label(name, content, x, y, fields):
    own = {"font": ref("Kit Font", "MonoBehaviour"), "effectColor": [1, 1, 1, 1]}
    own.update(content)
    own.update(fields)
    return {"name": name, "position": [x, y, 0],
            "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUIBitmapText", own),
                           script("QUIDynamicMesh")]}


def button(name, x, y, width, height):
    return {"name": name, "position": [x, y, 0], "components": [script("QUIButton", dict(binding(), size=[width, height]))]}


def scroll_list(row, direction):
    name, x, y, w, h, item_w, item_h, spacing = row
    items = ["%s Item %d" % (name, i) for i in range(5)]
    return [button(item, 0, 0, item_w, item_h) for item in items] + [
        {"name": name, "position": [x, y, 0],
         "components": [script("QUIScrollList", dict(binding(), size=[w, h], direction=direction, spacing=spacing,
                                                     dragThreshold=4, cancelOnMove=True,
                                                     initialItems=[ref(item, "MonoBehaviour") for item in items]))]}]


def page(index):
    name = "Page %d" % index
    return {"name": name, "position": [0, 0, 0],
            "components": [{"class": "Animation", "fields": {
                "m_Animations": [ref(clip, file=ASSETS_FILE) for clip in PAGE_CLIPS], "m_PlayAutomatically": False}},
                script("QUIPage", {"size": [PAGE_FRAME[3], PAGE_FRAME[4]]})]}


# The page clips every page shares: (name, from x, to x), in the order of the page's roles.
PAGE_CLIPS = ["Page In Forward", "Page Out Forward", "Page In Backward", "Page Out Backward"]
PAGE_MOVES = [(400, 0), (0, -400), (-400, 0), (0, 400)]


def controls():
    made = [label(*row) for row in LABELS]
    name, x, y, w, h = PAGE_FRAME
    # What a control names in its fields comes before it in the level, which integrates a
    # reference to a later object too late for the control's start: the pages and the gestures
    # before the frame, the items before their lists.
    made += [page(i) for i in range(3)]
    made += [{"name": swipe, "components": [script("SwipeGesture", {"frameObject": ref(name),
                                                                    "direction": direction, "distance": 100})]}
             for swipe, direction in (("Next Swipe", 1), ("Previous Swipe", -1))]
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIPageFrame", dict(binding(), size=[w, h],
                                                            nextGesture=ref("Next Swipe", "MonoBehaviour"),
                                                            previousGesture=ref("Previous Swipe", "MonoBehaviour"),
                                                            initialPages=[ref("Page %d" % i, "MonoBehaviour") for i in range(3)]))],
                 })
    made += scroll_list(H_LIST, 0)
    made += scroll_list(V_LIST, 1)
    name, x, y, w, h = SLIDER
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUISlider", dict(binding(), size=[w, h], value=0.25, thumb=ref("Slider Thumb", "Transform")))],
                 "children": [{"name": "Slider Thumb", "position": [0, 0, 0]}]})
    name, x, y, w, h, fill = FRAME_SLIDER
    pieces = [{"name": "Bar " + piece, "position": [0, 0, 0],
               "components": [script("QUIQuad", {"size": [size, 12]})]} for piece, size in (("Start", 4), ("Middle", 10), ("End", 4))]
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIFrameSlider", dict(binding(), size=[w, h], value=0.5, thumb=ref("Bar", "Transform")))],
                 "children": [{"name": "Bar", "position": [0, 0, 0],
                               "components": [script("QUIStretchBar", {"startCap": ref("Bar Start"), "middle": ref("Bar Middle"),
                                                                       "endCap": ref("Bar End"),
                                                                       "owner": ref(name, "MonoBehaviour"), "fill": fill,
                                                                       "spacing": 1})],
                               "children": pieces}]})
    name, x, y, w, h, snaps = PANEL
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIDragPanel", dict(binding(), size=[w, h], content=ref("Panel Content"),
                                                            snapPointsX=snaps, snapPointsY=[0],
                                                            softMin=[-40, 0], softMax=[40, 0], hardMin=[-60, -10],
                                                            hardMax=[60, 10]))],
                 "children": [{"name": "Panel Content", "position": [0, 0, 0], "components": [script("QUIControl")]}]})
    name, x, y, w, h = ZOOM
    made.append({"name": name, "position": [x, y, 0], "components": [script("QUIZoom", dict(binding(), size=[w, h]))]})
    name, x, y, length = POLYGON
    corners = [{"angle": 72 * i, "length": length, "color": [0.2 * i, 1 - 0.2 * i, 0.5, 1]} for i in range(5)]
    made.append({"name": name, "position": [x, y, 0],
                 "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUIDynamicMesh"),
                                script("QUIPolygon", {"size": [2 * length, 2 * length], "closed": True, "corners": corners,
                                                      "shader": {"file": "zentro default resources", "name": "QUI-Tint.shader"}})]})
    name, time = FADER
    made.append({"name": name, "position": [0, 0, -5],
                 "components": [script("QUIScreenFader", {"size": [1, 1], "fadeInTime": time})]})
    return made


def scene():
    root = {
        "name": "Screen Root",
        "components": [script("QUIScreenRoot", {"layer": 8})],
        "children": [
            {"name": "QUICamera", "components": [{"class": "Camera"}, script("QUICamera")]},
            {"name": "QUITextures", "components": [script("QUITextureManager")]},
            {"name": "QUIControls", "components": [script("QUIControlRoot")], "children": controls()},
        ],
    }
    return {"gameObjects": [
        {"name": "Backdrop", "components": [{"class": "Camera", "fields": {
            "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.1, 0.12, 1.0], "m_Depth": -1,
            "m_CullingMask": {"m_Bits": 0}}}]},
        {"name": "Kit Font", "components": [script("QUIBitmapFont", {
            "description": ref("kitfont", file=ASSETS_FILE), "material": ref("Kit Font Material", file=ASSETS_FILE),
            "reload": True})]},
        root,
        {"name": HANDLER, "components": [script("TextScreenHandler", {
            "pageFrame": ref(PAGE_FRAME[0], "MonoBehaviour"), "fader": ref(FADER[0], "MonoBehaviour"),
            "labels": [ref(row[0], "MonoBehaviour") for row in LABELS]})]},
        {"name": "Input Handler", "components": [script("QUIInputHandler", {
            "handles": [{"receiver": ref("Screen Root", "MonoBehaviour"), "priority": 1, "passThrough": False}]})]},
        {"name": "Event Relay", "components": [script("QUIEventRelay", {"roots": [ref("Screen Root", "MonoBehaviour")]})]},
    ]}


KIT_SCRIPTS = ["QUIScreenRoot", "QUICamera", "QUITextureManager", "QUIControlRoot", "QUIControl", "QUIQuad",
               "QUIButton", "QUIInputHandler", "QUIEventRelay", "QUIDynamicMesh", "QUIBitmapFont", "QUIBitmapText",
               "QUIPage", "QUIPageFrame", "QUIScrollList", "QUISlider", "QUIFrameSlider", "QUIStretchBar",
               "QUIDragPanel", "QUIZoom", "QUIPolygon", "QUIScreenFader"]


def clip(name, start, end):
    slope = (end - start) / PAGE_CLIP_LENGTH
    return {"class": "AnimationClip", "name": name, "fields": {"m_SampleRate": 30, "m_WrapMode": 1, "m_PositionCurves": [{
        "path": "", "curve": {"m_Curve": [
            {"time": 0, "value": [start, 0, 0], "inSlope": [slope, 0, 0], "outSlope": [slope, 0, 0]},
            {"time": PAGE_CLIP_LENGTH, "value": [end, 0, 0], "inSlope": [slope, 0, 0], "outSlope": [slope, 0, 0]}],
            "m_PreInfinity": 2, "m_PostInfinity": 2}}]}}


def assets():
    made = [
        {"class": "TextAsset", "name": "kitfont", "scriptFile": "font/kitfont.fnt"},
        {"class": "Texture2D", "name": "Kit Font Page",
         "image": {"file": "font/kitfont.png", "format": "RGBA32", "mipmaps": False},
         "fields": {"m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
        {"class": "Material", "name": "Kit Font Material",
         "fields": {"m_Shader": {"file": "zentro default resources", "name": "QUI-Tint.shader"},
                    "m_SavedProperties": {"m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {
                        "m_Texture": {"file": ASSETS_FILE, "name": "Kit Font Page"},
                        "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}},
        {"class": "TextAsset", "name": "Default Texts", "scriptFile": "texts/default.xml"},
        {"class": "TextAsset", "name": "Chinese Texts", "scriptFile": "texts/chinese.xml"},
    ]
    made += [clip(name, start, end) for name, (start, end) in zip(PAGE_CLIPS, PAGE_MOVES)]
    made += [monoscript(name, "GameScripts.dll") for name in KIT_SCRIPTS]
    made += [monoscript(name, "QUITextScreen.dll") for name in ("TextScreenHandler", "SwipeGesture")]
    return {"assets": made}


TEXTS = {
    "default": '<texts>\n  <title text="  Emberline  "/>\n  <start text="Start"/>\n</texts>\n',
    "chinese": '<texts>\n  <title text="余烬线"/>\n</texts>\n',
}


def touches():
    """(frame, kind, finger, world x, world y), in frame order."""
    events = []
    fx, fy = PAGE_FRAME[1], PAGE_FRAME[2]
    # A swipe leftwards over 60 % of the gesture's distance turns to the next page.
    events.append((14, "began", 0, fx + 40, fy))
    events += [(15 + i, "moved", 0, fx + 40 - 15 * (i + 1), fy) for i in range(4)]
    events.append((19, "ended", 0, fx - 20, fy))
    # A short swipe back (30 %) snaps back.
    events.append((34, "began", 0, fx - 40, fy))
    events += [(35 + i, "moved", 0, fx - 40 + 10 * (i + 1), fy) for i in range(3)]
    events.append((38, "ended", 0, fx - 10, fy))
    # The row list dragged left by 60 units.
    lx, ly = H_LIST[1], H_LIST[2]
    events.append((50, "began", 1, lx + 40, ly))
    events += [(51 + i, "moved", 1, lx + 40 - 12 * (i + 1), ly) for i in range(5)]
    events.append((56, "ended", 1, lx - 20, ly))
    # The column list dragged up by 30.
    cx, cy = V_LIST[1], V_LIST[2]
    events.append((60, "began", 0, cx, cy - 20))
    events += [(61 + i, "moved", 0, cx, cy - 20 + 10 * (i + 1)) for i in range(3)]
    events.append((64, "ended", 0, cx, cy + 10))
    # The slider: down at three quarters, dragged to the far end and beyond.
    sx, sy = SLIDER[1], SLIDER[2]
    events += [(68, "began", 0, sx + 50, sy), (69, "moved", 0, sx + 100, sy), (70, "moved", 0, sx + 150, sy),
               (71, "ended", 0, sx + 150, sy)]
    # The frame slider at its start.
    gx, gy = FRAME_SLIDER[1], FRAME_SLIDER[2]
    events += [(74, "began", 0, gx - 100, gy), (75, "ended", 0, gx - 100, gy)]
    # The drag panel flicked right: it glides to the next snap point.
    px, py = PANEL[1], PANEL[2]
    events.append((78, "began", 0, px - 30, py))
    events += [(79 + i, "moved", 0, px - 30 + 10 * (i + 1), py) for i in range(3)]
    events.append((82, "ended", 0, px, py))
    # A pinch in the zoom area: fingers 40 apart move to 60.
    zx, zy = ZOOM[1], ZOOM[2]
    events += [(90, "began", 0, zx - 20, zy), (91, "began", 1, zx + 20, zy), (92, "moved", 1, zx + 30, zy),
               (93, "moved", 0, zx - 30, zy), (94, "ended", 1, zx + 30, zy), (95, "ended", 0, zx - 30, zy)]
    return events


def main(content, font):
    for folder, name, value in (("levels", "Screen.json", scene()), ("assets", "Screen.json", assets())):
        os.makedirs(os.path.join(content, folder), exist_ok=True)
        with open(os.path.join(content, folder, name), "w", encoding="utf-8") as out:
            json.dump(value, out, indent=1, ensure_ascii=False)
    os.makedirs(os.path.join(content, "font"), exist_ok=True)
    for name in ("kitfont.fnt", "kitfont.png"):
        shutil.copy(os.path.join(font, name), os.path.join(content, "font", name))
    os.makedirs(os.path.join(content, "texts"), exist_ok=True)
    for name, text in TEXTS.items():
        with open(os.path.join(content, "texts", name + ".xml"), "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
