#!/usr/bin/python3
# The built-in GUI skin "GameSkin/GameSkin.guiskin": draws its nine-slice background images with
# ImageMagick (16 x 16, a 4-texel frame around a plain fill) into GameSkin/ here, and writes the
# images' and the skin's asset rows into ../defaultresources.json, replacing the rows an earlier run
# wrote. The skin is a script object of ZentroEngine.dll's GUISkin: the built-in font, twenty styles,
# the toolbar's three custom styles and the text-editing settings. Run from this folder after
# changing a recipe.
import json
import os
import subprocess

BUILTIN = {"file": "zentro default resources"}

# (image name, local identifier, fill, frame)
IMAGES = [
    ("box.png", 11001, "#203c78", "#8098d0"),
    ("button active.png", 11002, "#2a6e2a", "#90e090"),
    ("button hover.png", 11003, "#606060", "#d0d0d0"),
    ("button on hover.png", 11004, "#8a6a30", "#f0d090"),
    ("button on.png", 11005, "#7a5a20", "#e0c080"),
    ("button.png", 11006, "#505050", "#b0b0b0"),
    ("horizontal scrollbar thumb.png", 11007, "#707070", "#c0c0c0"),
    ("horizontal scrollbar.png", 11008, "#303030", "#606060"),
    ("horizontalslider.png", 11009, "#303030", "#505050"),
    ("slider thumb active.png", 11010, "#2a6e2a", "#90e090"),
    ("slider thumb.png", 11011, "#808080", "#e0e0e0"),
    ("slidert humb hover.png", 11012, "#909090", "#f0f0f0"),
    ("toggle active.png", 11013, "#2a6e2a", "#90e090"),
    ("toggle hover.png", 11014, "#505050", "#c0c0c0"),
    ("toggle on hover.png", 11015, "#b04030", "#f0b0a0"),
    ("toggle on.png", 11016, "#a03020", "#f0a090"),
    ("toggle on active.png", 11017, "#c05040", "#ffc0b0"),
    ("toggle.png", 11018, "#404040", "#a0a0a0"),
    ("vertical scrollbar thumb.png", 11019, "#707070", "#c0c0c0"),
    ("vertical scrollbar.png", 11020, "#303030", "#606060"),
    ("verticalslider.png", 11021, "#303030", "#505050"),
    ("window on.png", 11022, "#303848", "#8090b0"),
    ("window.png", 11023, "#282828", "#707070"),
    ("textfield.png", 11024, "#181818", "#707070"),
    ("textfield on.png", 11025, "#182030", "#8098d0"),
    ("textfield hover.png", 11026, "#202020", "#909090"),
]


def ref(name):
    return dict(BUILTIN, name=name)


def state(background=None, color=(0.9, 0.9, 0.9, 1)):
    s = {"textColor": {"r": color[0], "g": color[1], "b": color[2], "a": color[3]}}
    if background:
        s["background"] = ref("GameSkin/" + background)
    return s


def offset(l, r, t, b):
    return {"left": l, "right": r, "top": t, "bottom": b}


def style(name, padding=(0, 0, 0, 0), margin=(0, 0, 0, 0), border=(0, 0, 0, 0), alignment=0, word_wrap=False,
          clipping=1, fixed=(0, 0), stretch=(True, False), **states):
    s = {"m_Name": name, "m_Padding": offset(*padding), "m_Margin": offset(*margin), "m_Border": offset(*border),
         "m_Alignment": alignment, "m_WordWrap": word_wrap, "m_Clipping": clipping, "m_FixedWidth": fixed[0],
         "m_FixedHeight": fixed[1], "m_StretchWidth": stretch[0], "m_StretchHeight": stretch[1],
         "m_Normal": state()}
    s.update(states)
    return s


FRAME = (4, 4, 4, 4)
MARGIN = (4, 4, 4, 4)


def button(name, margin):
    return style(name, (6, 6, 3, 3), margin, FRAME, 4, m_Normal=state("button.png"),
                 m_Hover=state("button hover.png", (1, 1, 1, 1)), m_Active=state("button active.png"),
                 m_OnNormal=state("button on.png"), m_OnHover=state("button on hover.png", (1, 1, 1, 1)),
                 m_OnActive=state("button active.png"))


def skin_fields():
    scroll_button = style("", fixed=(0, 0), stretch=(False, False))
    return {
        "m_Font": ref("Arial.ttf"),
        "m_box": style("box", (4, 4, 4, 4), MARGIN, FRAME, 1, m_Normal=state("box.png")),
        "m_button": button("button", MARGIN),
        "m_toggle": style("toggle", (20, 4, 3, 3), MARGIN, FRAME, 3, m_Normal=state("toggle.png"),
                          m_Hover=state("toggle hover.png", (1, 1, 1, 1)), m_Active=state("toggle active.png"),
                          m_OnNormal=state("toggle on.png"), m_OnHover=state("toggle on hover.png", (1, 1, 1, 1)),
                          m_OnActive=state("toggle on active.png")),
        "m_label": style("label", (3, 3, 3, 3), MARGIN),
        "m_textField": style("textfield", (3, 3, 3, 3), MARGIN, FRAME, 0, m_Normal=state("textfield.png"),
                             m_Hover=state("textfield hover.png"), m_Focused=state("textfield on.png"),
                             m_OnNormal=state("textfield on.png")),
        "m_textArea": style("textarea", (3, 3, 3, 3), MARGIN, FRAME, 0, True, m_Normal=state("textfield.png"),
                            m_Hover=state("textfield hover.png"), m_Focused=state("textfield on.png"),
                            m_OnNormal=state("textfield on.png")),
        "m_window": style("window", (8, 8, 20, 8), (0, 0, 0, 0), (8, 8, 18, 8), 1, m_Normal=state("window.png"),
                          m_OnNormal=state("window on.png")),
        "m_horizontalSlider": style("horizontalslider", (-1, -1, 0, 0), MARGIN, (3, 3, 0, 0), fixed=(0, 12),
                                    m_Normal=state("horizontalslider.png")),
        "m_horizontalSliderThumb": style("horizontalsliderthumb", (7, 7, 0, 0), (0, 0, 0, 0), FRAME,
                                         fixed=(12, 12), stretch=(False, False), m_Normal=state("slider thumb.png"),
                                         m_Hover=state("slidert humb hover.png"),
                                         m_Active=state("slider thumb active.png")),
        "m_verticalSlider": style("verticalslider", (0, 0, -1, -1), MARGIN, (0, 0, 3, 3), fixed=(12, 0),
                                  stretch=(False, True), m_Normal=state("verticalslider.png")),
        "m_verticalSliderThumb": style("verticalsliderthumb", (0, 0, 7, 7), (0, 0, 0, 0), FRAME, fixed=(12, 12),
                                       stretch=(False, False), m_Normal=state("slider thumb.png"),
                                       m_Hover=state("slidert humb hover.png"),
                                       m_Active=state("slider thumb active.png")),
        "m_horizontalScrollbar": style("horizontalscrollbar", (0, 0, 0, 0), (4, 4, 1, 4), FRAME, fixed=(0, 15),
                                       m_Normal=state("horizontal scrollbar.png")),
        "m_horizontalScrollbarThumb": style("horizontalscrollbarthumb", (6, 6, 6, 4), (0, 0, 0, 0), FRAME,
                                            fixed=(0, 13), m_Normal=state("horizontal scrollbar thumb.png")),
        "m_horizontalScrollbarLeftButton": dict(scroll_button, m_Name="horizontalscrollbarleftbutton"),
        "m_horizontalScrollbarRightButton": dict(scroll_button, m_Name="horizontalscrollbarrightbutton"),
        "m_verticalScrollbar": style("verticalscrollbar", (0, 0, 0, 0), (1, 4, 4, 4), FRAME, fixed=(15, 0),
                                     stretch=(False, True), m_Normal=state("vertical scrollbar.png")),
        "m_verticalScrollbarThumb": style("verticalscrollbarthumb", (6, 4, 6, 6), (0, 0, 0, 0), FRAME,
                                          fixed=(13, 0), stretch=(False, True),
                                          m_Normal=state("vertical scrollbar thumb.png")),
        "m_verticalScrollbarUpButton": dict(scroll_button, m_Name="verticalscrollbarupbutton"),
        "m_verticalScrollbarDownButton": dict(scroll_button, m_Name="verticalscrollbardownbutton"),
        "m_ScrollView": style("scrollview"),
        # The toolbar's first, middle and last buttons: the button's name with the suffixes
        # "left", "mid" and "right", joined without a gap between them.
        "m_CustomStyles": [button("buttonleft", (4, 0, 4, 4)), button("buttonmid", (0, 0, 4, 4)),
                           button("buttonright", (0, 4, 4, 4))],
        "m_Settings": {"m_DoubleClickSelectsWord": True, "m_TripleClickSelectsLine": True,
                       "m_CursorColor": {"r": 1, "g": 1, "b": 1, "a": 1}, "m_CursorFlashSpeed": -1,
                       "m_SelectionColor": {"r": 0.5, "g": 0.5, "b": 1, "a": 1}},
    }


def rows():
    out = []
    for name, identifier, fill, frame in IMAGES:
        out.append({"class": "Texture2D", "name": "GameSkin/" + name, "localIdentifier": identifier,
                    "image": {"file": "textures/GameSkin/" + name, "format": "RGBA32", "mipmaps": False},
                    "fields": {"m_TextureSettings": {"m_WrapMode": 1}}})
    out.append({"class": "MonoScript", "name": "GUISkin", "localIdentifier": 12001,
                "fields": {"m_ClassName": "GUISkin", "m_Namespace": "ZentroEngine", "m_AssemblyName": "ZentroEngine.dll"}})
    out.append({"class": "MonoBehaviour", "name": "GameSkin/GameSkin.guiskin", "localIdentifier": 11000,
                "script": ref("GUISkin"), "fields": skin_fields()})
    return out


def ours(line):
    return '"name": "GameSkin/' in line or ('"class": "MonoScript"' in line and '"name": "GUISkin"' in line)


def main():
    os.makedirs("GameSkin", exist_ok=True)
    for name, _, fill, frame in IMAGES:
        subprocess.run(["convert", "-size", "16x16", f"xc:{frame}", "-fill", fill, "-draw", "rectangle 4,4 11,11",
                        "-strip", "PNG32:" + os.path.join("GameSkin", name)], check=True)
    # One asset a line, as the file is kept: the old rows go, the new ones close the list.
    path = os.path.join("..", "defaultresources.json")
    with open(path) as f:
        lines = [line for line in f.read().splitlines() if not ours(line)]
    end = len(lines) - 1
    while lines[end].strip() != "]":
        end -= 1
    body = [line.rstrip().rstrip(",") for line in lines[2:end]]
    body += ["    " + json.dumps(row) for row in rows()]
    with open(path, "w") as f:
        f.write("\n".join(lines[:2] + [line + "," for line in body[:-1]] + [body[-1]] + lines[end:]) + "\n")
    with open(path) as f:
        json.load(f)


if __name__ == "__main__":
    main()
