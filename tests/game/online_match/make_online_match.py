#!/usr/bin/python3
"""Writes the online match's end-to-end content folder: the game's content (game/content), its
match levels as they are, with the first level's start-up behaviour replaced by the test's starter
(scripts/OnlineStarter.cs), which connects to the loopback test server in place of the lobby and
loads the first match level.

    make_online_match.py <repository> <content folder to write>
"""

import os
import shutil
import sys

REPOSITORY = sys.argv[1]
OUT = sys.argv[2]
GAME = os.path.join(REPOSITORY, "game", "content")
sys.path.insert(0, GAME)
import combat_content as combat  # noqa: E402
import match_levels  # noqa: E402

read = match_levels.read
write = match_levels.write


def main():
    if os.path.exists(OUT):
        shutil.rmtree(OUT)
    shutil.copytree(GAME, OUT, ignore=shutil.ignore_patterns("*.py", "__pycache__"))
    managers = read(os.path.join(OUT, "managers.json"))
    managers["MonoManager"]["m_AssemblyNames"].append("OnlineMatchE2E.dll")
    managers["PlayerSettings"]["productName"] = "Emberline Online Match"
    write(os.path.join(OUT, "managers.json"), managers)
    start = read(os.path.join(OUT, "assets", "Start.json"))
    start["assets"].append(combat.mono_script("OnlineStarter", "OnlineMatchE2E.dll"))
    start["assets"] += [combat.mono_script(name) for name in ("NetClientHost", "TeamAnchorA", "TeamAnchorB")]
    write(os.path.join(OUT, "assets", "Start.json"), start)

    first = read(os.path.join(OUT, "levels", "Start.json"))
    # As the lobby level would: the network host on team 0 and the two team anchors, kept across
    # the level load.
    first["gameObjects"] = [entry for entry in first["gameObjects"] if entry["name"] != "Game"] + [
        {"name": "Game", "components": [combat.script("OnlineStarter")]},
        {"name": "NetClientHost", "components": [combat.script("NetClientHost", {"teamValue": 0})]},
        {"name": "TeamAnchorA", "components": [combat.script("TeamAnchorA")]},
        {"name": "TeamAnchorB", "components": [combat.script("TeamAnchorB")]}]
    write(os.path.join(OUT, "levels", "Start.json"), first)


main()
