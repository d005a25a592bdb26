#!/usr/bin/env python3
"""Lays out the GUI test level's content folder for the data builder: a copy of GUILevel/ with the
built-in resources the immediate-mode GUI draws with, taken from the sample content (the built-in
font and its shader, the GUI shaders, the built-in skin "GameSkin/GameSkin.guiskin" and its
nine-slice images), and the level's picture, drawn by ImageMagick.
    make_gui_level.py <GUILevel folder> <sample content folder> <output content folder>"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "game", "content"))
from gui_resources import SHADERS, is_gui_resource  # noqa: E402


def picture(path):
    # Four quadrants: red, white, white, red.
    subprocess.run(["convert", "-size", "32x32", "xc:white", "-fill", "#e02020", "-draw", "rectangle 0,0 15,15",
                    "-draw", "rectangle 16,16 31,31", "-define", "png:color-type=6", path], check=True)


def main():
    source, sample, out = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(source, out)
    os.makedirs(os.path.join(out, "shaders"), exist_ok=True)
    for shader in SHADERS:
        shutil.copy(os.path.join(sample, "shaders", shader), os.path.join(out, "shaders", shader))
    shutil.copytree(os.path.join(sample, "textures", "GameSkin"), os.path.join(out, "textures", "GameSkin"))
    shutil.copy(os.path.join(sample, "textures", "Arial.png"), os.path.join(out, "textures", "Arial.png"))
    with open(os.path.join(sample, "defaultresources.json")) as f:
        assets = [a for a in json.load(f)["assets"] if is_gui_resource(a)]
    with open(os.path.join(out, "defaultresources.json"), "w") as f:
        json.dump({"assets": assets}, f, indent=1)
    picture(os.path.join(out, "textures", "picture.png"))


if __name__ == "__main__":
    main()
