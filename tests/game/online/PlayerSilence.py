#!/usr/bin/python3
"""Online play when the game server goes quiet or the player's own process stops, end to end: the
player on the game's own Data from its menus into the lobby (as PlayerLobby.py), against the test
server's room mode with one of its switches.

  accept   the server accepts the connection and never answers (no login reply, no heartbeat
           reply): 20 s after the login, before the network kit's 30 s heartbeat timeout, the
           lobby's error display says "No answer from the game server", then the main menu.
  quiet    the server goes quiet in the match (nothing more to this player from its 25th position
           message on, some five seconds into the match): from the kit's lag warning (10 s) the
           HUD shows its lag sign; at the 30 s timeout a message box says there was no answer and
           what of the match was kept, and the main menu follows. The played seconds and the coins
           are booked: the saved soldier's experience is the booked time. Played in an SDL2
           window on the test's own virtual X server (VirtualDisplay.py): the message box is taken from the X
           server's screen and answered by a click on its OK button (xdotool).
  mute     servers that keep the connection (they answer every heartbeat) but never answer one
           request: the login, the room list, the new room or the join (a room listed to be
           joined), one player each at once: 20 s after the request the lobby's error display
           says "No answer from the game server", then the main menu.
  stall    the same, headless, with a server that stops inside a message (the first half of the
           next packet, then nothing).
  stop     two players in one room whose match has some 70 s left; the first walks up to the
           second, whose process is stopped (SIGSTOP) for 40 s some 8 s into its match and continued
           (SIGCONT): it is still in the match, and both play it to its time-up and the result
           screen; meanwhile the first marks the stopped soldier with the lag sign over him, and
           takes the sign off when his states come again.

Checked from the players' logs, journals, saved soldiers, screenshots and the server's record.
"sweep" checks nothing: it plays one player against a server that closes its connection, and one
that goes quiet, at each online moment (login, room list, room creation, join, level load, match,
result) and prints a table of what the player showed.
  PlayerSilence.py <player> <game bundle> <xxtea reference> <work folder> accept|mute|quiet|stall|stop|sweep
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "shop"))
import PlayerLobby as lobby  # noqa: E402
import PlayerShop as shop  # noqa: E402

menus = lobby.menus
hud = lobby.hud
NET_TESTS = lobby.NET_TESTS
REPOSITORY = lobby.REPOSITORY
KEY = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
SHOT_EVERY = 20
# The quiet and stall cases: the position message (five a second) from which the server says
# nothing more to the player.
QUIET_AFTER = 25
# The kit's lag warning and timeout (seconds of silence).
LAG, TIMEOUT = 10, 30
# The stop case: the listed room's age when the first player lists the rooms (its match has 300 s
# less that left), when in the second's match its process stops, and for how long.
ROOM_AGE = 230
STOP_AFTER_POSITIONS = 40
STOP_SECONDS = 40
# The message box's colours (Platform/Host/AlertView.h): its box and its button.
ALERT_BOX = (44, 52, 84)
ALERT_BUTTON = (60, 160, 200)
BOOKED = re.compile(r"^Match HUD: booked (\d+(?:\.\d+)?) s played and (\d+(?:\.\d+)?) earned: level \d+, experience (\S+), coins", re.M)
ALERT = re.compile(r"^Alert No answer from the server \| The match is over\. Your (\d+) s played and (\d+) coins earned are kept\. \| OK -> 0$")


def start_servers(work, clients, rooms=None):
    """The room server with the clients' switches and the configuration server naming it."""
    os.makedirs(work, exist_ok=True)
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        json.dump({"key": KEY, "clock": lobby.SERVER_CLOCK, "time_limit": 240, "clients": clients, "rooms": rooms or []}, out)
    server = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_test_server.py"), "--rooms", rooms_file], work, "rooms")
    config = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"), "--port", str(server[2]),
                          "--time-limit", "240"], work, "config")
    return server, config


def player_command(player, bundle, home, script, shots, windowed=False, frames=100000):
    mode = ["--window", "--audio", "null"] if windowed else ["--headless"]
    return [player] + mode + ["--data", bundle, "--home", home, "--view-size", menus.VIEW, "--frames", str(frames),
                              "--input", script, "--screenshot-every", str(SHOT_EVERY), "--out", shots]


def prepare(work, name, lines):
    home, shots = os.path.join(work, "home-" + name), os.path.join(work, "shots-" + name)
    for folder in (home, shots):
        shutil.rmtree(folder, ignore_errors=True)
    script = os.path.join(work, "input-%s.txt" % name)
    with open(script, "w") as out:
        out.write("\n".join(lines) + "\n")
    return home, shots, script


def read(log):
    log.seek(0)
    return log.read()


def shots_of(shots):
    return sorted(int(name[6:11]) for name in os.listdir(shots) if name.startswith("frame-")) if os.path.isdir(shots) else []


def lag_sign_shown(shots):
    """The frames whose screenshots show the match HUD (its fire pad's red) with its lag sign: the
    sign's light text in its place."""
    _, x, y, _ = hud.LAG_SIGN
    _, pad_x, pad_y = hud.FIRE_PAD
    shown = []
    for frame in shots_of(shots):
        image = Image.open(lobby.shot_file(shots, frame)).convert("RGB")
        if menus.close(menus.pixel(image, pad_x + 30, pad_y), hud.FRAMES[2][3]) and menus.inked(image, menus.box(x, y, 40, 5)):
            shown.append(frame)
    return shown


def accept_case(player, bundle, xxtea, work):
    """The lobby against a server that accepts and never answers."""
    (server, server_log, _), (config, _, config_port) = start_servers(work, [{"login": None, "heartbeats_from": 0}])
    code, text, shots, _, _ = lobby.run_to_menu(player, bundle, work, config_port, [server, config])
    failures = [] if code == 0 else ["the player's exit code %d" % code]
    if not re.search(r"^Online lobby: the game server did not answer the login within 20 s, back to MainMenu after the error display$",
                     text, re.M):
        failures.append("the player's log does not name the unanswered login")
    if not re.search(r"^Online play: over \(the game server did not answer the login", text, re.M):
        failures.append("online play did not end on the unanswered login")
    if "login 0" in read(server_log):
        failures.append("the server answered a login")
    return failures + lobby.error_then_menu_failures(shots, text, "a server that never answers")


# The mute case: each request the server leaves unanswered (the switches of its one client, rooms
# that exist from the start) and the request as the lobby's log names it.
MUTE = [("login", {"login": None}, [], "the login"),
        ("room list", {"silent": [1]}, [], "the room list"),
        ("new room", {"silent": [3]}, [], "the new room"),
        ("join", {"silent": [8]}, [{"name": "Emberline", "age": 10, "users": 1}], "the join")]


def mute_run(player, bundle, work, switches, rooms, request):
    (server, _, _), (config, _, config_port) = start_servers(work, [switches], rooms)
    code, text, shots, _, _ = lobby.run_to_menu(player, bundle, work, config_port, [server, config])
    failures = [] if code == 0 else ["the player's exit code %d" % code]
    if not re.search(r"^Online lobby: the game server did not answer %s within 20 s, back to MainMenu after the error display$"
                     % request, text, re.M):
        failures.append("the player's log does not name the unanswered %s" % request)
    if "heartbeat" in text:
        failures.append("the kit's heartbeat timeout ended the lobby, not the unanswered request")
    return failures + lobby.error_then_menu_failures(shots, text, "a server that never answers " + request)


def mute_case(player, bundle, xxtea, work):
    """The lobby against servers that answer heartbeats and leave one request unanswered."""
    import concurrent.futures
    with concurrent.futures.ThreadPoolExecutor(len(MUTE)) as pool:
        runs = [pool.submit(mute_run, player, bundle, os.path.join(work, name.replace(" ", "-")), switches, rooms, request)
                for name, switches, rooms, request in MUTE]
        return ["%s: %s" % (name, failure) for (name, _, _, _), run in zip(MUTE, runs) for failure in run.result()]


def screen(work, name):
    path = os.path.join(work, name)
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return Image.open(path).convert("RGB")


def colour_box(image, rgb):
    """The bounding box (left, top, right, bottom) of the pixels of exactly that colour, or None."""
    pixels = np.asarray(image)
    ys, xs = np.nonzero((pixels == np.array(rgb, dtype=pixels.dtype)).all(axis=2))
    return None if len(xs) == 0 else (xs.min(), ys.min(), xs.max(), ys.max())


def answer_alert(process, work, limit):
    """Waits (at most LIMIT wall-clock seconds) for the message box on the X server's screen, keeps
    its picture and clicks its button; the failures."""
    deadline = time.monotonic() + limit
    while process.poll() is None and time.monotonic() < deadline:
        image = screen(work, "alert.png")
        if colour_box(image, ALERT_BOX):
            button = colour_box(image, ALERT_BUTTON)
            if button is None:
                return ["the message box has no button"]
            left, top, right, bottom = button
            subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"], check=True)
            return []
        time.sleep(0.5)
    return ["no message box showed on the X server's screen"]


def silent_match_case(player, bundle, xxtea, work, half, windowed):
    """One player into a match whose server goes quiet (HALF: inside a message)."""
    quiet = {"packet": "2/24", "count": QUIET_AFTER, "half": half}
    (server, server_log, _), (config, _, config_port) = start_servers(work, [{"quiet_on": quiet}])
    home, shots, script = prepare(work, "a", lobby.lobby_input("Quiet Tester"))
    log = lobby.child_log(os.path.join(work, "player-a.log"))
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    process = subprocess.Popen(player_command(player, bundle, home, script, shots, windowed), stdout=log,
                               stderr=subprocess.STDOUT, env=environment)
    failures = []
    try:
        # The match, the server's silence, the timeout: well within two minutes.
        deadline = time.monotonic() + 150
        ended = "Online match: the message '" if windowed else "Online play: over ("
        while ended not in read(log) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if windowed:
            failures += answer_alert(process, work, 20)
        over_at = len(shots_of(shots))
        # The main menu a while after it.
        while len(shots_of(shots)) < over_at + 8 and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=60)
    finally:
        for child in (process, server, config):
            if child.poll() is None:
                child.kill()
    text, record = read(log), read(server_log)
    if code != 0:
        failures.append("the player's exit code %d" % code)
    if "quiet 0" not in record:
        failures.append("the server did not go quiet: %s" % record[-300:])
    for bad in ("Exception", "NullReference"):
        if bad in text:
            failures.append("the player's log reports '%s'" % bad)
    if "Online match: no answer from the server for 10 s, the lag sign shows" not in text:
        failures.append("the match raised no lag sign")
    if not re.search(r"^Online match: the connection timed out after 3\d s without a heartbeat reply, back to MainMenu$", text, re.M):
        failures.append("the match did not end on the timeout")
    shown = lag_sign_shown(shots)
    frames = shots_of(shots)
    if not shown:
        failures.append("no screenshot shows the HUD's lag sign")
    elif not frames or frames[-1] <= shown[-1]:
        failures.append("no screenshot after the lag sign's")
    else:
        menus.check_shots(shots, [(frames[-1], "MainMenu", False)], failures, "after the timeout")
    # What was played is booked, said in the message and saved.
    booked = BOOKED.search(text)
    alerts = [line for line in menus.journal(home) if line.startswith("Alert ")]
    said = ALERT.match(alerts[0]) if len(alerts) == 1 else None
    if not booked:
        failures.append("the match booked nothing")
    elif not said:
        failures.append("the journal's message boxes: %s" % alerts)
    else:
        played, earned, experience = float(booked.group(1)), float(booked.group(2)), booked.group(3)
        # Quiet from some 5 s into the match, timed out 30 s later.
        if not TIMEOUT <= played <= TIMEOUT + 30:
            failures.append("%s s played booked" % played)
        if (int(said.group(1)), int(said.group(2))) != (int(played), int(earned)):
            failures.append("the message says %s s and %s coins, the booking %s s and %s" % (said.group(1), said.group(2), played, earned))
        records = shop.decode(xxtea, home, "players.sav") or []
        if not any(row.get("experience") == experience for row in records):
            failures.append("no saved soldier has the booked experience %s: %s" % (experience, [r.get("experience") for r in records]))
    if windowed:
        image = os.path.join(work, "alert.png")
        if os.path.exists(image):
            print("the message box as the X server showed it: %s" % image)
    return failures


def stop_case(player, bundle, xxtea, work):
    """Two players in a match; the second stopped 40 s and continued."""
    rooms = [{"name": "Aged", "opened": True, "age": ROOM_AGE, "aged_from": "first_list"}]
    (server, server_log, _), (config, _, config_port) = start_servers(work, [{}, {}], rooms)
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    players, logs = [], []
    stopped_at = continued_at = None
    try:
        # The first joins the room first and owns it (its anchor is the second team's): it walks up
        # to the second's soldier at the other anchor, where it sees him stand with the sign over him.
        walk = lobby.pad_touches(hud.MOVE_PAD, "%d" % lobby.WALK[0], lobby.WALK[1] - lobby.WALK[0], 0, 30)
        for name, more in (("a", ["\n".join(walk)]), ("b", [])):
            home, shots, script = prepare(work, name, lobby.lobby_input("Stop Tester " + name) + more)
            log = lobby.child_log(os.path.join(work, "player-%s.log" % name))
            players.append(subprocess.Popen(player_command(player, bundle, home, script, shots), stdout=log,
                                            stderr=subprocess.STDOUT, env=environment))
            logs.append(log)
            while name == "a" and "packet 0 2 8 " not in read(server_log) and players[0].poll() is None:
                time.sleep(0.05)
        deadline = time.monotonic() + 200
        while time.monotonic() < deadline and all(p.poll() is None for p in players):
            record = read(server_log)
            if stopped_at is None and record.count("packet 1 2 24 ") >= STOP_AFTER_POSITIONS:
                players[1].send_signal(signal.SIGSTOP)
                stopped_at = time.monotonic()
            if stopped_at is not None and continued_at is None and time.monotonic() - stopped_at >= STOP_SECONDS:
                players[1].send_signal(signal.SIGCONT)
                continued_at = time.monotonic()
            if all("on to Result" in read(log) for log in logs):
                break
            time.sleep(0.1)
        # The result screen a while.
        time.sleep(3)
    finally:
        for process in players:
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.send_signal(signal.SIGTERM)
        codes = [p.wait(timeout=60) for p in players]
        for child in (server, config):
            if child.poll() is None:
                child.kill()
    texts = [read(log) for log in logs]
    failures = []
    if continued_at is None:
        failures.append("the second player was not stopped and continued (stopped: %s)" % stopped_at)
    for name, code, text in zip("ab", codes, texts):
        if code != 0:
            failures.append("player %s's exit code %d" % (name, code))
        if "Online play: over (" in text.split("the time-up stamp shows")[0]:
            failures.append("player %s's online play ended before the match's time-up" % name)
        if "Match: the time-up stamp is done, on to Result" not in text:
            failures.append("player %s did not finish the match" % name)
        for bad in ("Exception", "NullReference"):
            if bad in text:
                failures.append("player %s's log reports '%s'" % (name, bad))
    if "timed out" in texts[1]:
        failures.append("the stopped player timed out")
    marked = re.search(r"^Online match: user (\d+) sent no position for 10 s, marked lagging$", texts[0], re.M)
    if not marked:
        failures.append("the first player did not mark the stopped soldier lagging")
    elif not re.search(r"^Online match: user %s is marked lagging no more$" % marked.group(1), texts[0], re.M):
        failures.append("the first player kept the lag sign on the soldier after he came back")
    return failures


# The sweep: every online moment, the room server's switches that make the server close the
# connection or go quiet there, and the rooms it needs.
AGED_ROOM = [{"name": "Aged", "opened": True, "age": 285, "aged_from": "first_list"}]
LISTED_ROOM = [{"name": "Listed", "age": 5, "users": 1}]
MOMENTS = [
    ("login", {"packet": "1/3"}, None),
    ("room list", {"packet": "2/1"}, None),
    ("room creation", {"packet": "2/3"}, None),
    ("join", {"packet": "2/8"}, LISTED_ROOM),
    ("level load", {"packet": "2/30"}, None),
    ("match", {"packet": "2/24", "count": QUIET_AFTER}, None),
    ("result", 300.3, AGED_ROOM),
]


def sweep_run(player, bundle, xxtea, work, moment, how):
    """One player against a server that closes its connection or goes quiet (HOW) at MOMENT: what
    the player showed, as one line."""
    _, rule, rooms = next(entry for entry in MOMENTS if entry[0] == moment)
    if isinstance(rule, float):
        switches = {("close" if how == "close" else "quiet") + "_at_room_age": rule}
    else:
        switches = {("close" if how == "close" else "quiet") + "_on": rule}
    work = os.path.join(work, "%s-%s" % (moment.replace(" ", "-"), how))
    (server, server_log, _), (config, _, config_port) = start_servers(work, [switches], rooms)
    home, shots, script = prepare(work, "a", lobby.lobby_input("Sweep Tester"))
    log = lobby.child_log(os.path.join(work, "player-a.log"))
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    process = subprocess.Popen(player_command(player, bundle, home, script, shots), stdout=log, stderr=subprocess.STDOUT,
                               env=environment)
    began = time.monotonic()
    went = over = None
    try:
        while process.poll() is None and time.monotonic() - began < 120:
            text, record = read(log), read(server_log)
            if went is None and re.search(r"^(quiet|closing) 0", record, re.M):
                went = time.monotonic()
            if over is None and ("Online play: over (" in text or "on to Result" in text):
                over = (time.monotonic(), len(shots_of(shots)))
            if over and len(shots_of(shots)) >= over[1] + 10:
                break
            time.sleep(0.2)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        process.wait(timeout=60)
    finally:
        for child in (process, server, config):
            if child.poll() is None:
                child.kill()
    text = read(log)
    seen = []
    said = re.findall(r"^Lobby screen: it says '([^']*)'$", text, re.M)
    if said:
        seen.append("error display '%s'" % said[-1])
    if lag_sign_shown(shots):
        seen.append("HUD lag sign")
    alerts = [line[6:line.index(" -> ")] for line in menus.journal(home) if line.startswith("Alert ")] \
        if os.path.exists(os.path.join(home, "journal.txt")) else []
    seen += ["message box '%s'" % alert for alert in alerts]
    if "on to Result" in text:
        seen.append("result screen")
    frames = shots_of(shots)
    screen_failures = []
    if frames:
        menus.check_shots(shots, [(frames[-1], "MainMenu", False)], screen_failures, moment)
    seen.append("then the main menu" if frames and not screen_failures else "last screen not the main menu")
    booked = BOOKED.search(text)
    if booked:
        seen.append("booked %s s played, %s coins" % (booked.group(1), booked.group(2)))
    ended = re.search(r"^Online play: over \((.*)\)$", text, re.M)
    after = "%.0f s" % (over[0] - went) if over and went else "-"
    return "| %s | %s | %s | %s | %s |" % (moment, how, "; ".join(seen), after, ended.group(1) if ended else "-")


def sweep(player, bundle, xxtea, work):
    """Every moment, closed and quiet, three players at a time: the table of what each showed."""
    import concurrent.futures
    runs = [(moment, how) for moment, _, _ in MOMENTS for how in ("close", "quiet")]
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        lines = list(pool.map(lambda run: sweep_run(player, bundle, xxtea, work, *run), runs))
    print("| moment | server | what the player sees | switch to end | the log's cause |")
    print("|---|---|---|---|---|")
    print("\n".join(lines))
    return []


def main(player, bundle, xxtea, work, case):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == "accept":
        failures = accept_case(player, bundle, xxtea, work)
    elif case == "mute":
        failures = mute_case(player, bundle, xxtea, work)
    elif case in ("quiet", "stall"):
        failures = silent_match_case(player, bundle, xxtea, work, half=case == "stall", windowed=case == "quiet")
    elif case == "sweep":
        failures = sweep(player, bundle, xxtea, work)
    else:
        failures = stop_case(player, bundle, xxtea, work)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the players' logs, shots and the server's record: %s" % work)
        return 1
    print("the %s case: told on screen, nothing lost" % case)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6 or sys.argv[5] not in ("accept", "mute", "quiet", "stall", "stop", "sweep"):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
