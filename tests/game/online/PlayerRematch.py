#!/usr/bin/python3
"""A match after a dropped one, end to end: two headless players on the game's own Data, driven by
scripted taps from the title into the lobby, against the test server's room mode, which drops their
connections in the first match at moments it sees happen. The first player opens a room and is in
its match level when the second joins; once the second has been in the match for two seconds (its
tenth position message) the server closes the first's connection, and four seconds later the
second's own. Both log the cause, end the match and reach the main menu, from where their scripts
go back through the lobby into a second match: the first opens a room again, the second joins it.

The second match must be whole: each new connection announces its profile and sends position
messages, each player spawns the other's remote character, both HUD clocks run on the server's clock
and agree, and the second player walks up to the first and hits it. Checked from the room server's
record and the players' logs; the players are ended (SIGTERM, the quit sequence, exit 0) once the
first has taken the hit.

With the case "lobby" or "load" one player is dropped instead before its first match: in the lobby
(on its room list query) or in the level load (on its room's start, sent just before it loads the
match level); with "stamp", in the second of its first match's time-up stamp, while the game's time
stands still (its log shows the stamp, then the drop, and the stamp never done). It logs the cause,
reaches the main menu and plays its next match from the menus, which must announce its profile,
send position messages and run its HUD clock on the server's.
  PlayerRematch.py <player> <game bundle> <work folder> [match|lobby|load|stamp]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import PlayerLobby as lobby  # noqa: E402

menus = lobby.menus
hud = lobby.hud
SERVER_CLOCK = lobby.SERVER_CLOCK
# The first match's drops: the first player's connection once the second's has sent its tenth
# position message (five a second), the second's own at its thirtieth.
FIRST_DROPPED_AT = 10
SECOND_DROPPED_AT = 30
# Game seconds after the lobby taps at which each script goes back from the main menu into the
# lobby: the first match (reached some five seconds after the taps, the second player started once
# the first's room has) and its drops are long over then. The second player starts later than the
# first by the first's way into its room, so it finds the first's second room open.
REMATCH_AFTER = 24.0
# The second player's walk in the second match starts this long after its rematch taps: it is in
# the match by then, and the first, who came earlier, stands at its anchor.
WALK_AFTER = 10.0
# The most frames a player runs; the test ends both sooner, once the hit is seen.
FRAMES = 60 * 110
HIT = re.compile(r"^Online match: a hit of (\d+) from user (\d+) taken, health (-?\d+) to (-?\d+)$", re.M)
CLOCK = re.compile(r"^Match HUD: ([\d.]+) s left at server time (\d+)$", re.M)
DROPPED = re.compile(r"^Online match: the connection was (closed|reset) by the server, back to MainMenu$", re.M)


def relative(lines, after):
    """Frame-numbered script lines as lines timed by the game's clock: the first AFTER seconds after
    the line before them, the rest as far apart as their frames at 60 a second."""
    made, last = [], None
    for line in lines:
        frame, rest = line.split(" ", 1)
        made.append("%s %s" % ("+%.4fs" % after if last is None else lobby.seconds(int(frame) - last), rest))
        last = int(frame)
    return made


def second_player_match():
    """The second player's second match: the walk from its anchor (the joiner's: down is the way to
    the opener's) and one short fire tap after another."""
    push = -30
    lines = lobby.pad_touches(hud.MOVE_PAD, "+%.4fs" % WALK_AFTER, lobby.WALK[1] - lobby.WALK[0], 0, push)
    taps = range(lobby.FIRE[0], lobby.FIRE[1] - lobby.FIRE_TAP_HOLD, lobby.FIRE_TAP_EVERY)
    for tap_frame, after in zip(taps, [lobby.WALK[1]] + [frame + lobby.FIRE_TAP_HOLD for frame in taps]):
        lines += lobby.pad_touches(hud.FIRE_PAD, lobby.seconds(tap_frame - after), lobby.FIRE_TAP_HOLD, 0, push)
    return lines


def script(name, more):
    rematch = relative(lobby.basic_match_taps(0), REMATCH_AFTER)
    return lobby.lobby_input(name) + rematch + more


def logins(record):
    """The user id of each connection, by its client number."""
    found = {}
    for line in record:
        parts = line.split()
        if parts[0] == "login":
            found[int(parts[1])] = int(parts[2])
    return found


def failures_of(logs, record):
    """What the two players' dropped first match and their second did not show."""
    failures = []
    users = logins(record)
    if sorted(users) != [0, 1, 2, 3]:
        return ["the server saw %d connections, not two for each match: %s" % (len(users), users)]
    # The first match: each connection closed by the server where the switches say, the second
    # player saw the first leave, and each player logged the cause and ended the match.
    for number in (0, 1):
        if not any(line.startswith("left %d %d closed by the server on packet 2/24" % (number, users[number])) for line in record):
            failures.append("the server did not close connection %d at its moment" % number)
    if not re.search(r"^Online match: remote character of user %d removed" % users[0], logs[1], re.M):
        failures.append("the second player did not see the first leave the first match")
    for name, log in zip("ab", logs):
        if not DROPPED.search(log):
            failures.append("player %s's log does not name the dropped connection" % name)
        if not re.search(r"^Online play: over \(the connection was (closed|reset) by the server\)$", log, re.M):
            failures.append("player %s did not end online play on the drop" % name)
    # The second match: the first player's new connection opened the room, the second's joined it.
    sent = {number: lobby.sent_by(record, number) for number in (2, 3)}
    if "2/3" not in sent[2][0] or "2/8" not in sent[3][0]:
        failures.append("the second match's room: connection 2 sent %s, connection 3 %s" % (sent[2][0], sent[3][0]))
    for number, name, log in ((2, "a", logs[0]), (3, "b", logs[1])):
        failures += second_match_failures(name, log, sent[number])
    for name, log, other in zip("ab", logs, (users[3], users[2])):
        if not re.search(r"^Online match: remote character of user %d \(\S+\) spawned at" % other, log, re.M):
            failures.append("player %s's second match did not spawn user %d's remote character" % (name, other))
    clocks = []
    for name, log in zip("ab", logs):
        found = CLOCK.findall(log)
        if len(found) != 2:
            failures.append("player %s's HUD started %d clocks, not one a match" % (name, len(found)))
        else:
            clocks.append(float(found[1][0]) + int(found[1][1]) / 1000.0)
    if len(clocks) == 2 and abs(clocks[0] - clocks[1]) > lobby.CLOCK_SLACK:
        failures.append("the second match's HUD clocks disagree: %.3f and %.3f s after the server clock's zero" % tuple(clocks))
    hit = HIT.search(logs[0])
    if not hit or int(hit.group(2)) != users[3] or int(hit.group(4)) != int(hit.group(3)) - int(hit.group(1)):
        failures.append("the first player took no hit from the second in the second match")
    return failures


def read(log):
    log.seek(0)
    return log.read()


def wait_for(condition, seconds=180):
    """Waits for the condition, polled; the players' own frame limits bound every run well within."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not condition():
        time.sleep(0.05)


def run(player, bundle, work, clients, scripts, done, rooms=()):
    """Starts the room server with the CLIENTS' switches and the seeded ROOMS, and the configuration
    server, then the players of SCRIPTS (name to lines) in order, each after the one before has
    opened and started its room; once DONE(logs, record) holds (or a player has ended) every player
    is asked to quit. The exit codes, the players' logs and the room server's record."""
    os.makedirs(work, exist_ok=True)
    for name in scripts:
        shutil.rmtree(os.path.join(work, "home-" + name), ignore_errors=True)
    key = lobby.setting(os.path.join(lobby.REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        # The server outlives the first match's empty room.
        json.dump({"key": key, "clock": SERVER_CLOCK, "clock_rate": 1, "time_limit": 200, "end_when_empty": False,
                   "clients": clients, "rooms": list(rooms)}, out)
    rooms, rooms_log, port = lobby.start(["/usr/bin/python3", os.path.join(lobby.NET_TESTS, "qnet_test_server.py"), "--rooms",
                                          rooms_file], work, "rooms")
    config, _, config_port = lobby.start(["/usr/bin/python3", os.path.join(lobby.NET_TESTS, "qnet_config_server.py"),
                                          "--port", str(port), "--time-limit", "200"], work, "config")
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    players = {}

    def play(name):
        path = os.path.join(work, "input-%s.txt" % name)
        with open(path, "w") as out:
            out.write("\n".join(scripts[name]) + "\n")
        log = lobby.child_log(os.path.join(work, "player-%s.log" % name))
        command = [player, "--headless", "--data", bundle, "--home", os.path.join(work, "home-" + name), "--view-size", menus.VIEW,
                   "--frames", str(FRAMES), "--input", path]
        players[name] = (subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log)

    def ended():
        return any(p.poll() is not None for p, _ in players.values())

    try:
        for number, name in enumerate(scripts):
            if number:
                wait_for(lambda: "packet %d 2 30 " % (number - 1) in read(rooms_log) or ended())
            play(name)
        wait_for(lambda: done([read(log) for _, log in players.values()], read(rooms_log).splitlines()) or ended())
        for process, _ in players.values():
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        codes = [process.wait(timeout=60) for process, _ in players.values()]
    finally:
        for process in [rooms, config] + [process for process, _ in players.values()]:
            if process.poll() is None:
                process.kill()
    return codes, [read(log) for _, log in players.values()], read(rooms_log).splitlines()


def common_failures(codes, logs):
    failures = []
    for name, code, log in zip("ab", codes, logs):
        if code != 0:
            failures.append("player %s's exit code %d" % (name, code))
        for bad in ("Exception", "NullReference"):
            if bad in log:
                failures.append("player %s's log reports '%s'" % (name, bad))
    return failures


def second_match_failures(name, log, sent, clock_index=-1):
    """What one player's second match (the packets SENT by its new connection) did not show: the
    profile and action code, position messages, and the HUD's clock on the server's."""
    packets, payloads = sent
    failures = []
    variables = [p[:4] for p in payloads.get("2/19", [])]
    if variables[:2] != ["0000", "0001"]:
        failures.append("player %s's second match announced no profile and action code: user variables %s" % (name, variables))
    if len(payloads.get("2/24", [])) < 5:
        failures.append("player %s's second match sent %d position messages" % (name, len(payloads.get("2/24", []))))
    found = CLOCK.findall(log)
    if not found:
        failures.append("player %s's HUD started no clock" % name)
    elif int(found[clock_index][1]) < SERVER_CLOCK:
        failures.append("player %s's second match read its clock at %s, before the server's start %d: not the server's clock" %
                        (name, found[clock_index][1], SERVER_CLOCK))
    return failures


def dropped_match(player, bundle, work):
    """Two players, both dropped in the first match; their second match."""
    clients = [{"close_on": {"packet": "2/24", "count": FIRST_DROPPED_AT, "of": 1}},
               {"close_on": {"packet": "2/24", "count": SECOND_DROPPED_AT}}]
    scripts = {"a": script("Rematch A", []), "b": script("Rematch B", second_player_match())}
    codes, logs, record = run(player, bundle, work, clients, scripts, lambda logs, record: HIT.search(logs[0]))
    return common_failures(codes, logs) + failures_of(logs, record)


# The match's length (the HUD's clock).
MATCH_SECONDS = 300
# The single player's drops before its next match: in the lobby (the server closes the connection
# on the room list query) and in the level load (on the room's start, which the opener sends just
# before it loads the match level); and in its first match's time-up stamp. Nothing the player sends
# marks the stamp (its position messages and heartbeats wait while the game's time stands still), so
# the server closes the connection at a moment of its own clock that the player's HUD shares: the
# match's end in a listed room of a known age. The room is STAMP_AGE seconds old at the player's
# first room list query, young enough for the lobby's 290 s to join it, so its 300 s match runs out
# some thirteen seconds later, well before the script's rematch taps; the server closes the
# connection STAMP_DROP seconds after that end, inside the stamp's second of real time: the HUD
# reads its clock from an estimate of the server's (off by half a heartbeat's round trip at most)
# and may only fall behind it, by the frames of a busy machine longer than the game's longest time
# step, so the drop comes later in the stamp than its middle.
STAMP_AGE = 287
STAMP_DROP = 0.6
LISTED_ROOM = {"name": lobby.setting(os.path.join(lobby.REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName"),
               "mode": 0, "age": STAMP_AGE, "aged_from": "first_list"}
CLOSED_IN_MATCH = r"^Online match: the connection was closed by the server, back to MainMenu$"
# Each case: the first connection's switches, the server's reason for its end, the player's line
# naming the drop, the seeded rooms.
DROPS = {"lobby": ({"close_on": {"packet": "2/1"}}, "closed by the server on packet 2/1",
                   r"^Online lobby: the connection to the game server 127\.0\.0\.1:\d+ was closed by the server, back to MainMenu$", []),
         "load": ({"close_on": {"packet": "2/30"}}, "closed by the server on packet 2/30",
                  r"^Online match: the connection was closed by the server( during the level load)?, back to MainMenu$", []),
         "stamp": ({"close_at_room_age": MATCH_SECONDS + STAMP_DROP}, "closed by the server at room age", CLOSED_IN_MATCH,
                   [LISTED_ROOM])}
STAMP_SHOWN = re.compile(r"^Match: the time-up stamp shows at server time (\d+), the game's time stopped$", re.M)
STAMP_DONE = "Match: the time-up stamp is done, on to "


def stamp_failures(log, sent):
    """What the first match, in the listed room (the packets SENT by its connection), did not show of
    a drop while its time-up stamp was up: the stamp shown, then the drop, before the stamp was done."""
    failures = []
    if "2/8" not in sent[0] or "2/3" in sent[0]:
        failures.append("the first connection did not join the listed room: it sent %s" % sent[0])
    shown = STAMP_SHOWN.search(log)
    dropped = re.search(CLOSED_IN_MATCH, log, re.M)
    done = log.find(STAMP_DONE)
    if not dropped:
        failures.append("the first match did not end on the dropped connection (its time-up stamp %s)" %
                        ("done" if done >= 0 else "shown" if shown else "not shown"))
    elif not shown or dropped.start() < shown.start():
        failures.append("the connection was dropped before the time-up stamp showed")
    elif 0 <= done < dropped.start():
        failures.append("the connection was dropped after the time-up stamp was done (shown at server time %s)" % shown.group(1))
    return failures


def dropped_before_the_next_match(player, bundle, work, case):
    """One player, dropped in the lobby, the level load or the time-up stamp; its next match from the
    menus."""
    switches, reason, line, rooms = DROPS[case]
    clocks = 2 if case == "stamp" else 1

    def done(logs, record):
        return len(lobby.sent_by(record, 1)[1].get("2/24", [])) >= 5 and len(CLOCK.findall(logs[0])) >= clocks

    codes, logs, record = run(player, bundle, work, [switches], {"a": script("Rematch A", [])}, done, rooms)
    failures = common_failures(codes, logs)
    if case == "stamp":
        failures += stamp_failures(logs[0], lobby.sent_by(record, 0))
    users = logins(record)
    if sorted(users) != [0, 1]:
        return failures + ["the server saw %d connections, not one before the drop and one after: %s" % (len(users), users)]
    if not any(line.startswith("left 0 %d %s" % (users[0], reason)) for line in record):
        failures.append("the server did not end the first connection: no '%s'" % reason)
    if not re.search(line, logs[0], re.M):
        failures.append("the player's log does not name the drop: no line '%s'" % line)
    if not re.search(r"^Online play: over \(.*was closed by the server.*\)$", logs[0], re.M):
        failures.append("the player did not end online play on the drop")
    sent = lobby.sent_by(record, 1)
    if "2/3" not in sent[0]:
        failures.append("the next lobby opened no room: %s" % sent[0])
    return failures + second_match_failures("a", logs[0], sent)


def main(player, bundle, work, case="match"):
    failures = dropped_match(player, bundle, work) if case == "match" else dropped_before_the_next_match(player, bundle, work, case)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("players' logs and the server's record: %s" % work)
        return 1
    print("the %s drop ended online play; the next match, from the menus, was whole" % case)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] not in ["match"] + list(DROPS)):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
