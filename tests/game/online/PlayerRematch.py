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
  PlayerRematch.py <player> <game bundle> <work folder>
"""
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


def failures_of(codes, logs, record):
    failures = []
    for name, code, log in zip("ab", codes, logs):
        if code != 0:
            failures.append("player %s's exit code %d" % (name, code))
        for bad in ("Exception", "NullReference"):
            if bad in log:
                failures.append("player %s's log reports '%s'" % (name, bad))
    users = logins(record)
    if sorted(users) != [0, 1, 2, 3]:
        return failures + ["the server saw %d connections, not two for each match: %s" % (len(users), users)]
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
    for number, name in ((2, "a"), (3, "b")):
        packets, payloads = sent[number]
        variables = [p[:4] for p in payloads.get("2/19", [])]
        if variables[:2] != ["0000", "0001"]:
            failures.append("player %s's second match announced no profile and action code: user variables %s" % (name, variables))
        if len(payloads.get("2/24", [])) < 5:
            failures.append("player %s's second match sent %d position messages" % (name, len(payloads.get("2/24", []))))
    for name, log, other in zip("ab", logs, (users[3], users[2])):
        if not re.search(r"^Online match: remote character of user %d \(\S+\) spawned at" % other, log, re.M):
            failures.append("player %s's second match did not spawn user %d's remote character" % (name, other))
    clocks = []
    for name, log in zip("ab", logs):
        found = CLOCK.findall(log)
        if len(found) != 2:
            failures.append("player %s's HUD started %d clocks, not one a match" % (name, len(found)))
            continue
        left, at = float(found[1][0]), int(found[1][1])
        if at < SERVER_CLOCK:
            failures.append("player %s's second match read its clock at %d, before the server's start %d: not the server's clock" %
                            (name, at, SERVER_CLOCK))
        clocks.append(left + at / 1000.0)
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


def main(player, bundle, work):
    os.makedirs(work, exist_ok=True)
    for name in "ab":
        shutil.rmtree(os.path.join(work, "home-" + name), ignore_errors=True)
    key = lobby.setting(os.path.join(lobby.REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        out.write('{"key": "%s", "clock": %d, "clock_rate": 1, "time_limit": 200, "end_when_empty": false, "clients": ['
                  '{"close_on": {"packet": "2/24", "count": %d, "of": 1}}, {"close_on": {"packet": "2/24", "count": %d}}]}\n'
                  % (key, SERVER_CLOCK, FIRST_DROPPED_AT, SECOND_DROPPED_AT))
    rooms, rooms_log, port = lobby.start(["/usr/bin/python3", os.path.join(lobby.NET_TESTS, "qnet_test_server.py"), "--rooms",
                                          rooms_file], work, "rooms")
    config, _, config_port = lobby.start(["/usr/bin/python3", os.path.join(lobby.NET_TESTS, "qnet_config_server.py"),
                                          "--port", str(port), "--time-limit", "200"], work, "config")
    scripts = {"a": script("Rematch A", []), "b": script("Rematch B", second_player_match())}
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
        return players[name]

    try:
        play("a")
        # The second starts once the first has opened and started its room.
        wait_for(lambda: "packet 0 2 30 " in read(rooms_log) or players["a"][0].poll() is not None)
        play("b")
        # Once the first has taken the second's hit (or either player has ended), both quit; the room
        # server, which outlives the first match's empty room, then stops.
        wait_for(lambda: HIT.search(read(players["a"][1])) or any(p.poll() is not None for p, _ in players.values()))
        for process, _ in players.values():
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        codes = [process.wait(timeout=60) for process, _ in players.values()]
    finally:
        for process in [rooms, config] + [process for process, _ in players.values()]:
            if process.poll() is None:
                process.kill()
    failures = failures_of(codes, [read(log) for _, log in players.values()], read(rooms_log).splitlines())
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("players' logs: %s, server record: %s" % (os.path.join(work, "player-a.log"), os.path.join(work, "rooms.log")))
        return 1
    print("both players' first match ended on the server's drops; their second, from the menus, was whole")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
