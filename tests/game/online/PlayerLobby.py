#!/usr/bin/python3
"""Two players online end to end: two headless players on the game's own Data, each on a home of its
own, driven by scripted taps from the title through the main menu's basic match and the level menu
into the lobby level, pointed by EMBERLINE_SERVER_CONFIG at the configuration server, which names
the test server's room mode on 127.0.0.1. The first lobby downloads the configuration, connects,
logs in, syncs the server clock, finds no room, opens one (its description the server time), sets
the room's start time and flag variables, starts the room as its owner and asks for the mode's
match level; the second, started once the room has started, finds that room and joins it.

In the match level each sees the other's remote character spawned and both HUD clocks read the
room's start time alike. The first player, scripted on the HUD's pads, walks from its team's anchor
up to the second, who stands at the other anchor, and fires at it: the second takes the hit and its
health drops. Then the first player leaves: the second sees its remote character vanish where the
first one's last position message put it, well on from where it spawned. Screenshots of both show the
remote soldier beside the local one, and the second's last one only its own. Each player's sound
goes through SDL's disk driver: the first's capture holds the menu music until the lobby, then the
match level's theme to the end without the menu music, and the hit sound of the second's remote
soldier once its shots land; the second's home starts with settings that switch the music off, and
its capture holds its clicks but neither the menu music nor the theme. Checked from the servers'
records, the players' logs, the screenshots and the captures.

With a last argument "login" or "room" one player goes the same way into the lobby, where the server
refuses its login, or the opening of its room, with result 1: the lobby shows the error saying the
server's refusal in words, ends online play and goes back to the main menu, and sends nothing after the refusal
(no room list, or none of the room's variables).

With a last argument "drip", "endless", "silent" or "status500" the configuration server sends 2 KiB
every 20 s, a body without end, nothing at all, or HTTP status 500 with a page: the lobby gives the
download up within its deadline or at its size limit, the error display names the cause, online
play ends and the main menu is back within the deadline and the display's time; the player's peak
memory stays near its usual figure.
  PlayerLobby.py <player> <game bundle> <xxtea reference> <work folder> [login | room | drip | endless | silent | status500]
"""
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
NET_TESTS = os.path.join(REPOSITORY, "tests", "plugins", "net")
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "menus"))
sys.path.insert(0, NET_TESTS)
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "data"))
sys.path.insert(0, os.path.join(REPOSITORY, "game", "content"))
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
import PlayerMenus as menus  # noqa: E402
import combat_content as combat  # noqa: E402
import match_hud as hud  # noqa: E402
import match_levels  # noqa: E402
import qnet_rooms  # noqa: E402
import saved_copy  # noqa: E402
from soldier_pixels import soldiers  # noqa: E402

SERVER_CLOCK = 5000000
# How far the lobby's estimate of the server's clock may stray from it (ms).
CLOCK_ESTIMATE_SLACK = 2000
# About 60 frames a second. The first player is in its match level by about frame 300 and the
# second a few seconds later; the first walks up to the second (frames 420-885, at the soldier's
# 5.5 units a second over the 46 between the team anchors, stopping 4 short, in the second's view),
# fires at it (from 925) once the second's respawn protection is over and leaves at its last frame;
# the second stays on for a while.
FRAMES = {"a": 1080, "b": 1120}
# The lobby test's first player starts its walk this many frames later than WALK and plays as many
# frames more: the second, started once the room has, may take a busy machine that much longer to
# arrive, and must see the walk.
LOBBY_WAIT = 180
WALK = (420, 885)
FIRE = (925, 1045)
# From the walk's first frame on, the first player's match is timed by the game's clock (the
# scripted input's "+<seconds>s" lines), at 60 of WALK's and FIRE's frames a second: its soldier walks
# as far and fires as many shots however slowly the frames run (a busy machine's slow frames carried
# a walk timed in frames past the second, off the map). The lobby test fires taps of the fire pad
# FIRE_TAP_EVERY frames apart over FIRE, each held FIRE_TAP_HOLD frames: one pistol shot a tap (its
# fire clip lasts half a second), so the second, whom five shots defeat, stands to the end.
FIRE_TAP_EVERY = 40
FIRE_TAP_HOLD = 4
# The frame of lobby_input's basic match tap, from which WALK and FIRE are timed.
LOBBY_TAPS = 70
SHOT_EVERY = 50
# How near the second's last view of the first is to the first's last position message.
LAST_POSITION_SLACK = 0.3
# How near the second's first view of the first is to one of the first's position messages.
PATH_SLACK = 0.6
# How far the second sees the first walk at least between its remote character's spawn and its
# leave (the first is on its way when the second arrives).
LEAST_WALK = 5.0
# How far the two HUD clocks may differ when each is read back to the same instant (s).
CLOCK_SLACK = 0.25


def lobby_input(name, scale=1):
    """The scripted input that types the name into a fresh home's title prompt, then taps Play, the
    main menu's basic match and the level menu's first level: the lobby, then its match level. Its
    frames suit about 60 frames a second (the screens' tweens take their time); a player that runs
    faster gets them SCALE times later."""
    lines = (["20 text " + name, "22 keyboard done"]
             + menus.tap(40, menus.where(menus.screens.TITLE_BUTTONS, "Play Button")) + basic_match_taps(70))
    return ["%d %s" % (int(frame) * scale, rest) for frame, rest in (line.split(" ", 1) for line in lines)]


def basic_match_taps(start):
    """The taps from the main menu, shown at frame START, into the lobby: the basic match, then the
    level menu's first level."""
    return (menus.tap(start, menus.where(menus.screens.MAIN_BUTTONS, "Basic Match Button"))
            + menus.tap(start + 30, menus.where(menus.screens.LEVEL_BUTTONS, "Level Button 1")))


def walk_and_fire(start=LOBBY_TAPS, push=30, fire_for=None, wait=0):
    """The first player's match: from the main menu's basic match tap at frame START, it walks on the
    HUD's move pad pushed up by PUSH (its camera looks along +z: up is the way to the other anchor from
    the room opener's, down from the other's) and fires the same way: the pad held for FIRE_FOR
    frames' time, or without it one short tap every FIRE_TAP_EVERY frames' time over FIRE, all WAIT
    frames later than WALK says. One entry: the walk's first line on its frame, the rest timed after
    it, which must stay together in order."""
    shift = start - LOBBY_TAPS + wait
    lines = pad_touches(hud.MOVE_PAD, "%d" % (WALK[0] + shift), WALK[1] - WALK[0], 0, push)
    if fire_for is not None:
        lines += pad_touches(hud.FIRE_PAD, seconds(FIRE[0] - WALK[1]), fire_for, 0, push)
    else:
        taps = range(FIRE[0], FIRE[1] - FIRE_TAP_HOLD, FIRE_TAP_EVERY)
        for tap_frame, after in zip(taps, [WALK[1]] + [frame + FIRE_TAP_HOLD for frame in taps]):
            lines += pad_touches(hud.FIRE_PAD, seconds(tap_frame - after), FIRE_TAP_HOLD, 0, push)
    return ["\n".join(lines)]


def seconds(frames):
    """A scripted input line's timing by the game's clock: FRAMES frames' time at 60 a second after
    the line before."""
    return "+%.4fs" % (frames / 60.0)


def write_lobby_input(path, name, scale=1):
    with open(path, "w") as out:
        out.write("\n".join(lobby_input(name, scale)) + "\n")


def child_log(path):
    """An empty log for a child process's output that this side reads while the child runs. Both
    share the file's offset, so the child appends: a write then lands at the end, never where this
    side's last seek left the offset (over the log's beginning)."""
    log = open(path, "a+")
    log.truncate(0)
    return log


def setting(path, name):
    with open(path, encoding="utf-8") as source:
        return re.search(r'\b%s = "([^"]*)"' % name, source.read()).group(1)


def start(command, folder, name):
    log = child_log(os.path.join(folder, name + ".log"))
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    for _ in range(300):
        log.seek(0)
        first = log.readline()
        if first.startswith("port "):
            return process, log, int(first.split()[1])
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.exit("FAIL: the %s reported no port" % name)


def two_players(first, second, servers, rooms_log, started=None):
    """Starts the first player (a process and its log), the second once the first has opened and
    started its room, and waits for both and for the room server (the first of SERVERS, which ends
    once both connections have gone); kills what still runs. The exit codes, the players' logs and
    the room server's record. STARTED, a list, gets the time.monotonic() at which the room's start
    was seen in the record."""
    players = []
    try:
        players.append(first())
        for _ in range(1200):
            rooms_log.seek(0)
            if "packet 0 2 30 " in rooms_log.read() or players[0][0].poll() is not None:
                break
            time.sleep(0.05)
        if started is not None:
            started.append(time.monotonic())
        players.append(second())
        codes = [process.wait(timeout=240) for process, _ in players]
        servers[0].wait(timeout=20)
    finally:
        for process in servers + [process for process, _ in players]:
            if process.poll() is None:
                process.kill()
    logs = []
    for _, log in players:
        log.seek(0)
        logs.append(log.read())
    rooms_log.seek(0)
    return codes, logs, rooms_log.read().splitlines()


def game_key(number):
    with open(os.path.join(REPOSITORY, "game", "online", "NetKeys.cs"), encoding="utf-8") as source:
        table = re.search(r"Table = \{(.*?)\};", source.read(), re.S).group(1)
    return re.findall(r'"([^"]*)"', table)[number]


def counted(text):
    return struct.pack(">H", len(text)) + text.encode("ascii")


def sent_by(record, client):
    """What the room server's record says a client sent: KIND/ID in order, and the payloads of each."""
    packets = [line.split() for line in record if line.startswith("packet %d " % client)]
    payloads = {}
    for p in packets:
        payloads.setdefault("%s/%s" % (p[2], p[3]), []).append(p[6])
    return ["%s/%s" % (p[2], p[3]) for p in packets], payloads


def pad_touches(pad, when, held, dx, dy):
    """A touch on a HUD pad, pushed from its centre by (dx, dy), that begins at WHEN (a frame, or a
    scripted input's "+<seconds>s") and is held for HELD frames' time by the game's clock."""
    _, x, y = pad
    px, py = menus.point(x + dx, y + dy)
    return ["%s touch began 0 %.2f %.2f" % (when, px, py), "%s touch moved 0 %.2f %.2f" % (seconds(2), px, py),
            "%s touch ended 0 %.2f %.2f" % (seconds(held - 2), px, py)]


def object_value(data, span):
    """The encoded object that a value span holds."""
    return data[span[0]:span[1]]


def float_value(data, span):
    return struct.unpack_from(">f", data, span[0] + 1)[0] if data[span[0]] == 6 else None


def sent_positions(payloads):
    """The (x, z) of every position message among a client's room messages (request 24: a length,
    then the message object with its position state and pose)."""
    made = []
    for payload in payloads:
        data = bytes.fromhex(payload)[2:]
        try:
            entries = qnet_rooms.object_entries(data)
            state = object_value(data, entries["posState"])
            pose = object_value(state, qnet_rooms.object_entries(state)["pose"])
            values = qnet_rooms.object_entries(pose)
            made.append((float_value(pose, values["posX"]), float_value(pose, values["posZ"])))
        except (KeyError, ValueError):
            continue
    return made


def vector(text):
    return [float(v) for v in text.strip("()").split(",")]


def screenshots(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png")) if os.path.isdir(folder) else []
    return [(name, soldiers(os.path.join(folder, name))) for name in names]


def match_failures(logs, payloads, work):
    """What the two players' match levels did not show: the spawns, the clocks, the hit, the leave
    and the screenshots."""
    failures = []
    # Users 1 and 2, in the order they logged in.
    for name, log, other in zip("ab", logs, (2, 1)):
        if not re.search(r"^Online match: remote character of user %d \(\S+\) spawned at" % other, log, re.M):
            failures.append("player %s's match level did not spawn user %d's remote character" % (name, other))
    # Each clock, read back to the server time 0, is the room's start plus the match's length.
    clocks = []
    for name, log in zip("ab", logs):
        found = re.search(r"^Match HUD: ([\d.]+) s left at server time (\d+)$", log, re.M)
        if not found:
            failures.append("player %s's HUD did not start its clock" % name)
            continue
        clocks.append(float(found.group(1)) + int(found.group(2)) / 1000.0)
    if len(clocks) == 2 and abs(clocks[0] - clocks[1]) > CLOCK_SLACK:
        failures.append("the HUD clocks disagree: %.3f and %.3f s after the server clock's zero" % tuple(clocks))
    hit = re.search(r"^Online match: a hit of (\d+) from user 1 taken, health (-?\d+) to (-?\d+)$", logs[1], re.M)
    if not hit or int(hit.group(3)) != int(hit.group(2)) - int(hit.group(1)) or int(hit.group(1)) <= 0:
        failures.append("the second player took no hit from the first that lowered its health")
    spawned = re.search(r"remote character of user 1 \(\S+\) spawned at (\([^)]*\))", logs[1])
    removed = re.search(r"^Online match: remote character of user 1 removed at (\([^)]*\))$", logs[1], re.M)
    path = sent_positions(payloads.get("2/24", []))
    if not removed or not path:
        failures.append("the second player did not see the first's remote character go (%d position messages)" % len(path))
    else:
        x, _, z = vector(removed.group(1))
        last = path[-1]
        if abs(x - last[0]) > LAST_POSITION_SLACK or abs(z - last[1]) > LAST_POSITION_SLACK:
            failures.append("the first player's remote character went at (%.2f, %.2f), not at its last position %s" % (x, z, last))
        if spawned:
            sx, _, sz = vector(spawned.group(1))
            # The spawn stands where one of the first's messages put it (five a second, some 1.1
            # units apart on the walk).
            if min(abs(sx - px) + abs(sz - pz) for px, pz in path) > PATH_SLACK:
                failures.append("the first player's remote character spawned at (%.2f, %.2f), off its path" % (sx, sz))
            if abs(z - sz) < LEAST_WALK:
                failures.append("the first player's remote character did not follow its walk: from z %.2f to %.2f" % (sz, z))
    for name in "ab":
        shots = screenshots(os.path.join(work, "shots-" + name))
        if not any(count >= 2 for _, count in shots):
            failures.append("no screenshot of player %s shows the remote soldier beside its own: %s" % (name, shots))
    shots = screenshots(os.path.join(work, "shots-b"))
    if shots and shots[-1][1] != 1:
        failures.append("player b's last screenshot shows %d soldiers, not its own alone" % shots[-1][1])
    return failures


def heard_sounds(capture, who):
    """Per window of a player's capture: whether the menu music, the first match level's theme, the
    hit sound and a click are heard (each its tones together); a failure naming WHO instead when the
    capture is missing or shorter than a second."""
    if not os.path.exists(capture) or os.path.getsize(capture) < 2 * 4 * menus.RATE:
        return None, "%s: SDL's disk driver captured less than a second in %s" % (who, capture)
    sounds = [menus.sound("MenuTheme"), match_levels.THEMES["MatchModeA"], combat.HIT_SOUND[3], menus.sound("Click")]
    heard = menus.tone_levels(capture, sum(sounds, [])) > menus.HEARD
    made, at = [], 0
    for tones in sounds:
        made.append(heard[:, at:at + len(tones)].all(axis=1))
        at += len(tones)
    return made, None


def sound_failures(capture, sent_hits, who="player a", to_end=True):
    """What the capture of a player with its music on does not hold: the menu music up to the lobby,
    then the first match level's theme unbroken to the end (or, not TO_END, to the match's end: the
    theme's last sound) without the menu music, and the sound of its hits landing on the other's
    remote soldier (never more bursts than the SENT_HITS hit messages it sent), none before the
    match."""
    made, failure = heard_sounds(capture, who)
    if failure:
        return [failure]
    menu_chord, theme_chord, hit_heard, _ = made
    hits = menus.bursts(hit_heard)
    seconds = menus.WINDOW / menus.RATE
    failures = []
    if not hits:
        failures.append("%s: no hit sound (%s Hz) for its %d hits" % (who, combat.HIT_SOUND[3], sent_hits))
    elif len(hits) > sent_hits:
        failures.append("%s: %d hit sounds for the %d hits it sent" % (who, len(hits), sent_hits))
    if not theme_chord.any():
        failures.append("%s: the capture holds no match theme (%s Hz)" % (who, match_levels.THEMES["MatchModeA"]))
        return failures
    start = int(np.argmax(theme_chord))
    # The theme plays from the match level's start until the player ends (its last window may be
    # cut), or the match does.
    end = len(theme_chord) - 1 if to_end else len(theme_chord) - int(np.argmax(theme_chord[::-1]))
    gaps = np.flatnonzero(~theme_chord[start:end])
    if len(gaps):
        failures.append("%s: the match theme stops %.2f s into the capture (started at %.2f s)" %
                        (who, (start + gaps[0]) * seconds, start * seconds))
    if not menu_chord[:start].any():
        failures.append("%s: no menu music before the match theme" % who)
    if menu_chord[start:end].any():
        failures.append("%s: the menu music plays in the match, %.2f s into the capture" %
                        (who, (start + int(np.argmax(menu_chord[start:end]))) * seconds))
    if hits and hits[0] < start:
        failures.append("%s: a hit sound at %.2f s, before the match theme" % (who, hits[0] * seconds))
    return failures


def music_off_failures(capture, who="player b"):
    """What the capture of a player whose settings switch the music off does not show: its clicks
    heard (the sound group plays), neither the menu music nor the match theme (the music group
    governs both)."""
    made, failure = heard_sounds(capture, who)
    if failure:
        return [failure]
    menu_chord, theme_chord, _, clicks = made
    failures = []
    if not clicks.any():
        failures.append("%s: no click heard, though its sound is on" % who)
    for heard, what in ((menu_chord, "menu music"), (theme_chord, "match theme")):
        if heard.any():
            failures.append("%s: the %s plays %.2f s into the capture, though its music is off" %
                            (who, what, int(np.argmax(heard)) * menus.WINDOW / menus.RATE))
    return failures


def write_settings(xxtea, home, music):
    """A home's settings file as the options write it, the sound on and the music switch MUSIC."""
    names = os.path.join(REPOSITORY, "game", "data", "GameDataNames.cs")
    key = setting(names, "CipherKey")
    path = os.path.join(home, "Documents", setting(names, "SettingsFile"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rows = [{"element": "settings", "attributes": []},
            {"element": "options", "attributes": [["sound", "1"], ["music", "1" if music else "0"], ["soldier", ""],
                                                  ["promptVersion", "1"], ["promptCounter", "0"]]}]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, path, key], input=json.dumps(rows),
                   text=True, check=True)


# The refusals: the first connection's switches, what the lobby names as refused, and the packet that
# the lobby must not send after it.
REFUSALS = {"login": ({"login": {"result": 1}}, "the login", "2/1"),
            "room": ({"open_result": 1}, "to open the room", "2/17")}
# The lobby's error panel (its middle and a point on it that its label leaves alone, world
# coordinates) and the panel's colour.
ERROR_PANEL = ((0, 0), (-140, 24), (170, 40, 40))
# A refused lobby's shots, and how long the player goes on in the main menu once online play is
# over: at least this many seconds and this many more shots (the menu's tweens run on the game's
# clock, frames come as fast as the machine makes them).
REFUSED_SHOT_EVERY = 10
MENU_SECONDS = 3
MENU_SHOTS = 12


def run_to_menu(player, bundle, work, config_port, servers, asked=lambda: True):
    """One player on a fresh home into the lobby, its download pointed at CONFIG_PORT, on until it
    has been in the main menu a while after online play is over (or for at most two minutes). The
    exit code, the log, the shots' folder, the seconds from the moment ASKED() first held (the
    configuration server saw the request) to the end of online play (None without one), and the
    player's peak memory (kB, /proc's VmHWM just before its end)."""
    shots = os.path.join(work, "shots")
    home = os.path.join(work, "home")
    for folder in (shots, home):
        shutil.rmtree(folder, ignore_errors=True)
    script = os.path.join(work, "input.txt")
    with open(script, "w") as out:
        out.write("\n".join(lobby_input("Lobby Tester")) + "\n")
    log = child_log(os.path.join(work, "player.log"))
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    command = [player, "--headless", "--data", bundle, "--home", home, "--view-size", menus.VIEW, "--frames", "100000",
               "--input", script, "--screenshot-every", str(REFUSED_SHOT_EVERY), "--out", shots]
    started = None
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment)
    peak = None
    try:
        # The player goes on in the main menu for a while once online play is over, then is asked to quit.
        over = None

        def shot_count():
            return len(os.listdir(shots)) if os.path.isdir(shots) else 0

        for _ in range(2400):
            if started is None and asked():
                started = time.monotonic()
            log.seek(0)
            if over is None and "Online play: over (" in log.read():
                over = (time.monotonic(), shot_count())
            if process.poll() is not None or (over is not None and time.monotonic() - over[0] > MENU_SECONDS and
                                              shot_count() - over[1] >= MENU_SHOTS):
                break
            time.sleep(0.05)
        if process.poll() is None:
            peak = peak_memory(process.pid)
            process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=60)
    finally:
        for child in [process] + servers:
            if child.poll() is None:
                child.kill()
    log.seek(0)
    return code, log.read(), shots, over[0] - started if over and started is not None else None, peak


def peak_memory(pid):
    """The process's peak resident memory in kB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def error_then_menu_failures(shots, text, what):
    """What the log and the shots do not show of a lobby that fails: an exception, the error panel
    with its message, then the main menu."""
    failures = []
    for bad in ("Exception", "NullReference"):
        if bad in text:
            failures.append("the player's log reports '%s'" % bad)
    frames = sorted(int(name[6:11]) for name in os.listdir(shots) if name.startswith("frame-")) if os.path.isdir(shots) else []
    middle, edge, red = ERROR_PANEL
    shown = [frame for frame in frames
             if menus.close(menus.pixel(Image.open(shot_file(shots, frame)).convert("RGB"), *edge), red)]
    if not shown:
        failures.append("no screenshot shows the lobby's error panel")
    elif not menus.inked(Image.open(shot_file(shots, shown[-1])).convert("RGB"), menus.box(middle[0], middle[1], 40, 10)):
        failures.append("the error panel of frame %d shows no message" % shown[-1])
    if not frames or (shown and frames[-1] <= shown[-1]):
        failures.append("no screenshot after the error panel's")
    else:
        menus.check_shots(shots, [(frames[-1], "MainMenu", False)], failures, what)
    return failures


def refused_lobby(player, bundle, work, case):
    """One player into the lobby, where the room server refuses its login or its room (REFUSALS):
    the failures seen in the server's record, the player's log and its screenshots."""
    switches, what, not_after = REFUSALS[case]
    os.makedirs(work, exist_ok=True)
    key = setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        json.dump({"key": key, "clock": SERVER_CLOCK, "time_limit": 120, "clients": [switches]}, out)
    rooms, rooms_log, port = start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_test_server.py"), "--rooms", rooms_file],
                                   work, "rooms")
    config, _, config_port = start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"),
                                    "--port", str(port), "--time-limit", "120"], work, "config")
    code, text, shots, _, _ = run_to_menu(player, bundle, work, config_port, [rooms, config])
    rooms_log.seek(0)
    sent, _ = sent_by(rooms_log.read().splitlines(), 0)

    failures = [] if code == 0 else ["the player's exit code %d" % code]
    # The error display says the refusal in words; the log adds the server's result.
    cause = "the game server refused %s" % what
    if "Online lobby: %s (result 1), back to MainMenu after the error display" % cause not in text:
        failures.append("the player's log does not name the refusal: no 'Online lobby: %s'" % cause)
    if "Online play: over (%s)" % cause not in text:
        failures.append("online play did not end on the refusal")
    if case == "room" and "2/3" not in sent:
        failures.append("the lobby opened no room: it sent %s" % sent)
    if not_after in sent:
        failures.append("the lobby sent %s after the refusal: %s" % (not_after, sent))
    return failures + error_then_menu_failures(shots, text, "refused " + case)


# The configuration servers that fail the lobby's download: the server's switches and the cause the
# lobby names. The download is given up within its deadline (10 s, the lobby's setting, from the
# request) or at once; the player is back in the main menu after the 2 s error display; a machine's
# slowness has BACK_SLACK seconds more.
# The player's peak memory stays under PEAK_MEMORY_KB (about 170 MB is usual; a body read up to the
# player's general 1 GiB limit passes 1.7 GB).
HOSTILE_CONFIGS = {
    "drip": (["--misbehave", "drip"], "the server configuration did not arrive within 10 s"),
    "endless": (["--misbehave", "endless"], "the server configuration is larger than 16384 bytes"),
    "silent": (["--misbehave", "silent"], "the server configuration did not arrive within 10 s"),
    "status500": (["--status", "500", "--body", "<html><body>Internal Server Error</body></html>"],
                  "the configuration server answered with HTTP status 500"),
}
CONFIG_DEADLINE = 10
ERROR_DISPLAY = 2
BACK_SLACK = 6
PEAK_MEMORY_KB = 600 * 1024


def hostile_config(player, bundle, work, case):
    """One player into the lobby, whose configuration server misbehaves (HOSTILE_CONFIGS): the
    failures seen in the player's log, its screenshots, its time and its memory."""
    switches, cause = HOSTILE_CONFIGS[case]
    os.makedirs(work, exist_ok=True)
    config, config_log, config_port = start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"),
                                             "--time-limit", "120"] + switches, work, "config")
    def asked():
        config_log.seek(0)
        return "/server.cfg" in config_log.read()

    code, text, shots, over, peak = run_to_menu(player, bundle, work, config_port, [config], asked)
    config_log.seek(0)
    served = config_log.read()
    failures = [] if code == 0 else ["the player's exit code %d" % code]
    if "/server.cfg" not in served:
        failures.append("the lobby did not ask for the configuration: %s" % served)
    if not re.search(r"^Online lobby: the server configuration '[^']*' did not download: %s$" % re.escape(cause), text, re.M):
        failures.append("the player's log does not name the cause: no '%s'" % cause)
    if "Online play: over (%s)" % cause not in text:
        failures.append("online play did not end on '%s'" % cause)
    bound = CONFIG_DEADLINE + ERROR_DISPLAY + BACK_SLACK
    if over is None or over > bound:
        failures.append("online play was not over within %d s of the request: %s" % (bound, over))
    if peak is None or peak > PEAK_MEMORY_KB:
        failures.append("the player's peak memory %s kB is above %d kB" % (peak, PEAK_MEMORY_KB))
    print("%s: online play over %s s after the request, peak memory %s kB" % (case, "%.1f" % over if over else None, peak))
    return failures + error_then_menu_failures(shots, text, "configuration " + case)


def shot_file(shots, frame):
    return os.path.join(shots, "frame-%05d.png" % frame)


def main(player, bundle, xxtea, work, case=None):
    if case is not None:
        failures = (refused_lobby if case in REFUSALS else hostile_config)(player, bundle, work, case)
        if failures:
            print("\n".join("FAIL: " + f for f in failures))
            print("the player's log, its shots and the server's record: %s" % work)
            return 1
        print("the %s lobby showed its error and went back to the main menu" % case)
        return 0

    os.makedirs(work, exist_ok=True)
    for name in "ab":
        shutil.rmtree(os.path.join(work, "shots-" + name), ignore_errors=True)
        shutil.rmtree(os.path.join(work, "home-" + name), ignore_errors=True)
    # The second player's options have the music switched off.
    write_settings(xxtea, os.path.join(work, "home-b"), music=False)
    key = setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        out.write('{"key": "%s", "clock": %d, "clock_rate": 1, "time_limit": 90}\n' % (key, SERVER_CLOCK))
    rooms, rooms_log, port = start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_test_server.py"), "--rooms", rooms_file],
                                   work, "rooms")
    # The room server's clock, SERVER_CLOCK when it started, has run at most this long by now.
    server_started = time.monotonic()
    config, config_log, config_port = start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"),
                                             "--port", str(port), "--time-limit", "90"], work, "config")
    lines = lobby_input("Lobby Tester")
    # The first player walks up and fires; the second stands.
    match_lines = {"a": walk_and_fire(wait=LOBBY_WAIT), "b": []}
    scripts = {}
    for name, more in match_lines.items():
        scripts[name] = os.path.join(work, "input-%s.txt" % name)
        with open(scripts[name], "w") as out:
            out.write("\n".join(lines + more) + "\n")
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)
    # Each player's sound: the first's the menu music, then the match level's theme and its hits'
    # sound; the second's only its clicks.
    captures = {name: os.path.join(work, "audio-%s.raw" % name) for name in "ab"}
    for capture in captures.values():
        if os.path.exists(capture):
            os.remove(capture)

    def play(name):
        log = child_log(os.path.join(work, "player-%s.log" % name))
        command = [player, "--headless", "--data", bundle, "--home", os.path.join(work, "home-" + name), "--view-size", menus.VIEW,
                   "--frames", str(FRAMES[name] + LOBBY_WAIT), "--input", scripts[name], "--screenshot-every", str(SHOT_EVERY),
                   "--out", os.path.join(work, "shots-" + name)]
        command, run_environment = menus.with_capture(command, environment, captures[name])
        return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=run_environment), log

    room_started = []
    codes, logs, record = two_players(lambda: play("a"), lambda: play("b"), [rooms, config], rooms_log, room_started)
    # The room was opened and its start time set before its start was seen: by the server's clock,
    # after SERVER_CLOCK and before the clock's reading then (however long a busy machine took the
    # first player to reach the lobby).
    clock_range = (SERVER_CLOCK - CLOCK_ESTIMATE_SLACK,
                   SERVER_CLOCK + (room_started[0] - server_started) * 1000.0 + CLOCK_ESTIMATE_SLACK)

    def on_clock(value):
        return clock_range[0] <= value <= clock_range[1]

    config_log.seek(0)
    served = config_log.read().splitlines()

    failures = []
    for name, code, log in zip("ab", codes, logs):
        if code != 0:
            failures.append("player %s's exit code %d" % (name, code))
        for bad in ("Exception", "NullReference", "Online lobby:"):
            if bad in log:
                failures.append("player %s's log reports '%s'" % (name, bad))
    if served.count("served /server.cfg 200") != 2:
        failures.append("the configuration was not downloaded twice: %s" % served)
    sent, payloads = sent_by(record, 0)
    sent_b, payloads_b = sent_by(record, 1)
    user = setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "LoginUser")
    zone = setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "LoginZone")
    room = setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName")
    expected_login = (counted(zone) + counted("") + counted(user)).hex()
    if payloads.get("1/3") != [expected_login]:
        failures.append("the login: %s" % payloads.get("1/3"))
    if "1/1" not in sent:
        failures.append("no heartbeat")
    # Basic match (kind 0) on the first mode: slot 0; 30 rooms at most.
    if payloads.get("2/1") != ["0000" + "0000" + "001e" + "0001"]:
        failures.append("the room list query: %s" % payloads.get("2/1"))
    # The room's description: the server time when it opened, by the clock's estimate.
    expected_open = (counted(room) + counted("") + struct.pack(">HHHH", 0, 8, 0, 1)).hex()
    opened = payloads.get("2/3", [])
    if len(opened) != 1 or not opened[0].startswith(expected_open) or \
            not on_clock(int(bytes.fromhex(opened[0][len(expected_open) + 4:]).decode("ascii"))):
        failures.append("the opened room: %s, expected %s and a time from %d to %d" %
                        ((opened, expected_open) + clock_range))
    # The lobby's three, then the match's owner publishing the map's units (room variable 2) as it
    # binds them.
    variables = payloads.get("2/17", [])
    if [v[:4] for v in variables[:4]] != ["0000", "0003", "0004", "0002"]:
        failures.append("the room variables: %s" % variables)
    else:
        data = bytes.fromhex(variables[0][8:])
        entries = qnet_rooms.object_entries(data)
        span = entries.get(game_key(26))
        if list(entries) != [game_key(26)] or data[span[0]] != 7 or \
                not on_clock(struct.unpack_from(">d", data, span[0] + 1)[0]):
            failures.append("the room's start time: %s, expected a time from %d to %d" % ((variables[0],) + clock_range))
    if "2/30" not in sent:
        failures.append("the owner did not start the room: %s" % sent)
    # The second player logs in as the next user, finds the first's room in the list (opened a few
    # seconds before) and joins it, as neither its opener nor its owner.
    if payloads_b.get("1/3") != [expected_login] or "login 1 2 %s" % user not in record:
        failures.append("the second login: %s" % payloads_b.get("1/3"))
    if payloads_b.get("2/1") != payloads.get("2/1"):
        failures.append("the second room list query: %s" % payloads_b.get("2/1"))
    if payloads_b.get("2/8") != ["0001" + "0000"] or "2/3" in sent_b or "2/30" in sent_b or "2/17" in sent_b:
        failures.append("the second player did not just join room 1: %s" % sent_b)
    if not record or record[-1] != "end empty":
        failures.append("the room server ended '%s'" % (record[-1] if record else ""))
    # The lobby loads the mode's match level, whose controller takes the client over.
    failures += match_failures(logs, payloads, work)
    # Each hit on the remote soldier plays its hit sound and sends the hit (request 23).
    failures += sound_failures(captures["a"], len(payloads.get("2/23", [])))
    failures += music_off_failures(captures["b"])
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("players' logs: %s, server record: %s" % (os.path.join(work, "player-a.log"), os.path.join(work, "rooms.log")))
        return 1
    print("the first lobby opened and started a room, the second joined it; in the match the first walked up to the "
          "second, hit it and left")
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] not in list(REFUSALS) + list(HOSTILE_CONFIGS)):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
