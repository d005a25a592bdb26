#!/usr/bin/python3
"""Every file the game writes against every way its write can fail, through the real player on the
game's Data, headless, run as an ordinary user (nobody), so that a read-only file or folder refuses
the player as it would on a device (root's writes pass every right).

A seed home is played first: a name, the store's pack B4, the loadout's equipment bought and the
music switched off, so that every file is there. For each file and each fault a copy of the seed is
faulted and played: pack B2 in the store, an equipment item bought in the shop and the loadout's
Done, the music switched on in the options, then the quit; the fault is then taken away and the
home restarted. The table says, for each, what the player was shown (the message boxes, by the
log's line of each: the journal, where a headless player records them, may itself be faulted or on
the full disk), and what the restart finds kept: whether B2 was charged and granted, the gems and
the music.

The files: the store's queue (home/store-queue.json), the saved player (Documents/players.sav), the
settings (Documents/settings.sav), the equipment (Documents/equipment.sav), the journal of a change
to several files (Documents/pending-change.journal), the preferences
(Library/Preferences/UserDefaults.prefs) and the journal (home/journal.txt). The faults: the file
read-only, its folder read-only, the disk full (its folder a full tmpfs of its own, in a mount
namespace of the sweep's), a folder in its place, a link to nothing in its place, a link in a loop.

  PlayerWriteSweep.py <player> <game bundle> <xxtea reference> <work folder> [file...]
Prints the table (Markdown), then a FAIL line for each row where a pack was charged and not granted
once, refused without its message box, left unfinished, or the gems do not add up; exit 1 then.
Exit 77 without a mount namespace; it needs root to make one and to run the player as nobody.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from PlayerPurchaseKills import journey, menus  # noqa: E402
from PlayerJourney import tap, where, screens  # noqa: E402
from PlayerSaveFaults import fill  # noqa: E402

shop = journey.shop
IN_NAMESPACE = "ZENTRO_SWEEP_NAMESPACE"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
B2, B4 = menus.PACK_IDS[1], menus.PACK_IDS[3]
TAB = screens.tab_button("Tab Panel A")[2:4]
LEVELS = where(screens.MAIN_BUTTONS, "Levels Button")
EQUIPMENT = (tap(200, shop.LOADOUT) + tap(240, shop.SLOT3) + tap(280, (shop.LIST_X, shop.FIRST_CELL_Y)) + tap(300, shop.BUY)
             + tap(320, shop.EQUIP) + tap(340, shop.CLOSE) + tap(380, shop.DONE) + tap(420, shop.STATS)
             + tap(460, shop.OPTIONS))
SEED = (["20 text Sweeper", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
        + tap(70, where(screens.MAIN_BUTTONS, "Store Button")) + tap(85, TAB) + tap(100, where(screens.packs(), "Pack B4"))
        + tap(140, menus.bar_button("Back Button")) + tap(170, LEVELS) + EQUIPMENT + tap(500, shop.MUSIC_OFF))
RUN = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
       + tap(85, TAB) + tap(100, where(screens.packs(), "Pack B2")) + tap(140, menus.bar_button("Back Button"))
       + tap(170, LEVELS) + EQUIPMENT + shop.drag_to_end(500, shop.MUSIC[1]))
FRAMES = 560
FILES = [("store queue", "store-queue.json"), ("players.sav", "Documents/players.sav"),
         ("settings.sav", "Documents/settings.sav"), ("equipment.sav", "Documents/equipment.sav"),
         ("journal of a change", "Documents/pending-change.journal"),
         ("preferences", "Library/Preferences/UserDefaults.prefs"), ("journal.txt", "journal.txt")]
FAULTS = ["read-only file", "read-only folder", "full disk", "a folder in its place", "a link to nothing", "a link loop"]


def own(path):
    subprocess.run(["chown", "-R", "65534:65534", path], check=True)


def play(player, bundle, home, lines, frames, folder):
    os.makedirs(folder, exist_ok=True)
    own(folder)
    command = NOBODY + ["env", "HOME=" + folder, player, "--headless", "--data", bundle, "--home", home,
                        "--view-size", menus.VIEW, "--frames", str(frames)]
    if lines:
        script = os.path.join(folder, "input.txt")
        journey.write_input(script, lines)
        command += ["--input", script]
    with open(os.path.join(folder, "player.log"), "w") as log:
        done = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, timeout=300)
    return done.returncode, open(os.path.join(folder, "player.log")).read()


def kept(xxtea, home):
    queue = json.load(open(os.path.join(home, "store-queue.json")))
    rows = shop.decode(xxtea, home, "players.sav") or [{}]
    settings = shop.decode(xxtea, home, "settings.sav") or []
    equipment = shop.decode(xxtea, home, "equipment.sav") or []
    granted = [row["transaction"] for row in rows[1:] if "transaction" in row]
    return {"charged": [c["product"] for c in queue["charged"]], "unfinished": len(queue["unfinished"]),
            "granted": granted, "gems": float(rows[0].get("globalFloat2", "nan")),
            "owned": [row.get("key") for row in equipment if row.get("owned") == "1"],
            "music": settings[1].get("music") if len(settings) > 1 else None,
            "charged ids": [c["transaction"] for c in queue["charged"]]}


def fault(kind, home, relative):
    """Applies the fault; returns what takes it away."""
    path = os.path.join(home, relative)
    folder = os.path.dirname(path)
    if kind == "none":
        return lambda: None
    if kind == "read-only file":
        os.chmod(path, 0o444)
        # The player may have replaced or removed it (a rename needs the folder's right only).
        return lambda: os.path.exists(path) and os.chmod(path, 0o644)
    if kind == "read-only folder":
        os.chmod(folder, 0o555)
        return lambda: os.chmod(folder, 0o755)
    if kind == "full disk":
        aside = folder + ".seed"
        os.rename(folder, aside)
        os.makedirs(folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", folder], check=True)
        for name in os.listdir(aside):
            source = os.path.join(aside, name)
            (shutil.copytree if os.path.isdir(source) and not os.path.islink(source) else shutil.copy2)(source, os.path.join(folder, name))
        own(folder)
        filler = fill(folder)

        def undo():
            os.remove(filler)
            shutil.rmtree(aside)
            shutil.copytree(folder, aside, symlinks=True)
            subprocess.run(["umount", folder], check=True)
            os.rmdir(folder)
            os.rename(aside, folder)
        return undo
    saved = path + ".sweep-seed"
    if os.path.lexists(path):
        os.rename(path, saved)
    if kind == "a folder in its place":
        os.makedirs(path)
        open(os.path.join(path, "kept.txt"), "w").close()
    elif kind == "a link to nothing":
        os.symlink(path + ".gone", path)
    else:
        os.symlink(path, path)
    own(folder)

    def restore():
        # A file the player saved in the fault's place stays; the fault still there (or set aside
        # by the player, ".rejected") gives its place back to the seed's file.
        if os.path.isfile(path) and not os.path.islink(path):
            if os.path.lexists(saved):
                os.remove(saved)
            return
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)
        if os.path.lexists(saved):
            os.rename(saved, path)
    return restore


def seen(log):
    """The message boxes shown, by the log's line of each (the journal, where a headless player
    records them, may be the faulted file or on the full disk)."""
    alerts = [line for line in log.splitlines() if line.startswith(("Saves: Could not keep", "Store: the purchase failed"))]

    def short(alert):
        if alert.startswith("Store: the purchase failed"):
            return "\"Purchase failed\""
        if "Could not keep" in alert:
            names = [part.split(":")[0] for part in alert.split(" (")[1:]]
            return "\"Not saved\" (" + ", ".join(names) + ")"
        return alert
    return [short(alert) for alert in alerts]


def sweep_one(player, bundle, xxtea, work, seed, name, relative, kind):
    folder = os.path.join(work, "".join(c if c.isalnum() else "-" for c in name + " " + kind))
    home = os.path.join(folder, "home")
    shutil.copytree(seed, home, symlinks=True)
    own(folder)
    journal = os.path.join(home, "journal.txt")
    with open(journal, "w"):
        pass
    own(journal)
    if relative.endswith("pending-change.journal"):
        # The journal of a change is there only while a change is cut short: an empty one is.
        with open(os.path.join(home, relative), "w") as change:
            change.write("end\n")
        own(home)
    undo = fault(kind, home, relative)
    code, log = play(player, bundle, home, RUN, FRAMES, os.path.join(folder, "run"))
    shown = seen(log)
    undo()
    own(home)
    again, _ = play(player, bundle, home, [], 60, os.path.join(folder, "restart"))
    state = kept(xxtea, home)
    rejected = sorted(f for root, _, files in os.walk(home) for f in files if f.endswith(".rejected"))
    rejected += sorted(d for root, dirs, _ in os.walk(home) for d in dirs if d.endswith(".rejected"))
    return {"file": name, "fault": kind, "exit": (code, again), "shown": shown, "state": state, "aside": rejected}


def describe(result, seed_state):
    s = result["state"]
    b2 = s["charged"].count(B2)
    granted_b2 = b2 == 1 and s["charged ids"][-1] in s["granted"]
    parts = ["B2 %s" % ("charged and granted once" if granted_b2 else ("not charged" if b2 == 0 else "charged %d, not granted" % b2)),
             "gems %d" % s["gems"], "music %s" % ("on" if s["music"] == "1" else "off")]
    if s["unfinished"]:
        parts.append("%d unfinished in the store" % s["unfinished"])
    return "; ".join(parts)


def problems_of(result, seed_state, reached):
    """What no fault may do: a pack charged and not granted once, a pack refused without its message
    box, a transaction left unfinished after the restart, gems that are not the seed's plus the
    packs granted (less the equipment's 2 gems when the run had to buy it again), an exit not 0."""
    s = result["state"]
    b2 = s["charged"].count(B2)
    granted = b2 == 1 and s["charged ids"][-1] in s["granted"]
    found = []
    if b2 > 1 or (b2 == 1 and not granted):
        found.append("pack B2 charged %d times, granted %s" % (b2, granted))
    if b2 == 0 and reached and "\"Purchase failed\"" not in result["shown"]:
        found.append("pack B2 was not charged, and no message box said so")
    if s["unfinished"]:
        found.append("%d transactions unfinished after the restart" % s["unfinished"])
    if s["gems"] not in (seed_state["gems"] + 32 * b2, seed_state["gems"] + 32 * b2 - 2):
        found.append("%s gems, where the seed had %s and B2 was charged %d times" % (s["gems"], seed_state["gems"], b2))
    if result["exit"] != (0, 0):
        found.append("the runs ended with %d and %d" % result["exit"])
    return found


def main(player, bundle, xxtea, work, *chosen):
    work = os.path.abspath(work)
    if os.environ.get(IN_NAMESPACE) is None:
        unshare = ["unshare", "--mount", "--propagation", "private"]
        if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
            print("SKIP: no mount namespace")
            return 77
        return subprocess.run(unshare + [sys.executable] + sys.argv, env=dict(os.environ, **{IN_NAMESPACE: "1"})).returncode
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    seed = os.path.join(work, "seed", "home")
    os.makedirs(seed)
    own(work)
    code, log = play(player, bundle, seed, SEED, FRAMES, os.path.join(work, "seed"))
    seed_state = kept(xxtea, seed)
    print("seed: exit %d, %s" % (code, seed_state))
    failures = []
    if code != 0 or seed_state["charged"] != [B4] or seed_state["music"] != "0":
        print("FAIL: the seed run ended with %d and %s" % (code, seed_state))
        return 1
    jobs = [("every file", "journal.txt", "none")] + [(name, relative, kind) for name, relative in FILES
                                                     if not chosen or name in chosen for kind in FAULTS]
    print("| file | fault | the player is shown | after the fault is gone and a restart | set aside |")
    print("|---|---|---|---|---|")
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for result in pool.map(lambda job: sweep_one(player, bundle, xxtea, work, seed, *job), jobs):
            exits = "" if result["exit"] == (0, 0) else " (exit %d, %d)" % result["exit"]
            print("| %s | %s | %s | %s%s | %s |" % (result["file"], result["fault"], "; ".join(result["shown"]) or "nothing",
                                                  describe(result, seed_state), exits, ", ".join(result["aside"]) or "-"))
            # A saved player that cannot be read starts the game afresh at the name prompt, which
            # the run's taps do not answer: it never reaches the store.
            reached = not (result["file"] == "players.sav" and result["aside"])
            failures.extend("%s, %s: %s" % (result["file"], result["fault"], problem)
                            for problem in problems_of(result, seed_state, reached))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
