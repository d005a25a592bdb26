#!/usr/bin/env python3
"""The immediate-mode GUI's built-in resources in the game's default resources: the built-in font
"Arial.ttf" (its atlas, material and font shader), the GUI shaders and the built-in skin
"GameSkin/GameSkin.guiskin" with its nine-slice images, and the script of the dialog that asks the
user for a device (MonoScript "UserAuthorizationDialog"). They are the engine's own, made for the
sample content by content/fonts/make_builtin_font.py and content/textures/make_gameskin.py; the
files are reached through the links in gui/ and the entries are taken from the sample's
defaultresources.json with their paths moved there. With them the screen log and any GUI script
draw text on the game's Data.

Run as a script it rewrites game/content/defaultresources.json in place: the GUI's entries are
replaced, everything else is kept; with --check it only reports whether the file is up to date."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from combat_content import content_main, rewrite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "content")
SHADERS = ["Font.shader", "Internal-GUITexture.shader", "Internal-GUITextureClip.shader",
           "Internal-GUITextureClipText.shader", "Internal-GUITextureBlit.shader"]
# The sample's folders of these files and where the game's content reaches them.
MOVED = {"shaders/": "gui/", "textures/": "gui/"}


def is_gui_resource(asset):
    if asset["class"] == "Shader":
        return asset["name"] in SHADERS
    if asset["class"] in ("Texture2D", "Font", "Material"):
        return asset["name"] == "Arial.ttf" or asset["name"].startswith("GameSkin/")
    # The skin's script and the script of the user-authorization dialog, which draws with the skin.
    return asset["class"] in ("MonoScript", "MonoBehaviour") and (asset["name"] in ("GUISkin", "UserAuthorizationDialog") or
                                                                   asset["name"].startswith("GameSkin/"))


def moved(path):
    for sample, game in MOVED.items():
        if path.startswith(sample):
            return game + path[len(sample):]
    raise SystemExit(f"gui_resources.py: the sample's GUI resource file {path} is in no folder gui/ links")


def gui_resources():
    """The GUI's entries of the sample's default resources, their files reached through gui/."""
    with open(os.path.join(SAMPLE, "defaultresources.json")) as stream:
        assets = [asset for asset in json.load(stream)["assets"] if is_gui_resource(asset)]
    for asset in assets:
        if "scriptFile" in asset:
            asset["scriptFile"] = moved(asset["scriptFile"])
        if "image" in asset:
            asset["image"] = dict(asset["image"], file=moved(asset["image"]["file"]))
    for asset in assets:
        for path in [asset.get("scriptFile"), asset.get("image", {}).get("file")]:
            if path is not None and not os.path.exists(os.path.join(HERE, path)):
                raise SystemExit(f"gui_resources.py: {path} does not reach the sample's file")
    return assets


def default_resources(resources):
    """defaultresources.json with the GUI's entries, as one block at the end."""
    made = gui_resources()
    owned = {(asset["class"], asset["name"]) for asset in made}
    kept = [asset for asset in resources.setdefault("assets", []) if (asset["class"], asset["name"]) not in owned]
    resources["assets"] = kept + made
    return resources


def write_gui_resources(folder):
    rewrite(os.path.join(folder, "defaultresources.json"), default_resources)


if __name__ == "__main__":
    content_main("gui_resources.py", write_gui_resources, ("defaultresources.json",))
