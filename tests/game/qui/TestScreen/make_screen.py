#!/usr/bin/env python3
"""Writes the QUI test screen's scene and shared assets into a content folder (screen_layout.py
holds the layout): levels/Screen.json, and assets/Screen.json with the atlas pages, their
materials, the atlas description and the script assets.
  make_screen.py <content folder>
"""
import json
import os
import sys

import screen_layout

KIT_SCRIPTS = ["QUIScreenRoot", "QUICamera", "QUITextureManager", "QUIControlRoot", "QUISprite", "QUIQuad",
               "QUIDisc", "QUIRadialSprite", "QUIButton", "QUIToggleButton", "QUIRadioButton", "QUIRadioGroup",
               "QUIJoystick", "QUIKnob", "QUIDragArea", "QUIRotateArea", "QUIInputHandler", "QUIEventRelay"]


def monoscript(name, assembly):
    return {"class": "MonoScript", "name": name,
            "fields": {"m_ClassName": name, "m_Namespace": "", "m_AssemblyName": assembly}}


def page(texture):
    # Point sampling keeps each frame's pixels its own at the edges.
    return [
        {"class": "Texture2D", "name": texture + " Page",
         "image": {"file": "atlas/" + texture + ".png", "format": "RGBA32", "mipmaps": False},
         "fields": {"m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
        {"class": "Material", "name": texture.replace("quitest", "QUITest") + " Material",
         "fields": {"m_Shader": {"file": "zentro default resources", "name": "QUI-Sprite.shader"},
                    "m_SavedProperties": {"m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {
                        "m_Texture": {"file": screen_layout.ASSETS_FILE, "name": texture + " Page"},
                        "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}},
    ]


def assets():
    made = [{"class": "TextAsset", "name": "QUITestAtlas", "scriptFile": "atlas/atlas.xml"}]
    made += page("quitest") + page("quitest@2x")
    made += [monoscript(name, "GameScripts.dll") for name in KIT_SCRIPTS]
    made.append(monoscript("ScreenTrace", "QUITestScreen.dll"))
    return {"assets": made}


def main(content):
    for folder, name, value in (("levels", "Screen.json", screen_layout.scene()), ("assets", "Screen.json", assets())):
        os.makedirs(os.path.join(content, folder), exist_ok=True)
        with open(os.path.join(content, folder, name), "w", encoding="utf-8") as out:
            json.dump(value, out, indent=1)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
