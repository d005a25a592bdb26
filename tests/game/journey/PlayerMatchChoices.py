#!/usr/bin/python3
"""Every map and match kind as a player chooses them: rounds of two headless players on the game's
Data, each on a fresh home, driven by scripted taps only from the title through the main menu's
map buttons (map C by its match pop-up) and the level menu's "Basic" or "Flag" into the lobby and
its match level, against a game server in room mode and the configuration server naming it. The
first player of a round opens the room and owns it; the second, started once the room has
started, finds and joins it.

Each round checks that the lobby asked for the mode slot of the chosen map and kind, that both
players' match level is the chosen map in the chosen kind (their logs), that both saw the other's
soldier spawn, that the owner bound the map's units and published them in the room, that a flag
match's owner placed a flag in full form once the second came and a basic match's did not, that
each player's last screenshot shows the match on the chosen map's own ground colour (each map's
ground has its own), that a late screenshot shows a soldier in it, and that the first screenshot of
each player's match shows its own soldier at its team's anchor (the owner's B, the second's A) on
the screen's middle and clear of the HUD. Each player runs until its
log shows the other's soldier (the owner of a flag match also its flag placed, the second its
match's clock) and it has taken a few screenshots more, and is then ended as the system ends it
(SIGTERM: the quit sequence runs and it exits 0). Each map is chosen once; the rounds play at the
same time.
  PlayerMatchChoices.py <player> <game bundle> <work folder>
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
NET_TESTS = os.path.join(REPOSITORY, "tests", "plugins", "net")
for folder in (("tests", "game", "menus"), ("tests", "game", "online"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerMenus as menus  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
import match_hud as hud  # noqa: E402
import match_levels  # noqa: E402
import soldier_pixels  # noqa: E402
from PIL import Image  # noqa: E402
from PlayerMenus import screens, tap, where  # noqa: E402

# (round, map button, level menu button, match level, mode, match kind). Map C opens the pop-up,
# whose kind press leads on to the level menu, whose button chooses the kind the match plays.
ROUNDS = [
    ("a-flag", "Map A Button", "Level Button 2", "MatchModeA", 0, 1),
    ("b-basic", "Map B Button", "Level Button 1", "MatchModeB", 1, 0),
    ("c-flag", "Map C Button", "Level Button 2", "MatchModeC", 2, 1),
]
POPUP_KINDS = {0: "Popup Basic Button", 1: "Popup Flag Button"}
# About 60 frames a second: the main menu shows from frame 70, the level menu some 30 frames after
# a map's tap; the first player is in its match by about frame 300.
MAIN_MENU = 70
# A player's frame budget: far more than a round takes. Each player is ended (SIGTERM: the quit
# sequence runs and it exits 0) once its log shows what its round checks and it has taken
# SHOTS_AFTER more screenshots in its match.
FRAMES = 60 * 200
SHOT_EVERY = 50
SHOTS_AFTER = 3
# How long a round may take (wall-clock seconds) before its players are ended whatever they show.
ROUND_LIMIT = 180
# The screenshots late in each player's run, in its match, of which one at least must show a
# soldier.
LATE_SHOTS = 4


def popup_button(name):
    """The world point of a button of the main menu's pop-up."""
    _, x, y, _ = screens.POPUP
    bx, by = where(screens.POPUP_BUTTONS, name)
    return x + bx, y + by


def round_input(name, map_button, level_button, kind):
    """The taps of a round: a name into the title's prompt, Play, the map, (for map C its pop-up's
    kind), then the level menu's button."""
    lines = ["20 text " + name, "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
    lines += tap(MAIN_MENU, where(screens.MAIN_BUTTONS, map_button))
    frame = MAIN_MENU + 30
    if map_button == "Map C Button":
        lines += tap(frame, popup_button(POPUP_KINDS[kind]))
        frame += 30
    return lines + tap(frame, where(screens.LEVEL_BUTTONS, level_button))


# How many times fewer frames a second than the headless 60 a window's display link runs.
WINDOW_PACE = 2


def paced(lines, pace):
    """Scripted input lines whose frame numbers (written for 60 frames a second) are divided by
    PACE; the lines timed by the game's clock stay as they are."""
    return [line if line.startswith("+") else "%d %s" % (int(line.split(" ", 1)[0]) // pace, line.split(" ", 1)[1])
            for line in "\n".join(lines).split("\n")]


def play(player, bundle, work, label, lines, frames, environment, window=False, shot_every=SHOT_EVERY, script=None):
    """A player's run, headless or (WINDOW) in an SDL2 window on the display without sound, with a
    screenshot every SHOT_EVERY frames, whose timetable (LINES, FRAMES and SHOT_EVERY, written for 60
    frames a second) is paced for the window's 30. With SCRIPT (a named pipe that the caller writes
    LINES and later touches to) the player reads its input from there instead of a file of LINES."""
    pace = WINDOW_PACE if window else 1
    how = ["--window", "--audio", "null"] if window else ["--headless"]
    if window:
        environment = dict(environment, SDL_VIDEODRIVER="x11")
    if script is None:
        script = os.path.join(work, "input-%s.txt" % label)
        with open(script, "w") as out:
            out.write("\n".join(paced(lines, pace)) + "\n")
    shots = os.path.join(work, "shots-" + label)
    shutil.rmtree(shots, ignore_errors=True)
    home = os.path.join(work, "home-" + label)
    shutil.rmtree(home, ignore_errors=True)
    log = lobby.child_log(os.path.join(work, "player-%s.log" % label))
    command = [player] + how + ["--data", bundle, "--home", home, "--view-size", menus.VIEW, "--frames", str(frames // pace),
                                "--input", script, "--screenshot-every", str(shot_every // pace), "--out", shots]
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log


def servers(folder, limit=ROUND_LIMIT, end_when_empty=True):
    """A round's game server in room mode and the configuration server naming it, in FOLDER, each
    ending after LIMIT seconds (the room server also once every player that came has gone, unless
    not END_WHEN_EMPTY): the room server and its log, the configuration server and the players'
    environment."""
    key = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(folder, "rooms.json")
    with open(rooms_file, "w") as out:
        out.write('{"key": "%s", "clock": %d, "clock_rate": 1, "time_limit": %d, "end_when_empty": %s}\n' % (
            key, lobby.SERVER_CLOCK, limit, "true" if end_when_empty else "false"))
    rooms, rooms_log, port = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_test_server.py"), "--rooms",
                                          rooms_file], folder, "rooms")
    config, _, config_port = lobby.start(["/usr/bin/python3", os.path.join(NET_TESTS, "qnet_config_server.py"), "--port",
                                          str(port), "--time-limit", str(limit)], folder, "config")
    return rooms, rooms_log, config, dict(os.environ, EMBERLINE_SERVER_CONFIG="http://127.0.0.1:%d/server.cfg" % config_port)


def log_text(log):
    # Read through a descriptor of its own: the log's is shared with the player, whose appends move
    # the shared offset, so a write between a seek and the read would leave the read at the end.
    with open(log.name, errors="replace") as own:
        return own.read()


def shot_count(folder):
    return len([n for n in os.listdir(folder) if n.endswith(".png")]) if os.path.isdir(folder) else 0


def play_until(folder, starters, ends, servers_made, shots_after=0):
    """A round's two players (STARTERS make each process and its log) against SERVERS_MADE (the
    room server, its log and the configuration server): the first, then the second once the first
    has started its room. Each is ended once its log holds every pattern of its entry of ENDS and
    it has taken SHOTS_AFTER more screenshots since, or once the round's limit passed. Their exit
    codes, logs and the room server's record."""
    rooms, rooms_log, config = servers_made
    made = []
    try:
        made.append(starters[0]())
        for _ in range(1200):
            if "packet 0 2 30 " in log_text(rooms_log) or made[0][0].poll() is not None:
                break
            time.sleep(0.05)
        made.append(starters[1]())
        limit = time.monotonic() + ROUND_LIMIT
        seen = [None, None]
        waiting = [0, 1]
        while waiting and time.monotonic() < limit:
            for index in list(waiting):
                process, log = made[index]
                shots = shot_count(os.path.join(folder, "shots-" + ("first", "second")[index]))
                if seen[index] is None and all(re.search(end, log_text(log), re.M) for end in ends[index]):
                    seen[index] = shots
                if process.poll() is not None or (seen[index] is not None and shots >= seen[index] + shots_after):
                    waiting.remove(index)
            time.sleep(0.1)
        for process, _ in made:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        codes = [process.wait(timeout=60) for process, _ in made]
        rooms.wait(timeout=20)
    finally:
        for process in [rooms, config] + [process for process, _ in made]:
            if process.poll() is None:
                process.kill()
    return codes, [log_text(log) for _, log in made], log_text(rooms_log).splitlines()


# What each player's log must show before it is ended: the other's soldier (and, for the flag
# match's owner, its flag placed) and, for the second, its match's clock.
SPAWNED = r"^Online match: remote character of user \d+ \(\S+\) spawned at"
PLACED = r"^Online match: the flag of team 1 placed at"


def one_round(player, bundle, work, round_name, map_button, level_button, kind):
    """Both players of a round against servers of its own; their exit codes, logs and the room
    server's record."""
    folder = os.path.join(work, round_name)
    os.makedirs(folder, exist_ok=True)
    rooms, rooms_log, config, environment = servers(folder)
    codes, logs, record = play_until(folder, [
        lambda: play(player, bundle, folder, "first", round_input("First", map_button, level_button, kind), FRAMES, environment),
        lambda: play(player, bundle, folder, "second", round_input("Second", map_button, level_button, kind), FRAMES,
                     environment)],
        [[SPAWNED] + ([PLACED] if kind == 1 else []), [SPAWNED, r"^Match HUD: "]], (rooms, rooms_log, config), SHOTS_AFTER)
    return codes, logs, record, folder


def ground_map(shown):
    """The match level whose ground colour a lit ground pixel shows: the one whose material's
    colour it is nearest to once both are scaled to the same brightness (the light scales them
    alike)."""
    def share(rgb):
        total = float(sum(rgb)) or 1.0
        return [c / total for c in rgb]
    seen = share(shown)
    grounds = {level: share(match_levels.LEVEL_MATERIALS[material]) for level, material in match_levels.GROUNDS.items()}
    return min(grounds, key=lambda level: sum((a - b) ** 2 for a, b in zip(seen, grounds[level])))


def match_view_failures(path, who, level):
    """What a screenshot lacks of a match on LEVEL: the HUD's two pads and, between them, the lit
    ground of that level's colour rather than the menus' backdrop or another map's ground."""
    if path is None:
        return ["the %s player took no screenshot" % who]
    image = Image.open(path).convert("RGB")
    failures = []
    for (name, x, y), frame in ((hud.MOVE_PAD, "pad_move"), (hud.FIRE_PAD, "pad_fire")):
        colour = next(rgb for frame_name, _, _, rgb in hud.FRAMES if frame_name == frame)
        # Beside the dot that marks the pad's middle.
        shown = menus.pixel(image, x - hud.PAD_RADIUS / 2, y)
        if not menus.close(shown, colour):
            failures.append("the %s player's last screenshot shows %s, not the %s's colour %s" % (who, shown, name, colour))
    ground = menus.pixel(image, 0, 60)
    if max(ground) < 60 or ground_map(ground) != level:
        failures.append("the %s player's last screenshot shows %s above the HUD, not the lit ground of %s (%s)" % (
            who, ground, level, match_levels.GROUNDS[level]))
    return failures


# Where the HUD draws, as (what, centre x, centre y, width, height) in the interface's world units:
# the pads, the buttons, the rounds' texts beside Load, the skill icons and the band of texts, icons
# and buttons along the top.
HUD_AREAS = ([(name, x, y, 2 * hud.PAD_RADIUS, 2 * hud.PAD_RADIUS) for name, x, y in (hud.MOVE_PAD, hud.FIRE_PAD)]
             + [(name, x, y) + hud.frame_size(frame) for name, frame, x, y, _, _ in hud.BUTTONS]
             + [(name, x, y, 30, 14) for name, x, y, _ in hud.TEXTS if y < 100]
             + [(name, x, y, 30, 14) for name, x, y, _, _ in hud.WORDS if y < 100]
             + [(name, x, y, 28, 20) for name, x, y in hud.SKILL_ICONS] + [("top band", 0, 130, 480, 60)])
# Pixels around the soldier's skin (its head and hands) that its gun and body take, and below it
# its legs and the ring at its feet.
SOLDIER_MARGIN = 12
SOLDIER_BELOW = 30
# The camera holds the player's soldier in the screen's middle, where the HUD leaves room around it
# for the soldiers within a few units of it: its skin's middle lies this near the screen's centre.
CENTRE_NEAR = 30
# How far from the middle of its skin a soldier's skin reaches on the screen.
SOLDIER_REACH = 40


def first_match_shot(folder):
    """The first screenshot of a player's match: the first that shows the move pad."""
    _, x, y = hud.MOVE_PAD
    colour = next(rgb for frame_name, _, _, rgb in hud.FRAMES if frame_name == "pad_move")
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".png")) if os.path.isdir(folder) else []:
        if menus.close(menus.pixel(Image.open(os.path.join(folder, name)).convert("RGB"), x - 40, y), colour):
            return os.path.join(folder, name)
    return None


def own_soldier_failures(path, who):
    """What a screenshot of a match lacks of the player's own soldier: it is on the screen, in its
    middle, and no part of the HUD covers it. The soldier's skin in view must be the player's own:
    at the start the other soldier is far away, at the other anchor."""
    if path is None:
        return ["the %s player took no screenshot of its match" % who]
    image = Image.open(path).convert("RGB")
    width, height = image.size
    skin = soldier_pixels.skin_points(image, letters_apart=True)
    if len(skin) < 6:
        return ["the %s player's match screenshot %s shows no soldier" % (who, os.path.basename(path))]
    # The soldier is where most of the skin is.
    centre_x, centre_y = sorted(x for x, _ in skin)[len(skin) // 2], sorted(y for _, y in skin)[len(skin) // 2]
    skin = [(x, y) for x, y in skin if abs(x - centre_x) <= SOLDIER_REACH and abs(y - centre_y) <= SOLDIER_REACH]
    left, right = min(x for x, _ in skin) - SOLDIER_MARGIN, max(x for x, _ in skin) + SOLDIER_MARGIN
    top, bottom = min(y for _, y in skin) - SOLDIER_MARGIN, max(y for _, y in skin) + SOLDIER_BELOW
    failures = []
    if left < 0 or top < 0 or right >= width or bottom >= height:
        failures.append("the %s player's soldier in %s reaches past the screen's edge (%d, %d to %d, %d)" % (
            who, os.path.basename(path), left, top, right, bottom))
    middle = ((min(x for x, _ in skin) + max(x for x, _ in skin)) / 2, (min(y for _, y in skin) + max(y for _, y in skin)) / 2)
    if abs(middle[0] - width / 2) > CENTRE_NEAR or abs(middle[1] - height / 2) > CENTRE_NEAR:
        failures.append("the %s player's soldier in %s stands at %s, not in the screen's middle (%d, %d)" % (
            who, os.path.basename(path), middle, width / 2, height / 2))
    for name, x, y, w, h in HUD_AREAS:
        area_left, area_top = menus.point(x - w / 2, y + h / 2)
        if left < area_left + w and area_left < right and top < area_top + h and area_top < bottom:
            failures.append("the %s player's soldier in %s (%d, %d to %d, %d) lies under the HUD's %s" % (
                who, os.path.basename(path), left, top, right, bottom, name))
    return failures


def player_failures(who, code, log, owner, level, kind):
    """What a player's run lacks: a clean exit, a log without errors, and the chosen map in the
    chosen kind as its match (as the room's owner for the first)."""
    failures = []
    if code != 0:
        failures.append("the %s player's exit code %d" % (who, code))
    for bad in ("Exception", "NullReference", "Online lobby:", "is not one of this map's"):
        if bad in log:
            failures.append("the %s player's log reports '%s'" % (who, bad))
    kind_name = "flag" if kind == 1 else "basic"
    expected = "Online match: %s, the %s match%s" % (level, kind_name, ", as the room's owner" if owner else "")
    if not re.search("^" + re.escape(expected) + "$", log, re.M):
        failures.append("the %s player's match is not '%s': %s" % (
            who, expected, re.findall(r"^Online match: Match.*$", log, re.M)))
    return failures


def round_failures(codes, logs, record, folder, level, mode, kind):
    failures = []
    for who, code, log, owner in zip(("first", "second"), codes, logs, (True, False)):
        failures += player_failures(who, code, log, owner, level, kind)
        if not re.search(r"^Online match: remote character of user \d+ \(\S+\) spawned at", log, re.M):
            failures.append("the %s player saw no other soldier spawn" % who)
        shots = lobby.screenshots(os.path.join(folder, "shots-" + who))
        failures += match_view_failures(os.path.join(folder, "shots-" + who, shots[-1][0]) if shots else None, who, level)
        # Each stands at its team's anchor (the owner at B, the second at A) in its camera's view.
        if not any(count >= 1 for _, count in shots[-LATE_SHOTS:]):
            failures.append("no late screenshot of the %s player shows a soldier: %s" % (who, shots[-LATE_SHOTS:]))
        failures += own_soldier_failures(first_match_shot(os.path.join(folder, "shots-" + who)), who)
    slot = mode + 3 * kind
    for client in (0, 1):
        _, payloads = lobby.sent_by(record, client)
        queries = payloads.get("2/1", [])
        if not queries or any(q[:4] != "%04x" % slot for q in queries):
            failures.append("client %d's room list queries %s do not ask for mode slot %d" % (client, queries, slot))
    _, owner = lobby.sent_by(record, 0)
    variables = owner.get("2/17", [])
    if not any(v.startswith("0002") for v in variables):
        failures.append("the owner published no units: %s" % variables)
    # The lobby's empty flag variables are "00030003120000" and "00040003120000"; a placed flag is
    # its full form.
    placed = [v for v in variables if v[:4] in ("0003", "0004") and len(v) > len("00030003120000")]
    if kind == 1 and not placed:
        failures.append("the flag match's owner placed no flag: %s" % variables)
    if kind == 0 and placed:
        failures.append("the basic match's owner placed a flag: %s" % placed)
    return failures


def main(player, bundle, work):
    os.makedirs(work, exist_ok=True)
    failures = []
    # The rounds play at once, each against servers of its own.
    with concurrent.futures.ThreadPoolExecutor(len(ROUNDS)) as pool:
        played = [pool.submit(one_round, player, bundle, work, round_name, map_button, level_button, kind)
                  for round_name, map_button, level_button, _, _, kind in ROUNDS]
    for (round_name, _, _, level, mode, kind), outcome in zip(ROUNDS, played):
        codes, logs, record, folder = outcome.result()
        failures += ["%s: %s" % (round_name, f) for f in round_failures(codes, logs, record, folder, level, mode, kind)]
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and records under " + work)
        return 1
    print("ok: %d rounds, maps A, B and C, flag and basic matches, chosen by taps" % len(ROUNDS))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
