#!/usr/bin/env python3
"""Lays out a content folder for the data builder on the game's built-in resources: a copy of the
level folder with game/content/defaultresources.json and the files its entries name. With
--without-gui the GUI's built-in resources (game/content/gui_resources.py) are left out, as a Data
that lacks them.
    make_game_resources_level.py <level folder> <game content folder> <output content folder> [--without-gui]"""
import json
import os
import shutil
import sys


def main():
    arguments = [a for a in sys.argv[1:] if a != "--without-gui"]
    without_gui = len(arguments) != len(sys.argv) - 1
    source, game, out = arguments
    sys.path.insert(0, game)
    from gui_resources import is_gui_resource
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(source, out)
    with open(os.path.join(game, "defaultresources.json")) as f:
        assets = json.load(f)["assets"]
    if without_gui:
        assets = [a for a in assets if not is_gui_resource(a)]
    for asset in assets:
        for path in [asset.get("scriptFile"), asset.get("image", {}).get("file")]:
            if path is not None:
                os.makedirs(os.path.dirname(os.path.join(out, path)), exist_ok=True)
                shutil.copy(os.path.join(game, path), os.path.join(out, path))
    with open(os.path.join(out, "defaultresources.json"), "w") as f:
        json.dump({"assets": assets}, f, indent=1)


if __name__ == "__main__":
    main()
