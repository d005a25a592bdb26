#!/usr/bin/env python3
"""Lays out the GUI test level's content folder for the data builder: a copy of GUILevel/ with the
built-in resources the immediate-mode GUI draws with (the built-in font and its shader from the
sample content, the GUI texture shader), the built-in skin "GameSkin/GameSkin.guiskin" as a script
object of ZentroEngine.dll's GUISkin, its nine-slice background images and the level's picture, all
drawn by ImageMagick.
    make_gui_level.py <GUILevel folder> <sample content folder> <output content folder>"""
import json
import os
import shutil
import subprocess
import sys

BUILTIN = {"file": "zentro default resources"}

# Nine-slice backgrounds, 16 x 16 with a 4-texel frame: (name, fill, frame).
SKIN_IMAGES = [
    ("GameSkin/box.png", "#203c78", "#8098d0"),
    ("GameSkin/button.png", "#505050", "#b0b0b0"),
    ("GameSkin/button hover.png", "#606060", "#d0d0d0"),
    ("GameSkin/button active.png", "#2a6e2a", "#90e090"),
    ("GameSkin/toggle.png", "#404040", "#a0a0a0"),
    ("GameSkin/toggle on.png", "#a03020", "#f0a090"),
]


def nine_slice(path, fill, frame):
    subprocess.run(["convert", "-size", "16x16", f"xc:{frame}", "-fill", fill, "-draw", "rectangle 4,4 11,11",
                    "-define", "png:color-type=6", path], check=True)


def picture(path):
    # Four quadrants: red, white, white, red.
    subprocess.run(["convert", "-size", "32x32", "xc:white", "-fill", "#e02020", "-draw", "rectangle 0,0 15,15",
                    "-draw", "rectangle 16,16 31,31", "-define", "png:color-type=6", path], check=True)


def ref(name):
    return dict(BUILTIN, name=name)


def state(background=None, color=(0.9, 0.9, 0.9, 1)):
    s = {"textColor": {"r": color[0], "g": color[1], "b": color[2], "a": color[3]}}
    if background:
        s["background"] = ref(background)
    return s


def offset(l, r, t, b):
    return {"left": l, "right": r, "top": t, "bottom": b}


def style(name, padding, margin, border=(0, 0, 0, 0), alignment=0, word_wrap=False, **states):
    s = {"m_Name": name, "m_Padding": offset(*padding), "m_Margin": offset(*margin), "m_Border": offset(*border),
         "m_Alignment": alignment, "m_WordWrap": word_wrap, "m_Normal": state()}
    for key, value in states.items():
        s[key] = value
    return s


def skin_fields():
    return {
        "m_Font": ref("Arial.ttf"),
        "m_box": style("box", (4, 4, 4, 4), (4, 4, 4, 4), (4, 4, 4, 4), 1,
                       m_Normal=state("GameSkin/box.png")),
        "m_button": style("button", (6, 6, 3, 3), (4, 4, 4, 4), (4, 4, 4, 4), 4,
                          m_Normal=state("GameSkin/button.png"), m_Hover=state("GameSkin/button hover.png"),
                          m_Active=state("GameSkin/button active.png")),
        "m_toggle": style("toggle", (20, 4, 3, 3), (4, 4, 4, 4), (4, 4, 4, 4), 3,
                          m_Normal=state("GameSkin/toggle.png"), m_OnNormal=state("GameSkin/toggle on.png")),
        "m_label": style("label", (3, 3, 3, 3), (4, 4, 4, 4)),
    }


def main():
    source, sample, out = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(source, out)
    os.makedirs(os.path.join(out, "shaders"), exist_ok=True)
    os.makedirs(os.path.join(out, "textures", "GameSkin"), exist_ok=True)
    for shader in ("Font.shader", "Internal-GUITexture.shader"):
        shutil.copy(os.path.join(sample, "shaders", shader), os.path.join(out, "shaders", shader))
    shutil.copy(os.path.join(sample, "textures", "Arial.png"), os.path.join(out, "textures", "Arial.png"))
    with open(os.path.join(sample, "defaultresources.json")) as f:
        sample_assets = json.load(f)["assets"]
    wanted = {("Shader", "Font.shader"), ("Shader", "Internal-GUITexture.shader"), ("Texture2D", "Arial.ttf"),
              ("Font", "Arial.ttf"), ("Material", "Arial.ttf")}
    assets = [a for a in sample_assets if (a["class"], a["name"]) in wanted]
    for name, fill, frame in SKIN_IMAGES:
        nine_slice(os.path.join(out, "textures", name), fill, frame)
        assets.append({"class": "Texture2D", "name": name,
                       "image": {"file": "textures/" + name, "format": "RGBA32", "mipmaps": False}})
    assets.append({"class": "MonoScript", "name": "GUISkin",
                   "fields": {"m_ClassName": "GUISkin", "m_Namespace": "ZentroEngine",
                              "m_AssemblyName": "ZentroEngine.dll"}})
    assets.append({"class": "MonoBehaviour", "name": "GameSkin/GameSkin.guiskin", "script": ref("GUISkin"),
                   "fields": skin_fields()})
    with open(os.path.join(out, "defaultresources.json"), "w") as f:
        json.dump({"assets": assets}, f, indent=1)
    picture(os.path.join(out, "textures", "picture.png"))


if __name__ == "__main__":
    main()
