#!/usr/bin/python3
"""A whole online round end to end: two players on the game's Data, headless, each on a home of its
own, driven by scripted taps from the title through the main menu's basic match and the level menu
into the lobby, which downloads the configuration from the configuration server and joins the one
room that the test server's room mode lists. The room was opened AGE seconds before the server's
clock (its description, the opening time, lies in the past), so the match HUD, which counts the
match's time from the room's start, has only the rest of the match left: it runs out, the match is
booked, the time-up stamp plays and the result level follows, which counts up, lists both players
in its standings, and whose leave button ends the kept connection (the server tells the other
player at once, while the first player's process still runs) and leads to the main menu.
Checked from the server's record, the players' logs and screenshots.
  PlayerResultRun.py <player> <game bundle> <work folder>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
NET_TESTS = os.path.join(REPOSITORY, "tests", "plugins", "net")
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "menus"))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "online"))
import PlayerMenus as menus  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
from PlayerMenus import screens, tap, where  # noqa: E402

# The server's clock runs in real time, and the room is AGE seconds old when the first lobby reads
# the room list, whenever that is: both matches run out at the same moment.
SERVER_CLOCK = 5000000
# The room's age: below the lobby's 290 s, so they join it; the match (300 s) has the rest left.
AGE = 288
LEAVE = where(screens.RESULT_BUTTONS, "Leave Button")
# The first player leaves the result screen at LEAVE_FRAME, the second later; both run on in the menu.
LEAVE_FRAME = {"a": 1400, "b": 1450}
FRAMES = {"a": 1600, "b": 1650}
SHOT_EVERY = 50


def shot(folder, frame, every=SHOT_EVERY):
    """The screenshot of a frame, or of the last frame before it on a grid of EVERY frames."""
    return Image.open(os.path.join(folder, "frame-%05d.png" % (frame // every * every))).convert("RGB")


def standings_rows(image):
    """The rows the result screen's standings list shows: runs of the row's colour down a column
    through the list's window."""
    x, y = screens.STANDINGS
    _, height = screens.STANDINGS_SIZE
    column = int(menus.point(x - 60, 0)[0])
    top, bottom = (int(menus.point(0, y + height / 2)[1]), int(menus.point(0, y - height / 2)[1]))
    cell = menus.colour("cell")
    runs, inside = 0, False
    for row in range(top, bottom):
        now = menus.close(image.getpixel((column, row)), cell)
        runs += now and not inside
        inside = now
    return runs


def check_screens(folder, name, failures, leave=None, pace=1):
    """Before its leave tap (at frame LEAVE, by default the player's LEAVE_FRAME) the player shows the
    result screen with both players' rows and its leave button; after it, the main menu. (The time-up
    stamp before the result shows for a second of real time, which the shots can miss.) A player
    that runs PACE times fewer frames a second than 60 has its shots that many times fewer frames
    apart."""
    leave = LEAVE_FRAME[name] if leave is None else leave
    every = SHOT_EVERY // pace
    before_frame = (leave - every) // every * every
    before = shot(folder, before_frame, every)
    edge = (LEAVE[0] - screens.frame_size("small_button")[0] / 2 + 4, LEAVE[1])
    if not menus.close(menus.pixel(before, *edge), menus.colour("small_button")) or standings_rows(before) != 2:
        failures.append("player %s: no result screen with two standings rows and its leave button at frame %d"
                        % (name, before_frame))
    after = shot(folder, leave + 2 * every, every)
    missing = [what for what, x, y, colour in menus.marks("MainMenu") if not menus.close(menus.pixel(after, x, y), colour)]
    if missing:
        failures.append("player %s: no main menu after the leave (%s)" % (name, ", ".join(missing)))


def main(player, bundle, work):
    os.makedirs(work, exist_ok=True)
    key = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    room = lobby.setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        json.dump({"key": key, "clock": SERVER_CLOCK, "clock_rate": 1, "time_limit": 120,
                   "rooms": [{"name": room, "mode": 0, "age": AGE, "aged_from": "first_list"}]}, out)
    rooms, rooms_log, port = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_test_server.py"),
                                          "--rooms", rooms_file], work, "rooms")
    config, _, config_port = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"),
                                          "--port", str(port), "--time-limit", "120"], work, "config")
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)

    def play(name):
        lines = ["20 text Tester %s" % name.upper(), "22 keyboard done"]
        lines += tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
        lines += tap(70, where(screens.MAIN_BUTTONS, "Basic Match Button"))
        lines += tap(100, where(screens.LEVEL_BUTTONS, "Level Button 1"))
        lines += tap(LEAVE_FRAME[name], LEAVE)
        script = os.path.join(work, "input-%s.txt" % name)
        with open(script, "w") as out:
            out.write("\n".join(lines) + "\n")
        shots = os.path.join(work, "shots-" + name)
        shutil.rmtree(shots, ignore_errors=True)
        log = lobby.child_log(os.path.join(work, "player-%s.log" % name))
        command = [player, "--headless", "--data", bundle, "--home", os.path.join(work, "home-" + name), "--view-size",
                   menus.VIEW, "--frames", str(FRAMES[name]), "--input", script, "--screenshot-every", str(SHOT_EVERY),
                   "--out", shots]
        return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log

    for name in "ab":
        shutil.rmtree(os.path.join(work, "home-" + name), ignore_errors=True)
    players = []
    left_while_running = False
    try:
        players = [play("a"), play("b")]
        # The server's record is watched while the players run: the first player's leaving must
        # reach it while that player's process still runs.
        while players[0][0].poll() is None:
            rooms_log.seek(0)
            if re.search(r"^left 0 ", rooms_log.read(), re.M):
                left_while_running = True
                break
            time.sleep(0.02)
        codes = [process.wait(timeout=240) for process, _ in players]
        rooms.wait(timeout=20)
    finally:
        for process in [rooms, config] + [process for process, _ in players]:
            if process.poll() is None:
                process.kill()
    logs = []
    for _, log in players:
        log.seek(0)
        logs.append(log.read())
    rooms_log.seek(0)
    record = rooms_log.read().splitlines()
    print("\n".join(record[-12:]))
    failures = []
    for name, code, log in zip("ab", codes, logs):
        if code != 0:
            failures.append("player %s's exit code %d" % (name, code))
        for bad in ("Exception", "NullReference", "Online lobby:"):
            if bad in log:
                failures.append("player %s's log reports '%s'" % (name, bad))
    if not left_while_running:
        failures.append("the server saw no player leave while the first player still ran")
    # Both lobbies joined the listed room (room 1) and neither opened one.
    for client in (0, 1):
        sent, payloads = lobby.sent_by(record, client)
        if payloads.get("2/8") != ["0001" + "0000"] or "2/3" in sent:
            failures.append("client %d did not join the listed room: %s" % (client, sent))
    for name in "ab":
        check_screens(os.path.join(work, "shots-" + name), name, failures)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("players' logs: %s, server record: %s" % (os.path.join(work, "player-a.log"), os.path.join(work, "rooms.log")))
        return 1
    print("both players played the match to its end, saw the result screen and left it for the menu")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
