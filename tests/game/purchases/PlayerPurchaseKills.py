#!/usr/bin/python3
"""Nothing paid or bought is lost when the player is killed: the journey's first steps (a typed
name, the currency store, where two gem packs are bought through the store stand-in, then the shop,
where a skill and the laser sight are bought with them) played headless on a fresh home, killed with
SIGKILL at each moment a file is put in place: just before each rename or link the run makes (the
saved files, the journal of a change to several files, the store's queue in <home>/store-queue.json),
and once just after the last. Each killed run is restarted on its home without input, and then:
  - the store has no transaction left unfinished (each one it charged was granted and finished);
  - every transaction the store charged is in the saved player data's grant records, once;
  - the gems are the fresh home's plus every pack charged less the goods the saved files own, and
    the coins the fresh home's less those goods: the price is kept exactly when the goods are;
  - no temporary file of a save (<name>.saving, in the home or its Documents) is left: a kill just
    before a rename leaves one, and the restart removes it;
  - the restart's line for each purchased transaction left unfinished says what it did: granted it,
    or only finished it when the killed run had saved its grant already.
A first run, not killed, counts the renames and must end with both packs and both items.
  PlayerPurchaseKills.py <player> <game bundle> <xxtea reference> <kill library> <work folder>
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "journey"))
import PlayerJourney as journey  # noqa: E402
from PlayerJourney import menus, shop  # noqa: E402

FRAMES = 600
RESTART_FRAMES = 120
FRESH = (500.0, 20.0)
GEMS = dict(zip(menus.PACK_IDS, [10, 32, 110, 225, 0, 0, 0, 0]))
COINS = dict(zip(menus.PACK_IDS, [0, 0, 0, 0, 10000, 32000, 110000, 225000]))
# (saved file, key, coins, gems) of the journey's two shop items.
GOODS = [("skills.sav", "skill0", 10.0, 300.0), ("equipment.sav", "equip0", 12.0, 2.0)]
WORKERS = 3
# The restart's lines for a purchased transaction that the store still holds.
GRANTED = "Store: a transaction left unfinished is granted: "
FINISHED = "Store: the transaction %s is finished, its pack granted before: %s"


def run(player, bundle, home, lines, frames, folder, environment):
    os.makedirs(folder, exist_ok=True)
    command = [player, "--headless", "--data", bundle, "--home", home, "--view-size", menus.VIEW, "--frames", str(frames)]
    if lines:
        script = os.path.join(folder, "input.txt")
        journey.write_input(script, lines)
        command += ["--input", script]
    with open(os.path.join(folder, "player.log"), "w") as log:
        done = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, env=environment, timeout=300)
    with open(os.path.join(folder, "player.log")) as log:
        return done.returncode, log.read()


def state(xxtea, home):
    """The store's charges and unfinished transactions, the saved currencies, grant records and goods."""
    queue_path = os.path.join(home, "store-queue.json")
    queue = json.load(open(queue_path)) if os.path.exists(queue_path) else {}
    players = shop.decode(xxtea, home, "players.sav")
    coins, gems = FRESH
    granted = []
    if players:
        coins, gems = float(players[0]["globalFloat1"]), float(players[0]["globalFloat2"])
        granted = [row["transaction"] for row in players[1:] if "transaction" in row]
    owned = []
    for name, key, _, _ in GOODS:
        rows = shop.decode(xxtea, home, name) or []
        owned.append(any(row.get("key") == key and row.get("owned") == "1" for row in rows))
    return {"charged": queue.get("charged", []), "unfinished": queue.get("unfinished", []), "coins": coins,
            "gems": gems, "granted": granted, "owned": owned}


def check(found, label, failures):
    if found["unfinished"]:
        failures.append("%s: the store still holds unfinished transactions: %s" % (label, found["unfinished"]))
    for charge in found["charged"]:
        if found["granted"].count(charge["transaction"]) != 1:
            failures.append("%s: the charged transaction %s is recorded %d times among the grants %s"
                            % (label, charge, found["granted"].count(charge["transaction"]), found["granted"]))
    coins = FRESH[0] + sum(COINS[c["product"]] for c in found["charged"])
    gems = FRESH[1] + sum(GEMS[c["product"]] for c in found["charged"])
    for (_, key, price_a, price_b), owned in zip(GOODS, found["owned"]):
        if owned:
            coins -= price_a
            gems -= price_b
    if (found["coins"], found["gems"]) != (coins, gems):
        failures.append("%s: the saved coins and gems are %s and %s, where the charges %s and the goods owned %s give %s and %s"
                        % (label, found["coins"], found["gems"], [c["product"] for c in found["charged"]],
                           found["owned"], coins, gems))


def main(player, bundle, xxtea, library, work):
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    base = dict(os.environ, LD_PRELOAD=library)

    first = os.path.join(work, "whole")
    home = os.path.join(first, "home")
    journey.store_file(home)
    renames = os.path.join(first, "renames.txt")
    # Only the renames into the run's home count: the GL driver's shader cache puts as many files
    # in place as the machine's cache lacks, which differs from run to run.
    code, log = run(player, bundle, home, journey.MENUS, FRAMES, first,
                    dict(base, ZENTRO_RENAME_LOG=renames, ZENTRO_RENAME_ROOT=home))
    targets = [line.split(" ", 1)[1].strip() for line in open(renames)] if os.path.exists(renames) else []
    found = state(xxtea, home)
    if code != 0 or "Exception" in log:
        failures.append("the whole run ended with exit code %d, its log in %s" % (code, first))
    if len(found["charged"]) != len(journey.PACKS) or found["owned"] != [True, True]:
        failures.append("the whole run charged %s and owns %s, not two packs and both goods" % (found["charged"], found["owned"]))
    check(found, "the whole run", failures)
    places = sorted(set(os.path.basename(t).split(".saving")[0] for t in targets))
    for needed in ("store-queue.json", "players.sav", "skills.sav", "equipment.sav", "pending-change.journal"):
        if needed not in places:
            failures.append("the whole run never puts %s in place (it renames %s)" % (needed, places))
    print("the whole run renames %d times: %s" % (len(targets), ", ".join(os.path.basename(t) for t in targets)))

    def killed(point):
        number, after = point
        label = "killed %s rename %d (%s)" % ("after" if after else "before", number, os.path.basename(targets[number - 1]))
        folder = os.path.join(work, "%s-%d" % ("after" if after else "before", number))
        home = os.path.join(folder, "home")
        journey.store_file(home)
        environment = dict(base, ZENTRO_KILL_AT_RENAME=str(number), ZENTRO_RENAME_ROOT=home)
        if after:
            environment["ZENTRO_KILL_AFTER"] = "1"
        problems = []
        code, _ = run(player, bundle, home, journey.MENUS, FRAMES, os.path.join(folder, "killed"), environment)
        if code != -9:
            problems.append("%s: the run ended with %d, not SIGKILL" % (label, code))
        before = state(xxtea, home)
        code, log = run(player, bundle, home, [], RESTART_FRAMES, os.path.join(folder, "restart"), dict(os.environ))
        if code != 0:
            problems.append("%s: the restart ended with exit code %d" % (label, code))
        for bad in ("Exception", "is set aside"):
            if bad in log:
                problems.append("%s: the restart's log reports '%s'" % (label, bad))
        check(state(xxtea, home), label, problems)
        left = [name for place in (home, os.path.join(home, "Documents")) for name in os.listdir(place) if name.endswith(".saving")]
        if left:
            problems.append("%s: the restart leaves the temporary files %s" % (label, left))
        for item in before["unfinished"]:
            if item["state"] != "purchased":
                continue
            said = (FINISHED % (item["transaction"], item["product"]) if item["transaction"] in before["granted"]
                    else GRANTED + item["product"])
            if said not in log:
                problems.append("%s: the restart does not say '%s' (the grants saved before it: %s)" % (label, said, before["granted"]))
        return problems

    points = [(number, False) for number in range(1, len(targets) + 1)] + [(len(targets), True)]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for problems in pool.map(killed, points):
            failures.extend(problems)
    print("%d killed runs" % len(points))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
