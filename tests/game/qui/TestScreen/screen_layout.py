"""The QUI test screen's layout in one place: the scene it writes (levels/Screen.json), the scripted
touches that drive it, and where its sprites are drawn, for the pixel checks. Positions are world
units of the interface camera: the origin at the screen's centre, y up; one unit is one pixel on a
480 x 320 screen and two on a 1024 x 768 one (its 960 x 640 viewport centred)."""

SCENE_FILE = "mainData"
ASSETS_FILE = "sharedassets0.assets"
HANDLER = "Handler"

# name, frame, x, y, extra QUISprite fields. Sizes come from the frames (standard pixels; the
# sprites use the high-resolution set at half its size unless they say otherwise).
SPRITES = [
    ("Red Sprite", "red", -180, 110, {}),
    ("Pattern Sprite", "pattern", -110, 110, {}),
    ("Flipped Pattern", "pattern", -60, 110, {"flipX": True}),
    ("Standard Sprite", "green", -10, 110, {"useHighResFrames": False}),
    ("Clipped Sprite", "blue", 60, 110, {"clipObject": "Clip Quad"}),
    ("Masked Sprite", "blue", 140, 110, {"maskObject": "Mask Quad"}),
]
# name, x, y, width, height
QUADS = [("Clip Quad", 48, 110, 24, 48), ("Mask Quad", 140, 110, 16, 16)]
DISC = ("Disc", "yellow", -180, 30, 24)
RADIAL = ("Radial", "cyan", -110, 30, 0, 90)
BUTTON = ("Button", -20, 30, 64, 32)
TOGGLE = ("Toggle", 60, 30, 32, 32)
RADIOS = ("Radios", 160, 30, [("Radio A", -36), ("Radio B", 0), ("Radio C", 36)], 24)
JOYSTICK = ("Joystick", -160, -90, 64, 24)
KNOB = ("Knob", -60, -90, 48)
DRAG = ("Drag Area", 60, -90, 100, 80, 10)
ROTATE = ("Rotate Area", 180, -90, 80, 80, 0.2)


def ref(name, component=None):
    reference = {"file": SCENE_FILE, "name": name}
    if component:
        reference["component"] = component
    return reference


def script(name, fields=None):
    component = {"script": {"file": ASSETS_FILE, "name": name}}
    if fields:
        component["fields"] = fields
    return component


def sprite(name, frame, x, y, fields=None, active=True, z=0):
    own = {"frameName": frame}
    for key, value in (fields or {}).items():
        own[key] = ref(value) if key in ("clipObject", "maskObject") else value
    made = {"name": name, "position": [x, y, z],
            "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"}, script("QUISprite", own)]}
    if not active:
        made["active"] = False
    return made


def binding():
    return {"eventReceiver": ref(HANDLER), "receiverComponent": "ScreenTrace", "receiverMethod": "OnControl",
            "sendEvents": True}


def button(kind, name, x, y, width, height, up, down, pressed=False, extra=None):
    fields = dict(binding(), size=[width, height], normalVisual=ref(name + " Up"), pressedVisual=ref(name + " Down"))
    if pressed:
        fields["pressed"] = True
    fields.update(extra or {})
    return {"name": name, "position": [x, y, 0], "components": [script(kind, fields)],
            "children": [sprite(name + " Up", up, 0, 0, active=not pressed),
                         sprite(name + " Down", down, 0, 0, active=pressed)]}


def controls():
    # The quads come first: a sprite reads its clip and mask quads' world rectangles, which each quad
    # works out in its own Start, and behaviours start in the order the level holds them.
    made = [{"name": name, "position": [x, y, 0], "components": [script("QUIQuad", {"size": [w, h]})]}
            for name, x, y, w, h in QUADS]
    made += [sprite(name, frame, x, y, fields) for name, frame, x, y, fields in SPRITES]
    name, frame, x, y, radius = DISC
    made.append({"name": name, "position": [x, y, 0],
                 "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"},
                                script("QUIDisc", {"frameName": frame, "radius": radius, "segments": 24})]})
    name, frame, x, y, start, cut = RADIAL
    made.append({"name": name, "position": [x, y, 0],
                 "components": [{"class": "MeshFilter"}, {"class": "MeshRenderer"},
                                script("QUIRadialSprite", {"frameName": frame, "startAngle": start, "cutAngle": cut})]})
    name, x, y, w, h = BUTTON
    made.append(button("QUIButton", name, x, y, w, h, "button_up", "button_down"))
    name, x, y, w, h = TOGGLE
    made.append(button("QUIToggleButton", name, x, y, w, h, "toggle_off", "toggle_on"))
    name, x, y, items, size = RADIOS
    made.append({"name": name, "position": [x, y, 0], "components": [script("QUIRadioGroup")],
                 "children": [button("QUIRadioButton", item, dx, 0, size, size, "radio_off", "radio_on",
                                     pressed=(index == 0))
                              for index, (item, dx) in enumerate(items)]})
    name, x, y, size, outer = JOYSTICK
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIJoystick", dict(binding(), size=[size, size], innerRadius=0,
                                                          outerRadius=outer, knob=ref("Stick Knob")))],
                 "children": [sprite("Stick Base", "stick_base", 0, 0), sprite("Stick Knob", "stick_knob", 0, 0, z=-1)]})
    name, x, y, size = KNOB
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIKnob", dict(binding(), size=[size, size]))],
                 "children": [sprite("Knob Sprite", "knob", 0, 0)]})
    name, x, y, w, h, threshold = DRAG
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIDragArea", dict(binding(), size=[w, h], thresholdX=threshold,
                                                          thresholdY=threshold))]})
    name, x, y, w, h, threshold = ROTATE
    made.append({"name": name, "position": [x, y, 0],
                 "components": [script("QUIRotateArea", dict(binding(), size=[w, h], angleThreshold=threshold))]})
    return made


def scene():
    root = {
        "name": "Screen Root",
        "components": [script("QUIScreenRoot", {"description": {"file": ASSETS_FILE, "name": "QUITestAtlas"},
                                                "layer": 8})],
        "children": [
            {"name": "QUICamera", "components": [{"class": "Camera"}, script("QUICamera")]},
            {"name": "QUITextures", "components": [script("QUITextureManager", {"resourceFolder": "qui"})]},
            {"name": "QUIControls", "components": [script("QUIControlRoot")], "children": controls()},
        ],
    }
    radios = [ref(item, "MonoBehaviour") for item, _ in RADIOS[3]]
    return {"gameObjects": [
        {"name": "Backdrop", "components": [{"class": "Camera", "fields": {
            "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.1, 0.12, 1.0], "m_Depth": -1,
            "m_CullingMask": {"m_Bits": 0}}}]},
        root,
        {"name": HANDLER, "components": [script("ScreenTrace", {
            "toggle": ref(TOGGLE[0], "MonoBehaviour"), "radios": radios, "knob": ref(KNOB[0], "MonoBehaviour"),
            "joystick": ref(JOYSTICK[0], "MonoBehaviour")})]},
        {"name": "Input Handler", "components": [script("QUIInputHandler", {
            "handles": [{"receiver": ref("Screen Root", "MonoBehaviour"), "priority": 1, "passThrough": False}]})]},
        {"name": "Event Relay", "components": [script("QUIEventRelay", {"roots": [ref("Screen Root", "MonoBehaviour")]})]},
    ]}
