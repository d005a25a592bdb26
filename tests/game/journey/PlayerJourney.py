#!/usr/bin/python3
"""Emberline as a player meets it, one journey through every screen: two headless players on the
game's Data, each on a fresh home of its own, against the servers scripts/play embeds, started the
way it starts them (scripts/play_session.py): the game server in room mode, listing one room that is AGE
seconds old when the first player asks for the room list (its clock runs in real time), so the
match's clock runs out some twenty-five seconds after the players meet, and the configuration server
naming it.

The first player: title (a name typed into the prompt) -> main menu -> currency store, where two gem
packs are bought through the store stand-in (<home>/store.json) -> level menu -> loadout -> shop, where
the Grenade skill (10 coins, 300 gems) is bought and equipped in the first skill slot, and the laser sight in
the first equipment slot -> loadout -> main menu -> basic match -> lobby -> match, where it walks up
to the second on the HUD's pads and fires at it -> mission result (the match's earnings counted) ->
main menu. The second comes by the short way (title -> main menu -> lobby), stands, and leaves its
result for the main menu too. The guns other than the soldier's pistol unlock at level 3, so a fresh
home buys no weapon: the journey's purchase with the gems is the skill.

Then the first player restarts on the same home: no name prompt; the loadout shows the skill and the
laser sight in their slots, the top bar the currencies the first run ended with, and the saved files hold
them. Each screen's screenshot is checked by pixels at the places its layout says; the second's log
takes a hit from the user whose remote character it spawned, the first, whose log spawned the
second's user. With --window the first player plays both its runs in an SDL2 window on the display
(DISPLAY, VirtualDisplay.py's in the tests) with SDL's sound output into SDL's disk driver, whose capture
must hold the menu music, then the match level's theme and the sound of its hits landing. A
window's display link runs 30 frames a second where the headless player runs 60, so the window's
timetable (its scripted input, its screenshots and the frames they are checked at) has every frame
number halved: the same moments of real time as the headless one's.
  PlayerJourney.py <player> <game bundle> <xxtea reference> <work folder> [--window]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "menus"), ("tests", "game", "shop"), ("tests", "game", "online"), ("tests", "game", "result"),
               ("scripts",)):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerMenus as menus  # noqa: E402
import PlayerShop as shop  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
import PlayerResultRun as result  # noqa: E402
import play_session  # noqa: E402
from PlayerMenus import screens, tap, where, bar_button  # noqa: E402

SHOT_EVERY = 10
# A short name: the result's standings are counted down a column that a longer one's letters cross.
NAME = "Ash"
# Below the lobby's 290 s, so both join it (the second within fifteen seconds of the first's room
# list); the match (300 s) has the rest left.
AGE = 275
PACKS = ["Pack B4", "Pack B3"]  # gems 225 and 110 (on the gem tab): with the fresh home's 20, enough for the skill's 300
SKILL_SLOT = shop.at(screens.SLOTS, "Slot 1")
FIRST_CELL = (shop.LIST_X, shop.FIRST_CELL_Y)
BASIC_MATCH = 610
# The first, who joins the listed room first, stands at the anchor where the camera looks at the
# other's: it walks down the move pad, and fires long enough to defeat the second (five of the
# pistol's shots), which earns the match's coins.
FIRE_FOR = 450
# The first run of the first player, frame by frame (about 60 a second).
MENUS = (["20 text " + NAME, "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
         + tap(70, where(screens.MAIN_BUTTONS, "Store Button")) + tap(85, screens.tab_button("Tab Panel A")[2:4])
         + tap(100, where(screens.packs(), PACKS[0])) + tap(140, where(screens.packs(), PACKS[1]))
         + tap(180, bar_button("Levels Bar Button")) + tap(210, shop.LOADOUT)
         + tap(250, SKILL_SLOT) + tap(290, FIRST_CELL) + tap(310, shop.BUY) + tap(330, shop.EQUIP) + tap(350, shop.CLOSE)
         + tap(390, shop.SLOT3) + tap(430, FIRST_CELL) + tap(450, shop.BUY) + tap(470, shop.EQUIP) + tap(490, shop.CLOSE)
         + tap(530, shop.DONE) + tap(570, bar_button("Back Button")))
# The second starts once the first has joined the listed room, so that it joins second whatever the
# two players' start-up takes (a window's takes longer than a headless run's), and takes the lobby
# test's taps into the room. Both estimate the server's running clock, so both matches run out at
# once, and each one's standings, taken then, hold the other, who leaves the room only after its
# time-up stamp. Each leaves its result well after the match's end by its own frames (a slow machine's
# frames only bring the leave later).
LEAVE_FRAME = {"a": 2500, "b": 1900}
FRAMES = {"a": 2750, "b": 2050}
FIRST_RUN = MENUS + lobby.basic_match_taps(BASIC_MATCH) + lobby.walk_and_fire(BASIC_MATCH, -30, FIRE_FOR) + tap(LEAVE_FRAME["a"], result.LEAVE)
SECOND_PLAYER = lobby.lobby_input("Tester B") + tap(LEAVE_FRAME["b"], result.LEAVE)
# The room server's record of the first player's room join (connection 0, request 8).
FIRST_JOINED = "packet 0 2 8 "
# The restart: title -> main menu -> level menu -> loadout.
RESTART = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
           + tap(100, shop.LOADOUT))
RESTART_FRAMES = 160

# The menu screens the first run shows (menus.check_shots: frame, level, name prompt shown).
MENU_SHOTS = [(10, "Title", True), (30, "Title", False), (60, "MainMenu", False), (90, "CurrencyStore gems", False),
              (170, "CurrencyStore gems", False), (200, "LevelMenu", False), (600, "MainMenu", False)]
RESTART_SHOTS = [(10, "Title", False), (60, "MainMenu", False), (90, "LevelMenu", False)]
# (frame, what, world point, frame colour) of the loadout and the shop (shop.check_marks).
SHOP_MARKS = [
    (240, "the Marshal's pistol in the gun slot", shop.slot_icon("Slot 0"), "icon_gun13"),
    (240, "an empty skill slot", (SKILL_SLOT[0] - 25, SKILL_SLOT[1]), "slot"),
    (300, "the Grenade skill's icon in the first cell", (shop.LIST_X - 52, shop.FIRST_CELL_Y), "icon_skill0"),
    (300, "the buy button", (shop.BUY[0] - 28, shop.BUY[1]), "small_button"),
    (380, "the Grenade skill in the first skill slot", shop.slot_icon("Slot 1"), "icon_skill0"),
    (440, "the laser sight's icon in the first cell", (shop.LIST_X - 52, shop.FIRST_CELL_Y), "icon_equip0"),
    (520, "the Grenade skill in the first skill slot", shop.slot_icon("Slot 1"), "icon_skill0"),
    (520, "the laser sight in the first equipment slot", shop.slot_icon("Slot 3"), "icon_equip0"),
]
RESTART_MARKS = [
    (150, "the Grenade skill kept in the first skill slot", shop.slot_icon("Slot 1"), "icon_skill0"),
    (150, "the laser sight kept in the first equipment slot", shop.slot_icon("Slot 3"), "icon_equip0"),
    (150, "the Marshal's pistol kept in the gun slot", shop.slot_icon("Slot 0"), "icon_gun13"),
]
# The currencies: the fresh home's 500 coins and 20 gems, the packs' 225 and 110 gems, the skill's
# 10 coins and 300 gems, the laser sight's 12 coins (12.5 in its record) and 2 gems.
AFTER_SHOP = (500 - 10 - 12, 20 + 225 + 110 - 300 - 2)


def store_file(home):
    """The menus' store file, with a purchased payment for each of the journey's packs."""
    menus.store_file(home)
    path = os.path.join(home, "store.json")
    with open(path) as source:
        config = json.load(source)
    config["payments"] = config["payments"] * len(PACKS)
    with open(path, "w") as out:
        json.dump(config, out, indent=1)


def start_servers(work):
    """The two servers as scripts/play starts them, the room server listing the journey's room."""
    key = lobby.setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    room = lobby.setting(os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs"), "RoomName")
    rooms_file = os.path.join(work, "rooms.json")
    with open(rooms_file, "w") as out:
        json.dump({"key": key, "clock": result.SERVER_CLOCK, "clock_rate": 1, "time_limit": 120,
                   "rooms": [{"name": room, "mode": 0, "age": AGE, "aged_from": "first_list"}]}, out)
    net = play_session.NET_SERVERS
    rooms_pid, rooms_port = play_session.start_server(
        ["/usr/bin/python3", os.path.join(net, "qnet_test_server.py"), "--rooms", rooms_file], os.path.join(work, "rooms.log"))
    try:
        config_pid, config_port = play_session.start_server(
            ["/usr/bin/python3", os.path.join(net, "qnet_config_server.py"), "--host", "127.0.0.1", "--port", str(rooms_port),
             "--time-limit", "120"], os.path.join(work, "config.log"))
    except SystemExit:
        play_session.stop([rooms_pid])
        raise
    return [rooms_pid, config_pid], "http://127.0.0.1:%d/server.cfg" % config_port


# How many times fewer frames a second than 60 a player runs: headless 1, in a window 2.
HEADLESS, WINDOW = 1, 2


def paced(lines, pace):
    """Scripted input lines at PACE: each frame number divided by it."""
    return ["%d %s" % (int(frame) // pace, rest) for frame, rest in (line.split(" ", 1) for line in lines)]


def paced_checks(checks, pace):
    """Screenshot checks (frame first) at PACE."""
    return [(check[0] // pace,) + tuple(check[1:]) for check in checks]


def write_input(path, lines):
    with open(path, "w") as out:
        out.write("\n".join(sorted(lines, key=lambda line: int(line.split()[0]))) + "\n")


def play(player, bundle, work, name, lines, frames, environment, window=False, home=None, capture=None):
    """A player's run on HOME (by default the work folder's home-NAME), headless or in a window with
    its sound captured in CAPTURE (the timetable of LINES and FRAMES, written for 60 frames a second,
    paced for the window), its screenshots in shots-NAME; the process and its log."""
    pace = WINDOW if window else HEADLESS
    how = ("--headless",)
    if window:
        how = ("--window", "--audio", "sdl")
        environment = dict(environment, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
    script = os.path.join(work, "input-%s.txt" % name)
    write_input(script, paced(lines, pace))
    shots = os.path.join(work, "shots-" + name)
    shutil.rmtree(shots, ignore_errors=True)
    log = lobby.child_log(os.path.join(work, "player-%s.log" % name))
    command = [player] + list(how) + ["--data", bundle, "--home", home or os.path.join(work, "home-" + name),
               "--view-size", menus.VIEW, "--frames", str(frames // pace), "--input", script, "--screenshot-every", str(SHOT_EVERY // pace), "--out", shots]
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log


def wait_for(path, text, process, timeout):
    """Whether the file at PATH came to hold TEXT within TIMEOUT seconds, while PROCESS ran."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path) as record:
            if text in record.read():
                return True
        if process.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def online_round(player, bundle, work, failures, window, first=(FIRST_RUN, FRAMES["a"]), second=(SECOND_PLAYER, FRAMES["b"])):
    """Both players' first runs against the servers (by default the journey's input and frames of
    each), the first's in a window with WINDOW; their logs."""
    servers, address = start_servers(work)
    environment = dict(os.environ, EMBERLINE_SERVER_CONFIG=address)
    players = []
    try:
        players.append(play(player, bundle, work, "a", first[0], first[1], environment, window,
                            capture=os.path.join(work, "audio-a.raw")))
        if not wait_for(os.path.join(work, "rooms.log"), FIRST_JOINED, players[0][0], 180):
            failures.append("the first player did not join the room (no '%s' in rooms.log)" % FIRST_JOINED.strip())
        players.append(play(player, bundle, work, "b", second[0], second[1], environment))
        codes = [process.wait(timeout=240) for process, _ in players]
    finally:
        for process, _ in players:
            if process.poll() is None:
                process.kill()
        play_session.stop(servers)
    logs = []
    for name, code, (_, log) in zip("ab", codes, players):
        log.seek(0)
        logs.append(log.read())
        if code != 0:
            failures.append("player %s: exit code %d" % (name, code))
    return logs


# The result screen and its top bar stop the count sound when the count is over, which warns when
# there was nothing to count up (the sound never played): a warning, not a fault.
KNOWN_LINES = ("Sounds/Count missing",)


def check_log(log, failures, label):
    for line in log.splitlines():
        bad = [b for b in ("Exception", "NullReference", "could not call", "couldn't be loaded", " missing", "Online lobby:")
               if b in line]
        if bad and line.strip() not in KNOWN_LINES:
            failures.append("%s: the log reports '%s'" % (label, line.strip()))


def check_hit(logs, work, failures):
    """The second took a hit from the user whose remote character it spawned; the first spawned
    another user's, the second's."""
    spawned = [re.findall(r"^Online match: remote character of user (\d+) \(\S+\) spawned at", log, re.M) for log in logs]
    hits = re.findall(r"^Online match: a hit of (\d+) from user (\d+) taken, health (-?\d+) to (-?\d+)$", logs[1], re.M)
    if not spawned[0] or not spawned[1] or spawned[0][0] == spawned[1][0]:
        failures.append("the players did not meet: the first spawned users %s, the second %s" % tuple(spawned))
    elif not hits:
        failures.append("the second player took no hit")
    else:
        damage, attacker, before, after = hits[0]
        if attacker != spawned[1][0] or int(after) != int(before) - int(damage) or int(damage) <= 0:
            failures.append("the second player's hit (%s from user %s, health %s to %s) is not the first's (user %s)"
                            % (damage, attacker, before, after, spawned[1][0]))
    # The first, behind its soldier, sees the second's; the second's soldier stands where the first
    # comes, and hides it.
    shots = lobby.screenshots(os.path.join(work, "shots-a"))
    if not any(count >= 2 for _, count in shots):
        failures.append("no match screenshot of the first player shows the other's soldier beside its own")


def saved(xxtea, home, failures, label):
    """The saved coins, gems, equipped skill and laser sight of a home."""
    players = shop.decode(xxtea, home, "players.sav")
    skills = shop.decode(xxtea, home, "skills.sav") or []
    equipment = shop.decode(xxtea, home, "equipment.sav") or []
    coins = int(float(players[0].get("globalFloat1"))) if players else None
    gems = int(float(players[0].get("globalFloat2"))) if players else None
    grenade = [row for row in skills if row.get("key") == "skill0"]
    laser = [row for row in equipment if row.get("key") == "equip0"]
    for what, rows in (("the Grenade skill", grenade), ("the laser sight", laser)):
        if not rows or rows[0].get("owned") != "1" or rows[0].get("equipped") != "1":
            failures.append("%s: the saved files do not hold %s owned and equipped: %s" % (label, what, rows))
    return coins, gems


def check_music(capture, failures, label):
    """The capture of a window's run holds the menu music."""
    music = menus.sound("MenuTheme")
    if not os.path.exists(capture) or os.path.getsize(capture) < 2 * 4 * menus.RATE:
        failures.append("%s in a window: SDL's disk driver captured less than a second in %s" % (label, capture))
    elif not (menus.tone_levels(capture, music) > menus.HEARD).all(axis=1).any():
        failures.append("%s in a window: its sound holds no menu music (%s Hz)" % (label, music))


def restart(player, bundle, work, home, window, failures):
    """The first player's second run, on its home; its screenshots' folder."""
    capture = os.path.join(work, "restart-audio.raw")
    process, log = play(player, bundle, work, "restart", RESTART, RESTART_FRAMES, dict(os.environ), window, home, capture)
    code = process.wait(timeout=120)
    log.seek(0)
    if code != 0:
        failures.append("the restart: exit code %d" % code)
    check_log(log.read(), failures, "the restart")
    if window:
        check_music(capture, failures, "the restart")
    return os.path.join(work, "shots-restart")


def main(player, bundle, xxtea, work, window=None):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home-a")
    store_file(home)
    failures = []
    # The first player's pace; the second always plays headless.
    pace = WINDOW if window else HEADLESS

    logs = online_round(player, bundle, work, failures, window)
    for name, log in zip("ab", logs):
        check_log(log, failures, "player " + name)
    shots = os.path.join(work, "shots-a")
    menus.check_shots(shots, paced_checks(MENU_SHOTS, pace), failures, "the first run")
    shop.check_marks(shots, paced_checks(SHOP_MARKS, pace), failures, "the first run")
    check_hit(logs, work, failures)
    result.check_screens(shots, "a", failures, LEAVE_FRAME["a"] // pace, pace)
    result.check_screens(os.path.join(work, "shots-b"), "b", failures, LEAVE_FRAME["b"])
    if window:
        # Each hit on the remote soldier plays its hit sound and sends the hit (request 23).
        with open(os.path.join(work, "rooms.log")) as record:
            _, payloads = lobby.sent_by(record.read().splitlines(), 0)
        failures += lobby.sound_failures(os.path.join(work, "audio-a.raw"), len(payloads.get("2/23", [])),
                                         "the first run in a window", to_end=False)
    coins, gems = saved(xxtea, home, failures, "the first run")
    if coins is None or coins <= AFTER_SHOP[0] or gems != AFTER_SHOP[1]:
        failures.append("the first run saved %s coins and %s gems, not the match's earnings on %d coins and %d gems"
                        % ((coins, gems) + AFTER_SHOP))

    # The restart on the same home, in the same way as the first run.
    again = restart(player, bundle, work, home, window, failures)
    menus.check_shots(again, paced_checks(RESTART_SHOTS, pace), failures, "the restart")
    kept = shop.check_marks(again, paced_checks(RESTART_MARKS, pace), failures, "the restart")
    last = (FRAMES["a"] - SHOT_EVERY) // pace
    ended = Image.open(os.path.join(shots, "frame-%05d.png" % last)).convert("RGB")
    for label in ("Coins Label", "Name Label"):
        box = menus.label_box(label)
        loadout = kept.get(RESTART_MARKS[0][0] // pace)
        if loadout is not None and ImageChops.difference(ended.crop(box), loadout.crop(box)).getbbox():
            failures.append("the restart: the top bar's %s differs from the first run's end" % label)
    if saved(xxtea, home, failures, "the restart") != (coins, gems):
        failures.append("the restart changed the saved currencies")

    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the players' logs and screenshots are in %s" % work)
        return 1
    print("title -> main menu -> store (two gem packs) -> shop (Grenade and the laser sight bought and equipped) -> loadout -> "
          "match (met, walked, hit) -> result (%d coins after the match) -> main menu; the restart kept the name, the "
          "currencies and the equipment" % coins)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6) or sys.argv[5:] not in ([], ["--window"]):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
