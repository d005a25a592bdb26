#!/usr/bin/python3
"""Plays the online match end to end: the headless player on the end-to-end Data (the game's
content with the test's starter in place of the lobby) connects to the loopback test server
(tests/plugins/net/qnet_test_server.py), which puts it in a room with a second user; the first
match level's controller takes the client over, announces the local player and sends its
positions, while the server plays the other user: its profile, states along a path, a hit and its
leaving. Checks the player's log (the remote soldier spawned, the hit taken, the remote soldier
removed near the end of its path), what the server received (the profile and action code, the
local player's state messages five times a second) and that the screenshot shows the remote
soldier beside the local one.

    PlayerOnlineMatch.py <zentro-player> <bundle folder holding Data> <work folder> <test server> <cipher key>
"""

import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "online"))
from soldier_pixels import soldiers  # noqa: E402

PLAYER, BUNDLE, WORK, SERVER, KEY = sys.argv[1:6]
MY_ID, OTHER_ID = 7, 9
MODEL = "Soldier_Marshal_Soldier"
# The other user's path: from beside team anchor A of the first mode scene.
PATH = [(7.0 + 0.25 * i, 0.0, 25.0) for i in range(12)]


def state(user, x, y, z, time):
    pose = [["posX", ["float", x]], ["posY", ["float", y]], ["posZ", ["float", z]], ["angY", ["float", 180.0]],
            ["time", ["long", time]], ["roundTrip", ["long", 40]]]
    return {"service": 25, "user": user, "object": ["object", [
        ["msgType", ["int", 6]], ["stateCode", ["int", 2]], ["posState", ["object", [["pose", ["object", pose]]]]]]]}


def profile(user):
    return {"service": 20, "user": user, "type": 0, "object": ["object", [
        ["K1", ["text", MODEL]], ["K4", ["int", 300]], ["K5", ["int", 300]], ["K6", ["float", 40.0]], ["K8", ["int", 12]],
        ["K10", ["int", 30]], ["K12", ["float", 0.1]], ["K2", ["int", 25]], ["K49", ["bool", False]],
        ["K14", ["float", 5.5]], ["K15", ["float", 120.0]], ["displayName", ["text", "rival"]]]]}


def case():
    # Login, the profile and the action code; then seventeen of the local player's state messages,
    # about three and a half seconds; then the other user leaves.
    path = [state(OTHER_ID, x, y, z, 100 + 50 * i) for i, (x, y, z) in enumerate(PATH)]
    hit = {"service": 25, "user": OTHER_ID, "object": ["object", [
        ["msgType", ["int", 7]], ["damage", ["int", 30]], ["attacker", ["int", OTHER_ID]], ["flag", ["bool", False]],
        ["time", ["double", 500.0]]]]}
    # The server's clock starts at 0 with the server, as the player's own does: the room, opened at
    # 1000 ms, has its whole match left on the match's clock, which follows the server's.
    return {"key": KEY, "time_limit": 60, "clock": 0, "login": {"result": 0, "id": MY_ID, "name": "me"}, "script": [
        {"after": "login"},
        {"send": [{"service": 9, "result": 0, "room": {"id": 5, "owner": OTHER_ID, "name": "Arena", "description": "1000"}},
                  {"service": 10, "user": OTHER_ID, "name": "rival", "position": 2}, profile(OTHER_ID)]},
        {"after_packets": 3},
        {"send": path[:4], "write": "each"},
        {"send": [hit] + path[4:], "write": "each"},
        {"after_packets": 20},
        {"send": [{"service": 12, "user": OTHER_ID}]},
    ]}


def packets(lines):
    found = []
    for line in lines:
        parts = line.split(" ")
        if parts[0] == "packet" and len(parts) == 8:
            found.append((int(parts[1]), int(parts[2]), parts[7]))
    return found


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    home = os.path.join(WORK, "home")
    shots = os.path.join(WORK, "screenshots")
    os.makedirs(home)
    case_file = os.path.join(WORK, "case.json")
    with open(case_file, "w") as stream:
        json.dump(case(), stream)
    server = subprocess.Popen(["/usr/bin/python3", SERVER, case_file], stdout=subprocess.PIPE, text=True)
    first = server.stdout.readline().strip()
    if not first.startswith("port "):
        print("FAIL: the test server's first line is %r" % first)
        server.kill()
        return 1
    environment = dict(os.environ, ZENTRO_ONLINE_MATCH="127.0.0.1:" + first[5:])
    with open(os.path.join(WORK, "player.log"), "w") as log:
        result = subprocess.run([PLAYER, "--data", BUNDLE, "--home", home, "--headless", "--frames", "600",
                                 "--screenshot-every", "100", "--out", shots],
                                stdout=log, stderr=subprocess.STDOUT, env=environment, timeout=240)
    try:
        rest, _ = server.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        rest, _ = server.communicate()
    with open(os.path.join(WORK, "player.log")) as stream:
        text = stream.read()
    received = packets(rest.splitlines())
    failures = []
    if result.returncode != 0:
        failures.append("the player exited with %d" % result.returncode)
    for pattern in [r"Online start: joined room Arena, loading MatchModeA",
                    r"Online match: remote character of user 9 \(%s\) spawned at" % MODEL,
                    r"Online match: a hit of 30 from user 9 taken",
                    r"Online match: remote character of user 9 removed at \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)"]:
        if not re.search(pattern, text):
            failures.append("no log line %r" % pattern)
    removed = re.search(r"removed at \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)", text)
    if removed:
        x, _, z = (float(v) for v in removed.groups())
        end = PATH[-1]
        if abs(x - end[0]) > 1.0 or abs(z - end[2]) > 1.0:
            failures.append("the remote soldier left at (%.2f, %.2f), not near its path's end %s" % (x, z, end))
    if re.search(r"Exception", text):
        failures.append("the log holds an exception")
    variables = [payload for kind, ident, payload in received if kind == 2 and ident == 19]
    if len(variables) < 2 or not variables[0].startswith("0000") or not variables[1].startswith("0001"):
        failures.append("no profile and action code first among the user variables: %s" % variables[:2])
    states = [payload for kind, ident, payload in received if kind == 2 and ident == 24]
    if len(states) < 10:
        failures.append("only %d state messages from the local player" % len(states))
    check_screenshot(shots, failures)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("(the log and screenshots are in %s)" % WORK)
    return 1 if failures else 0


def check_screenshot(shots, failures):
    """A screenshot while the remote soldier is there: two soldiers in separate places of the
    picture, the local one and the remote one."""
    names = sorted(n for n in os.listdir(shots) if n.endswith(".png")) if os.path.isdir(shots) else []
    if not names:
        failures.append("no screenshots")
        return
    counts = [soldiers(os.path.join(shots, name)) for name in names]
    if max(counts) < 2:
        failures.append("no screenshot shows the local and the remote soldier: %s" % list(zip(names, counts)))


sys.exit(main())
