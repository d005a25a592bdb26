#!/usr/bin/python3
"""Saves that fail and homes shared, on the game's Data, driven from the menus (the journey's first
steps: a typed name, two gem packs bought in the currency store, a skill and the laser sight bought
in the shop, the loadout's Done that saves everything, then the main menu). After each case the
saved files must hold every pack the store charged (the check of PlayerPurchaseKills.py: the gems
are the fresh home's plus the packs less the goods owned).

  full-disk     the home's Documents is a small file system of its own (a tmpfs in a mount
                namespace of the test's); the disk fills just after the Done's journal is put in
                place, so the settings file's save fails, and the space comes back for the other
                files; then a third pack is bought in the same run, and the restart must keep it
                (a journal replayed over the later save would undo it).
  full-home     the whole home is a small file system of its own, filled to its last byte before a
                run that buys a gem pack and turns the music off in the options: the store cannot
                keep the payment, so the purchase fails with its message box and nothing is
                charged; the settings' save fails and a message box says what could not be kept.
                Once the space is back, the restart has the gems and the music as before, and the
                next purchase is granted once. The journal (where a headless player's message boxes
                are recorded) is a link to a file outside the full file system.
  dangling-link a link to nothing stands in settings.sav's place: the first run names it; a second
                run buys a third pack; the third run must keep it.
  saving-folder a folder (holding a file) stands in settings.sav.saving's place, where every save of
                the settings writes first: the start sets it aside as settings.sav.saving.rejected
                with a line, and the journey's saves of the settings succeed.
  documents     a file, a link to nothing and a link in a loop in the home's Documents' place: each
                start is refused with exit 1 and a line that says which; and a player whose wall
                clock reads the calendar's last day (set_clock.c, named by $ZENTRO_CLOCK_LIBRARY)
                leaves the foreground: the reminders that would fall past it are left out with a
                line each, the player goes on and exits 0.
  two-players   a second player on a home that a running player holds ends at once with exit 1 and
                a line naming the home; started in a window (under the test's X server) it shows the
                line in an alert too, and ends once the alert is answered; once the first is
                killed with SIGKILL, a player takes the home again.

  PlayerSaveFaults.py <case> <player> <game bundle> <xxtea reference> <kill library> <work folder>
Exit 77 (skipped) when the full-disk case cannot make its file system (no mount namespace).
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import PlayerPurchaseKills as kills  # noqa: E402
from PlayerPurchaseKills import journey, menus  # noqa: E402
from PlayerJourney import tap, where, screens  # noqa: E402
import PlayerStoreWindow as store_window  # noqa: E402

SKIP = 77
IN_NAMESPACE = "ZENTRO_SAVE_FAULTS_NAMESPACE"
THIRD_PACK = "Pack B3"
# The journey's menus, then from the main menu into the store for a third pack.
MENUS_AND_PACK = (journey.MENUS + tap(610, where(screens.MAIN_BUTTONS, "Store Button"))
                  + tap(650, where(screens.packs(), THIRD_PACK)))
MENUS_AND_PACK_FRAMES = 760
# A restart that buys the third pack: title -> main menu -> store.
RESTART_AND_PACK = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
                    + tap(100, where(screens.packs(), THIRD_PACK)))


def fresh_home(work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    journey.store_file(home)
    os.makedirs(os.path.join(home, "Documents"))
    return home


def expect_packs(xxtea, home, label, count, failures):
    found = kills.state(xxtea, home)
    if len(found["charged"]) != count or found["owned"] != [True, True]:
        failures.append("%s: the store charged %s and the saves own %s, not %d packs and both goods"
                        % (label, [c["product"] for c in found["charged"]], found["owned"], count))
    kills.check(found, label, failures)


def in_namespace():
    """The test run again in a mount namespace of its own, where it may mount a tmpfs."""
    unshare = ["unshare", "--mount", "--propagation", "private"]
    try:
        tried = subprocess.run(unshare + ["true"], capture_output=True, text=True)
    except OSError as failure:
        tried = subprocess.CompletedProcess([], 1, "", str(failure))
    if tried.returncode != 0:
        print("SKIP: no mount namespace: " + tried.stderr.strip())
        return SKIP
    return subprocess.run(unshare + [sys.executable] + sys.argv, env=dict(os.environ, **{IN_NAMESPACE: "1"})).returncode


def full_disk(player, bundle, xxtea, library, work, failures):
    if os.environ.get(IN_NAMESPACE) is None:
        return in_namespace()
    home = fresh_home(work)
    documents = os.path.join(home, "Documents")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", documents], capture_output=True, text=True)
    if mounted.returncode != 0:
        print("SKIP: cannot mount a tmpfs: " + mounted.stderr.strip())
        return SKIP
    try:
        # The run's renames, counted on a home of its own, give the Done's journal: the last one put
        # in place just before the settings file (each equip before it saves the same files together).
        counting = os.path.join(work, "counting")
        counting_home = fresh_home(counting)
        renames = os.path.join(counting, "renames.txt")
        kills.run(player, bundle, counting_home, MENUS_AND_PACK, MENUS_AND_PACK_FRAMES, counting,
                  dict(os.environ, LD_PRELOAD=library, ZENTRO_RENAME_LOG=renames, ZENTRO_RENAME_ROOT=counting_home))
        targets = [os.path.basename(line.split(" ", 1)[1].strip()) for line in open(renames)]
        puts = [i + 1 for i in range(len(targets) - 1)
                if targets[i] == "pending-change.journal" and targets[i + 1] == "settings.sav"]
        if not puts:
            failures.append("the run puts no journal in place just before settings.sav: %s" % targets)
            return 1
        filler = os.path.join(documents, "filler")
        code, log = kills.run(player, bundle, home, MENUS_AND_PACK, MENUS_AND_PACK_FRAMES, os.path.join(work, "full"),
                              dict(os.environ, LD_PRELOAD=library, ZENTRO_RENAME_ROOT=home, ZENTRO_FILL_AT_RENAME=str(puts[-1]),
                                   ZENTRO_FILL_FILE=filler))
        if code != 0:
            failures.append("the run with the full disk ended with exit code %d" % code)
        if "cannot write '%s/settings.sav'" % documents not in log or os.path.exists(filler):
            failures.append("the disk was not full for settings.sav only (the filler %s)"
                            % ("is left" if os.path.exists(filler) else "is gone"))
        code, log = kills.run(player, bundle, home, [], kills.RESTART_FRAMES, os.path.join(work, "restart"), dict(os.environ))
        if code != 0 or "Exception" in log:
            failures.append("the restart ended with exit code %d, its log in %s" % (code, work))
        expect_packs(xxtea, home, "the restart after the full disk", 3, failures)
        if os.path.exists(os.path.join(documents, "pending-change.journal")):
            failures.append("the restart leaves the journal of the Done's change")
        if not os.path.isfile(os.path.join(documents, "settings.sav")):
            failures.append("the restart leaves no settings.sav")
    finally:
        shutil.copytree(documents, os.path.join(work, "Documents-kept"), dirs_exist_ok=True)
        subprocess.run(["umount", documents])
    return 0


# The full home's runs: a pack bought (name, title -> main menu -> store, the gem tab, pack B4); on
# the full disk pack B2, then back, the level menu, the stats, the options and the music switched
# off; after the space came back a restart, then pack B2 again.
FULL_FIRST = (["20 text Payer", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
              + tap(70, where(screens.MAIN_BUTTONS, "Store Button")) + tap(85, screens.tab_button("Tab Panel A")[2:4])
              + tap(100, where(screens.packs(), "Pack B4")))
FULL_BUY = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
            + tap(85, screens.tab_button("Tab Panel A")[2:4]) + tap(100, where(screens.packs(), "Pack B2")))
FULL_SETTING = (FULL_BUY + tap(140, menus.bar_button("Back Button")) + tap(170, where(screens.MAIN_BUTTONS, "Levels Button"))
                + tap(200, journey.shop.STATS) + tap(240, journey.shop.OPTIONS) + tap(280, journey.shop.MUSIC_OFF))
FULL_FRAMES = 150
FULL_SETTING_FRAMES = 330
FAILED_ALERT = "Alert Purchase failed | The store could not complete the purchase. | OK -> 0"
NOT_SAVED_ALERT = ("Alert Not saved | Could not keep your settings (settings.sav: the disk is full). What is shown stays until "
                   "the game closes and is saved again at the next change. | OK -> 0")


def fill(folder):
    """Writes a file in the folder until its file system has no byte left."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as out:
        for size in (1 << 16, 1 << 12, 1 << 8, 1):
            try:
                while True:
                    out.write(b"\0" * size)
            except OSError:
                continue
    return path


def full_home(player, bundle, xxtea, library, work, failures):
    if os.environ.get(IN_NAMESPACE) is None:
        return in_namespace()
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", home], capture_output=True, text=True)
    if mounted.returncode != 0:
        print("SKIP: cannot mount a tmpfs: " + mounted.stderr.strip())
        return SKIP
    journal = os.path.join(work, "journal.txt")
    open(journal, "w").close()
    os.symlink(journal, os.path.join(home, "journal.txt"))
    queue = os.path.join(home, "store-queue.json")
    gems = lambda: float((shop_rows(xxtea, home) or [{"globalFloat2": "nan"}])[0]["globalFloat2"])
    try:
        code, log = kills.run(player, bundle, home, FULL_FIRST, FULL_FRAMES, os.path.join(work, "first"), dict(os.environ))
        charged = json.load(open(queue))["charged"]
        if code != 0 or gems() != kills.FRESH[1] + 225 or len(charged) != 1:
            failures.append("the first run ended with %d, %s gems and the charges %s (its log in %s)" % (code, gems(), charged, work))
            return 1
        filler = fill(home)
        code, log = kills.run(player, bundle, home, FULL_SETTING, FULL_SETTING_FRAMES, os.path.join(work, "full"), dict(os.environ))
        alerts = [line for line in open(journal).read().splitlines() if line.startswith("Alert ")]
        if code != 0 or "Exception" in log:
            failures.append("the run on the full disk ended with exit code %d, its log in %s" % (code, work))
        if len(alerts) != 2 or alerts[0] != FAILED_ALERT or alerts[1] != NOT_SAVED_ALERT:
            failures.append("the run on the full disk showed the alerts %s, not the failed purchase's and the settings' %r"
                            % (alerts, NOT_SAVED_ALERT))
        if json.load(open(queue))["charged"] != charged:
            failures.append("the store charged %s on the full disk" % json.load(open(queue))["charged"][1:])
        os.remove(filler)
        code, log = kills.run(player, bundle, home, [], kills.RESTART_FRAMES, os.path.join(work, "restart"), dict(os.environ))
        settings = shop_rows(xxtea, home, "settings.sav") or []
        music = settings[1].get("music") if len(settings) > 1 else None
        if code != 0 or gems() != kills.FRESH[1] + 225 or music not in (None, "1"):
            failures.append("the restart ended with %d, %s gems and the music %s, not %s and on as before"
                            % (code, gems(), music, kills.FRESH[1] + 225))
        code, log = kills.run(player, bundle, home, FULL_BUY, FULL_FRAMES, os.path.join(work, "again"), dict(os.environ))
        found = json.load(open(queue))
        if code != 0 or gems() != kills.FRESH[1] + 225 + 32 or [c["product"] for c in found["charged"]] != [
                menus.PACK_IDS[3], menus.PACK_IDS[1]] or found["unfinished"]:
            failures.append("the purchase once the space came back ended with %d, %s gems and the queue %s" % (code, gems(), found))
    finally:
        shutil.copytree(home, os.path.join(work, "home-kept"), symlinks=True, dirs_exist_ok=True)
        subprocess.run(["umount", home])
    return 0


def shop_rows(xxtea, home, name="players.sav"):
    return journey.shop.decode(xxtea, home, name)


def documents(player, bundle, xxtea, library, work, failures):
    shutil.rmtree(work, ignore_errors=True)
    cases = [("a file", lambda path: open(path, "w").close(), "it is a file"),
             ("a link to nothing", lambda path: os.symlink(path + "-gone", path), "it is a link to a missing file '%s-gone'"),
             ("a link in a loop", lambda path: os.symlink(path, path), "it is a link in a loop (to '%s')")]
    for name, make, why in cases:
        home = os.path.join(work, name.replace(" ", "-"), "home")
        os.makedirs(home)
        path = os.path.join(home, "Documents")
        make(path)
        said = "zentro-player: cannot create the folder '%s': " % path + (why % ((path,) * why.count("%s")))
        code, log = kills.run(player, bundle, home, [], 10, os.path.dirname(home), dict(os.environ))
        if code != 1 or said not in log:
            failures.append("%s in Documents' place: the player ended with %d and said %r, not %r" % (name, code, log[-300:], said))
    home = os.path.join(work, "last-day", "home")
    os.makedirs(os.path.join(home, "Documents"))
    environment = dict(os.environ, LD_PRELOAD=os.environ["ZENTRO_CLOCK_LIBRARY"], ZENTRO_CLOCK="253402214400")
    code, log = kills.run(player, bundle, home, ["30 app resign", "40 app active"], 60, os.path.join(work, "last-day"), environment)
    left_out = [line for line in log.splitlines() if line.startswith("Reminders: no reminder ")]
    if code != 0 or "Exception" in log or len(left_out) != 4 or "days after 9999-12-31, past the calendar's last day" not in left_out[0]:
        failures.append("on the calendar's last day the player ended with %d and left out the reminders %s (its log in %s)"
                        % (code, left_out, work))
    return 0


def dangling_link(player, bundle, xxtea, library, work, failures):
    home = fresh_home(work)
    settings = os.path.join(home, "Documents", "settings.sav")
    os.symlink(os.path.join(home, "nowhere", "settings.sav"), settings)
    runs = [("first", journey.MENUS, kills.FRAMES), ("second", RESTART_AND_PACK, 200), ("third", [], kills.RESTART_FRAMES)]
    logs = {}
    for name, lines, frames in runs:
        code, logs[name] = kills.run(player, bundle, home, lines, frames, os.path.join(work, name), dict(os.environ))
        if code != 0 or "Exception" in logs[name]:
            failures.append("the %s run ended with exit code %d, its log in %s" % (name, code, work))
    if "'%s' is a link to a missing file" % settings not in logs["first"]:
        failures.append("the first run does not name the link in settings.sav's place")
    expect_packs(xxtea, home, "the third run", 3, failures)
    if not os.path.isfile(settings) or os.path.islink(settings):
        failures.append("settings.sav is not saved in the link's place")
    return 0


def saving_folder(player, bundle, xxtea, library, work, failures):
    home = fresh_home(work)
    documents = os.path.join(home, "Documents")
    saving = os.path.join(documents, "settings.sav.saving")
    os.makedirs(saving)
    with open(os.path.join(saving, "kept.txt"), "w") as kept:
        kept.write("kept")
    code, log = kills.run(player, bundle, home, journey.MENUS, kills.FRAMES, os.path.join(work, "run"), dict(os.environ))
    if code != 0 or "Exception" in log:
        failures.append("the run ended with exit code %d, its log in %s" % (code, work))
    said = "DocumentsStore: '%s' is set aside as '%s.rejected': it is not a regular file" % (saving, saving)
    if said not in log:
        failures.append("the start does not set the folder in settings.sav.saving's place aside: no %r" % said)
    if "cannot write '%s/settings.sav'" % documents in log:
        failures.append("a save of the settings failed: %s" % [line for line in log.splitlines() if "settings.sav" in line])
    if not os.path.isfile(os.path.join(documents, "settings.sav")):
        failures.append("no settings.sav is saved")
    if os.path.exists(saving) or not os.path.isfile(os.path.join(saving + ".rejected", "kept.txt")):
        failures.append("the folder is not kept aside whole as settings.sav.saving.rejected")
    expect_packs(xxtea, home, "the run", 2, failures)
    return 0


# How long a refused windowed player's alert may take to show (wall-clock seconds).
ALERT_LIMIT = 60


def windowed_refusal(player, bundle, home, work, failures):
    """A player started in a window on the held home: the alert (the host's, in a window of its own on
    the X server's screen) shows the line on its box, and a click on its OK button (xdotool) answers
    it; the player then ends with exit 1 and the line on its output."""
    if not os.environ.get("DISPLAY"):
        failures.append("the two-players case runs under an X server (VirtualDisplay.py), and DISPLAY is not set")
        return
    log_path = os.path.join(work, "windowed.log")
    with open(log_path, "w") as log:
        windowed = subprocess.Popen([player, "--window", "--data", bundle, "--home", home, "--view-size", menus.VIEW,
                                     "--frames", "10"], stdout=log, stderr=subprocess.STDOUT)
    try:
        box = button = None
        limit = time.monotonic() + ALERT_LIMIT
        while windowed.poll() is None and time.monotonic() < limit:
            pixels = store_window.screen(work, "refusal.png")
            box = store_window.where_colour(pixels, store_window.ALERT_BOX)
            button = store_window.where_colour(pixels, store_window.ALERT_BUTTON) if box else None
            if button:
                break
            time.sleep(0.2)
        if button is None:
            failures.append("the windowed player on the held home showed no alert (it ended with %s)" % windowed.poll())
            return
        # The box holds lines of text besides its button's: white ink above the button.
        left, top, right, bottom = box
        ink = (pixels[top:button[1], left:right + 1] == 255).all(axis=2).sum()
        if ink < 200:
            failures.append("the alert's box shows no message (%d white pixels above its button)" % ink)
        subprocess.run(["xdotool", "mousemove", str((button[0] + button[2]) // 2), str((button[1] + button[3]) // 2),
                        "click", "1"], check=True)
        code = windowed.wait(timeout=30)
    finally:
        if windowed.poll() is None:
            windowed.kill()
            windowed.wait()
    said = "zentro-player: the home '%s' is in use by another player" % home
    text = open(log_path).read()
    if code != 1 or said not in text:
        failures.append("the windowed player on the held home ended with %d and said %r" % (code, text[-300:]))


def two_players(player, bundle, xxtea, library, work, failures):
    home = fresh_home(work)
    os.makedirs(os.path.join(work, "first"))
    command = [player, "--headless", "--data", bundle, "--home", home, "--view-size", menus.VIEW]
    first_log = os.path.join(work, "first", "player.log")
    with open(first_log, "w") as log:
        first = subprocess.Popen(command + ["--frames", "1000000"], stdout=log, stderr=subprocess.STDOUT)
    try:
        # The second starts once the first has read its saves (and so took the home before).
        while first.poll() is None and "Game data loaded" not in open(first_log).read():
            time.sleep(0.05)
        if first.poll() is not None:
            failures.append("the first player ended with %d before the test began" % first.returncode)
            return 1
        second = subprocess.run(command + ["--frames", "10"], capture_output=True, text=True, timeout=120)
        said = "zentro-player: the home '%s' is in use by another player" % home
        if second.returncode != 1 or said not in second.stdout + second.stderr:
            failures.append("the second player on the held home ended with %d and said %r" % (second.returncode, (second.stdout + second.stderr)[-300:]))
        windowed_refusal(player, bundle, home, work, failures)
        if first.poll() is not None:
            failures.append("the first player ended with %d beside the second" % first.returncode)
    finally:
        first.send_signal(signal.SIGKILL)
        first.wait()
    code, log = kills.run(player, bundle, home, [], 10, os.path.join(work, "after"), dict(os.environ))
    if code != 0 or "in use" in log:
        failures.append("after the kill -9 a player on the home ended with %d: %s" % (code, log[-400:]))
    return 0


def main(case, player, bundle, xxtea, library, work):
    failures = []
    code = {"full-disk": full_disk, "full-home": full_home, "documents": documents, "dangling-link": dangling_link, "saving-folder": saving_folder,
            "two-players": two_players}[case](
        player, bundle, xxtea, library, os.path.abspath(work), failures)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else code


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
