#!/usr/bin/env python3
"""Runs zentro-player headless on the game's Data folder (game/content): the start-up behaviour
loads the tables, starts advertising and analytics (the journal) and loads the next level. Then
again with damaged saved copies in Documents, which are named in the log and ignored, and under a
German locale, which reads the same.
    game_data_player.py <zentro-player> <bundle folder holding Data> <work folder>"""
import os
import shutil
import subprocess
import sys

player, bundle, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(name, environment=None, documents=None):
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, "Documents"))
    for file, text in (documents or {}).items():
        with open(os.path.join(home, "Documents", file), "w") as out:
            out.write(text)
    env = dict(os.environ, **(environment or {}))
    result = subprocess.run([player, "--headless", "--data", bundle, "--home", home, "--frames", "20"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300, env=env)
    log = result.stdout.decode("utf-8", "replace")
    with open(os.path.join(work, name + ".log"), "w") as out:
        out.write(log)
    journal_path = os.path.join(home, "journal.txt")
    journal = open(journal_path).read().splitlines() if os.path.exists(journal_path) else []
    check(result.returncode == 0, f"{name}: exit code {result.returncode}")
    for bad in ("Exception", "couldn't be loaded", "Failed to load component"):
        check(bad not in log, f"{name}: the log reports '{bad}'")
    check("Game data loaded: 16 guns, 5 equipment, 3 skills, 4 characters" in log, f"{name}: the tables did not load")
    check("Game start-up: loading the level Title" in log, f"{name}: the next level was not asked for")
    check("Unloading 3 Unused Serialized files" in log, f"{name}: the first level was not left")
    check("Advertising view added (key of 18 bytes)" in journal, f"{name}: no advertising start in {journal}")
    check("Analytics session started (key of 24 bytes)" in journal, f"{name}: no analytics start in {journal}")
    check(journal.index("Advertising view added (key of 18 bytes)") < journal.index("Analytics session started (key of 24 bytes)")
          if "Advertising view added (key of 18 bytes)" in journal and "Analytics session started (key of 24 bytes)" in journal else True,
          f"{name}: advertising starts before analytics")
    check(not any("emberline-" in line for line in journal), f"{name}: a key was written out")
    return log


run("plain")
damaged = run("damaged", documents={"guns.sav": "%%% not Base64", "settings.sav": "", "players.sav": "AAAAAAAAAAAAAAAA"})
check("the saved copy 'guns.sav' is ignored" in damaged, "damaged: the gun copy is not named")
check("the saved copy 'players.sav' is ignored" in damaged, "damaged: the player copy is not named")
run("german", environment={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
