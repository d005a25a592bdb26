#!/usr/bin/python3
"""Every skill and piece of equipment the shop sells, bought, equipped and used in one match of two
headless players on the game's Data, against a game server in room mode and the configuration
server naming it. Each player starts on a home of its own whose saved players' copy holds a name
and enough coins and gems for what it buys (tests/game/data/saved_copy.py writes it), and reaches
the match by scripted taps alone: title -> main menu -> level menu -> loadout, where each slot
opens the shop, the item's cell is chosen, bought and equipped and the shop closed -> Done ->
"Basic". The first (the room's owner) buys the grenade, the laser sight and the magazine; the
second the shield, the heal, the armour, the medkit and the boots.

In the match each player's finger is the named pipe its scripted input is read from (written as
the test makes each touch), and each player writes a line a frame (EMBERLINE_SYNC_TRACE). The
second walks up to the first as its screen draws it; the first fires at it as drawn, a burst of
hits at a time:
- the laser sight: the first's shots hit for the pistol's 24 and a tenth more (26), and its
  screenshots show the beam from its soldier toward the second;
- the magazine: the first's HUD shows a clip of 24, the pistol's 12 twice;
- the armour: the second's first hit takes it from 165, half as much again as its 110;
- the medkit: health the second got back between two bursts (the second's hit lines, with each
  shot's server time) is what 33 a second from 3 s after the last hit gives, not 20 a second
  from 5 s;
- the shield (the second's first skill button): its hits of 26 then take 7;
- the heal (its second button): its log says its health came back to 165;
- the grenade (the first's button): thrown at the second, whose log takes the burst's hit;
- the boots: the second's roll (the HUD's "Roll") moves it at 2.5 times its speed and a fifth
  more (16.5 units a second), while it walks at its own 5.5;
- each skill button's use is logged with the uses it has left (the shop's first purchase gives
  four), and a screenshot after it shows that count on the button.
  PlayerSkillsEquipment.py <player> <game bundle> <xxtea reference> <work folder>
"""
import json
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
for folder in (("tests", "game", "online"), ("tests", "game", "journey"), ("tests", "game", "shop"), ("tests", "game", "data"),
               ("tests", "game", "qui"), ("game", "content")):
    sys.path.insert(0, os.path.join(REPOSITORY, *folder))
import PlayerDuel as duel  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
import PlayerMatchChoices as choices  # noqa: E402
import PlayerProgress as progress  # noqa: E402
import PlayerShop as shop  # noqa: E402
import combat_content  # noqa: E402
import match_hud as hud  # noqa: E402
import saved_copy  # noqa: E402
from PIL import Image  # noqa: E402
from PlayerMenus import screens, tap, where  # noqa: E402
from PlayerQUIScreen import Atlas  # noqa: E402

# (label, name, the (loadout slot, shop cell) of each item bought). Cells count from the list's
# top: skills grenade, shield, heal; equipment laser sight, magazine, armour, medkit, boots.
PLAYERS = [("first", "Ash", [("Slot 1", 0), ("Slot 3", 0), ("Slot 4", 1)]),
           ("second", "Birch", [("Slot 1", 1), ("Slot 2", 2), ("Slot 3", 2), ("Slot 4", 3), ("Slot 5", 4)])]
# Enough for every purchase: the boots cost ten million coins, the skills hundreds of gems.
COINS, GEMS = 15000000, 5000
FRAMES = 60 * 150
SHOT_EVERY = 20
LIMIT = 90
# The soldier every fresh player plays (the Marshal): his pistol's damage, his health and speed.
DAMAGE, HEALTH, SPEED = 24, 110, 5.5
HIT = re.compile(r"^Online match: a hit of (\d+) from user \d+ taken, health (-?\d+) to (-?\d+)", re.M)
HIT_SYNC = re.compile(r"^hit (\d+) from user \d+ at ([-\d.]+) taken, health (-?\d+) to (-?\d+)$")
SKILL_USED = re.compile(r"^Match HUD: skill '([^']+)' used, (\d+) left$", re.M)
HEALED = re.compile(r"^Heal: health (\d+) to (\d+)$", re.M)
SKILL_BUTTONS = {name.split()[1]: (x, y) for name, _, x, y, _, _ in hud.BUTTONS if name.startswith("Skill ")}
ROLL = next((x, y) for name, _, x, y, _, _ in hud.BUTTONS if name == "Third Action Button")


def menu_lines(items):
    """The taps from the title to the match: each item's slot, cell, buy, equip (the buy button
    stands alone in the equip button's place, which the equip button takes once it is bought) and
    the shop's close; then Done and the level menu's "Basic"."""
    lines = tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Levels Button"))
    lines += tap(100, shop.LOADOUT)
    frame = 140
    for slot, cell in items:
        lines += tap(frame, shop.at(screens.SLOTS, slot)) + tap(frame + 40, (shop.LIST_X, shop.FIRST_CELL_Y - cell * screens.CELL_HEIGHT))
        lines += tap(frame + 60, shop.BUY) + tap(frame + 80, shop.EQUIP) + tap(frame + 100, shop.CLOSE)
        frame += 140
    return lines + tap(frame, shop.DONE) + tap(frame + 40, where(screens.LEVEL_BUTTONS, "Level Button 1"))


def write_home(xxtea, home, name):
    """A home whose saved players' copy holds the player's name and COINS and GEMS."""
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    statics = [("displayText", name), ("globalFloat1", str(COINS)), ("globalFloat2", str(GEMS))] + [
        (static, "0") for static in ("globalInt7", "globalInt6", "shotCount", "globalInt4", "globalInt8", "globalInt10",
                                     "globalInt3", "globalInt5", "headTagSeconds", "globalInt1")]
    subprocess.run([sys.executable, saved_copy.__file__, "encode", xxtea, os.path.join(documents, "players.sav"), shop.CIPHER_KEY],
                   input=json.dumps([{"element": "savedPlayers", "attributes": statics}]).encode(), check=True)


def start(player, bundle, folder, label, finger, environment):
    shots = os.path.join(folder, "shots-" + label)
    log = lobby.child_log(os.path.join(folder, "player-%s.log" % label))
    command = [player, "--headless", "--data", bundle, "--home", os.path.join(folder, "home-" + label), "--view-size",
               lobby.menus.VIEW, "--frames", str(FRAMES), "--input", finger.path, "--screenshot-every", str(SHOT_EVERY),
               "--out", shots]
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment), log


def hits(log):
    return [tuple(int(v) for v in m) for m in HIT.findall(duel.log_text(log))]


def sync_hits(text):
    """(server seconds, damage, health before, after) of each hit the player's soldier took."""
    return [(float(m.group(2)) / 1000.0, int(m.group(1)), int(m.group(3)), int(m.group(4)))
            for _, line in duel.sync_lines(text) for m in [HIT_SYNC.match(line)] if m]


def burst(finger, shooter, target, count, limit=15.0):
    """The shooter's finger holds the fire pad, turned toward the target as the shooter's screen
    draws it, until the target's log holds COUNT more hits taken (or LIMIT passed)."""
    wanted = len(hits(target)) + count
    ends = time.monotonic() + limit
    pressed = False
    try:
        while time.monotonic() < ends and len(hits(target)) < wanted:
            text = duel.log_text(shooter)
            own, drawn = duel.own_places(text), duel.drawn_places(text)
            if own and drawn:
                aim = duel.pad_point(hud.FIRE_PAD, drawn[-1][1] - own[-1][1], drawn[-1][2] - own[-1][2])
                if pressed:
                    finger.at(*aim)
                else:
                    finger.down(*aim)
                    pressed = True
            time.sleep(0.05)
    finally:
        if pressed:
            finger.up()
    return len(hits(target)) >= wanted


def wait(log, pattern, count=1, limit=10.0):
    ends = time.monotonic() + limit
    while time.monotonic() < ends:
        if len(re.findall(pattern, duel.log_text(log), re.M)) >= count:
            return True
        time.sleep(0.05)
    return False


def frame_speeds(text, states):
    """The soldier's speed (units a second by the wall clock) over each pair of its frames in one
    of STATES that moved it."""
    own = [(wall, m) for wall, line in duel.sync_lines(text) for m in [duel.OWN.match(line)] if m]
    speeds = []
    for (w0, a), (w1, b) in zip(own, own[1:]):
        if a.group(4) in states and b.group(4) in states and w1 > w0:
            d = math.hypot(float(b.group(1)) - float(a.group(1)), float(b.group(2)) - float(a.group(2)))
            if d > 1e-3:
                speeds.append(d / (w1 - w0))
    return speeds


def regained(h1, seconds, delay, rate, most):
    """The health back SECONDS after a hit that left H1, coming back from DELAY at RATE a second."""
    return min(most, int(h1 + rate * max(0.0, seconds - delay)))


def beam_rows(path):
    """How many rows of a screenshot's column from the own soldier (the screen's middle) toward the
    top show the laser beam: two pixels or more of its orange (a line narrower than a pixel shows
    in one pixel, or in none)."""
    colour = tuple(int(255 * v) for v in combat_content.MATERIALS["BlastOrange"])
    image = Image.open(path).convert("RGB")
    width, height = image.size
    return sum(1 for y in range(height // 2 - 60, height // 2 - 8)
               if sum(1 for x in range(width // 2 - 6, width // 2 + 7) if lobby.menus.close(image.getpixel((x, y)), colour, 40)) >= 2)


def read_text(path, x, y, half_width, characters):
    image = Image.open(path).convert("RGB")
    area = progress.box(x, y, half_width, 7)
    background = image.getpixel((area[0], area[1]))
    return progress.read_label(image, area, background, progress.font_glyphs(characters))


def skill_frames():
    """The HUD atlas's skill icon frames as (picture, ready or cooling frame's RGB image)."""
    atlas = Atlas(os.path.join(REPOSITORY, "game", "content", hud.ATLAS_FOLDER))
    made = []
    for frame, picture in hud.skill_icons().items():
        _, (_, _, width, height) = atlas.frames[("pages", frame)]
        made.append((picture, atlas.picture(frame, False, width, height)))
    return made


SKILL_FRAMES = skill_frames()


def skill_picture(path, x, y):
    """The picture of the skill icon a screenshot shows at the HUD point (x, y): that of the atlas's
    skill frame nearest the screenshot's pixels there (the mean difference of their colours)."""
    image = Image.open(path).convert("RGB")
    left, top = (int(round(v)) for v in lobby.menus.point(x - 14, y + 10))
    shown = image.crop((left, top, left + 28, top + 20))

    def distance(frame):
        return sum(abs(a - b) for p, q in zip(shown.getdata(), frame.resize(shown.size).getdata()) for a, b in zip(p, q))
    return min(SKILL_FRAMES, key=lambda entry: distance(entry[1]))[0]


def match_shots(folder):
    first = choices.first_match_shot(folder)
    return [path for path in progress.shots(folder) if first and os.path.basename(path) >= os.path.basename(first)]


def play(player, bundle, xxtea, folder):
    """Both players' runs: the menus, the match's acts; their exit codes and logs."""
    rooms, rooms_log, config, environment = choices.servers(folder)
    environment = dict(environment, EMBERLINE_SYNC_TRACE="1")
    fingers, made = [], []
    failures = []
    try:
        for label, name, items in PLAYERS:
            write_home(xxtea, os.path.join(folder, "home-" + label), name)
            fingers.append(duel.PipeFinger(os.path.join(folder, "input-%s.pipe" % label), menu_lines(items)))
            made.append(start(player, bundle, folder, label, fingers[-1], environment))
            if label == "first":
                for _ in range(1200):
                    if "packet 0 2 30 " in choices.log_text(rooms_log) or made[0][0].poll() is not None:
                        break
                    time.sleep(0.05)
        (first, logs0), (second, logs1) = made
        logs = [logs0, logs1]
        owner, walker = fingers
        if not duel.wait_for(logs, [duel.SPAWNED, duel.SPAWNED], LIMIT) or not duel.wait_for(logs, [duel.HUD_STARTED] * 2, 30):
            return ["the players did not meet in the match"]
        time.sleep(1.0)
        duel.walk_near(walker, logs1)
        time.sleep(0.5)
        # The laser sight and the armour, then (a pause) the medkit.
        if not burst(owner, logs0, logs1, 3):
            failures.append("the first's first burst did not hit the second three times")
        time.sleep(4.5)
        if not burst(owner, logs0, logs1, 1):
            failures.append("the first's second burst did not hit the second")
        # The shield, then the heal.
        walker.tap(*SKILL_BUTTONS["A"])
        if not wait(logs1, SKILL_USED.pattern):
            failures.append("the second's first skill button was not used")
        time.sleep(0.5)
        if not burst(owner, logs0, logs1, 2):
            failures.append("the first's third burst did not hit the shielded second")
        walker.tap(*SKILL_BUTTONS["B"])
        if not wait(logs1, HEALED.pattern):
            failures.append("the second's heal did not heal it")
        # The grenade, thrown the way the first last fired.
        owner.tap(*SKILL_BUTTONS["A"])
        if not wait(logs0, SKILL_USED.pattern):
            failures.append("the first's skill button was not used")
        wait(logs1, HIT.pattern, len(hits(logs1)) + 1, 4.0)
        time.sleep(1.0)
        # The boots: the second turns away from the first (a tap of its fire pad up, north, where it
        # came from) and rolls.
        walker.tap(*duel.pad_point(hud.FIRE_PAD, 0, 1))
        time.sleep(0.5)
        walker.tap(*ROLL)
        time.sleep(2.0)
    finally:
        for process, _ in made:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        codes = [process.wait(timeout=60) for process, _ in made]
        for process in (rooms, config):
            if process.poll() is None:
                process.kill()
        for finger in fingers:
            finger.close()
    texts = [duel.log_text(log) for _, log in made]
    for (label, _, _), code, text in zip(PLAYERS, codes, texts):
        failures += choices.player_failures(label, code, text, label == "first", "MatchModeA", 0)
    return failures + effect_failures(texts, folder)


def effect_failures(texts, folder):
    first, second = texts
    failures = []
    taken = [tuple(int(v) for v in m) for m in HIT.findall(second)]
    print("the second's hits taken (damage, health before, after): %s" % taken)
    shots = [(d, b, a) for d, b, a in taken if d != 80 and d != 40]
    raised = DAMAGE + int(DAMAGE * 0.1)
    if not shots or any(d != raised for d, _, _ in shots):
        failures.append("the laser sight's shots hit for %s, not the pistol's %d and a tenth (%d)" % (
            sorted({d for d, _, _ in shots}), DAMAGE, raised))
    most = HEALTH + HEALTH // 2
    if not taken or taken[0][1] != most:
        failures.append("the armour's first hit found health %s, not %d" % (taken[0][1] if taken else None, most))
    # The medkit: the bursts' hits by their shots' server times.
    timed = sync_hits(second)
    if len(timed) >= 4:
        (t1, _, _, h1), (t2, _, h2, _) = timed[2], timed[3]
        medkit, plain = regained(h1, t2 - t1, 3.0, 33.0, most), regained(h1, t2 - t1, 5.0, 20.0, most)
        print("medkit: health %d after a hit, %d %.2f s later (33 a second from 3 s: %d; 20 from 5 s: %d)" % (
            h1, h2, t2 - t1, medkit, plain))
        if abs(h2 - medkit) > 4 or abs(h2 - plain) <= 4:
            failures.append("the medkit: %.2f s after a hit that left %d the health was %d, not %d (33 a second from 3 s; "
                            "without it %d)" % (t2 - t1, h1, h2, medkit, plain))
    else:
        failures.append("the second took %d hits, too few for the medkit's check" % len(timed))
    used = SKILL_USED.findall(second)
    shielded = [(d, b, a) for d, b, a in taken[4:6]]
    if [u[0] for u in used[:2]] != ["Shield", "Heal"] or any(b - a != int(raised * 0.3) for _, b, a in shielded) or len(shielded) < 2:
        failures.append("the shield: the second's skills used %s, its hits after the first %s, not %d each" % (
            used, shielded, int(raised * 0.3)))
    healed = HEALED.findall(second)
    if not healed or healed[0][1] != str(most) or int(healed[0][0]) >= most:
        failures.append("the heal: the second's log says %s, not its health back to %d" % (healed, most))
    grenades = [(d, b, a) for d, b, a in taken if d in (80, 40)]
    if [u[0] for u in SKILL_USED.findall(first)] != ["Grenade"] or len(grenades) != 1:
        failures.append("the grenade: the first's skills used %s, the second's hits by a burst %s" % (
            SKILL_USED.findall(first), grenades))
    if any(int(left) != 3 for _, left in used + SKILL_USED.findall(first)):
        failures.append("a skill bought once had not 4 uses: %s" % (used + SKILL_USED.findall(first)))
    rolls, walks = frame_speeds(second, ("9",)), frame_speeds(second, ("2", "3", "4", "5"))
    roll = statistics.median(rolls) if rolls else 0.0
    walk = statistics.median(walks) if walks else 0.0
    print("boots: the second rolled at %.2f units a second (%d frames) and walked at %.2f" % (roll, len(rolls), walk))
    if abs(roll - SPEED * 1.2 * 2.5) > 1.0:
        failures.append("the boots: the second rolled at %.2f units a second, not %.2f" % (roll, SPEED * 1.2 * 2.5))
    if abs(walk - SPEED) > 0.5:
        failures.append("the second walked at %.2f units a second, not its own %.2f" % (walk, SPEED))
    # The first's screenshots: the clip of the magazine and the sight's beam toward the second.
    own_shots = match_shots(os.path.join(folder, "shots-first"))
    clip = next((x, y) for name, x, y, _ in hud.TEXTS if name == "Clip Text")
    clips = [read_text(path, clip[0], clip[1], 12, "0123456789") for path in own_shots[:3]]
    if "24" not in clips:
        failures.append("the first's HUD showed the clip %s, not the magazine's 24" % clips)
    beams = [beam_rows(path) for path in own_shots]
    if not beams or max(beams) < 30:
        failures.append("no screenshot of the first shows its laser sight's beam: %s" % beams)
    # Each player's skill icons show the picture of the skill in their slot.
    for label, slots in (("first", ["grenade"]), ("second", ["shield", "heal"])):
        shots = match_shots(os.path.join(folder, "shots-" + label))[-3:]
        for (icon, x, y), kind in zip(hud.SKILL_ICONS, slots):
            shown = {skill_picture(path, x, y) for path in shots}
            if shown != {hud.SKILL_PICTURES[kind]}:
                failures.append("the %s's %s (the %s) shows the pictures %s, not the %s's %s" % (
                    label, icon, kind, sorted(shown), kind, hud.SKILL_PICTURES[kind]))
    # The second's skill buttons after their use show the uses left.
    counts = {read_text(path, SKILL_BUTTONS["A"][0], SKILL_BUTTONS["A"][1], 14, "x0123456789")
              for path in match_shots(os.path.join(folder, "shots-second"))[-3:]}
    if "x3" not in counts:
        failures.append("the second's first skill button shows %s after its use, not x3" % sorted(counts))
    return failures


def main(player, bundle, xxtea, work):
    folder = os.path.join(work, "match")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    failures = play(player, bundle, xxtea, folder)
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        print("logs and screenshots under " + folder)
        return 1
    print("ok: the laser sight, the magazine, the armour, the medkit, the boots, the shield, the heal and the grenade "
          "each did what the shop says")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
