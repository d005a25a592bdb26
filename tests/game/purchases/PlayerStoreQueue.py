#!/usr/bin/python3
"""The store's queue file (<home>/store-queue.json) missing or odd, on a home whose saved player data
already granted the store's transactions 1000 and 1001: the player on the game's Data, headless, on
the game's own catalogue (no store file: every payment is purchased).

A first run on a home whose queue numbers from 1000 types a name and buys packs B4 and B3 in the
currency store; its home is then copied for each case below, the case's queue put in its place, and
the player run twice on it: a run that buys pack B2 (from the title to the store), then a restart
without input. After them:
  - neither run aborts (exit 0) and each says, on its console, the line the case's oddity calls for;
  - the gems are the first run's plus B2's 32, and the restart changes nothing: every pack the store
    charged is granted once, none is dropped;
  - B2's transaction is a number the ledger of grants held for no other purchase, and the ledger
    holds it once, with its product; the restart of a queue set aside or renumbered says nothing more
    of the queue;
  - a transaction the store keeps unfinished (refused, as its number is granted for another pack) is
    still in the queue, and the restart refuses it again.
The missing queue is also tried with the player's wall clock set before 1970, in its first second and
on the calendar's last day (set_clock.c, named by $ZENTRO_CLOCK_LIBRARY; the clock's earlier use
gave the numbers 1000 on, which the ledger holds). And the queue that cannot be written (a folder
stands where its save writes first) at one purchase: that purchase fails with the store's message
box and nothing charged; once the folder is gone, the next purchase is charged and granted once.

A home of the previous release (old-release-home: made by that release's player, killed by
kill_at_rename.c just before the store's queue was put in place after the grant of pack B4 was
saved: its ledger holds transaction 1000 without a product, its queue 1000 unfinished): the start
finishes 1000 once without granting it again; 64 packs bought after it and a restart never grant it
again. The same home without its queue, with the wall clock in 1970's first second: the pack bought is
granted once.
  PlayerStoreQueue.py <player> <game bundle> <xxtea reference> <work folder> [case...]
"""
import concurrent.futures
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import PlayerPurchaseKills as kills  # noqa: E402
from PlayerPurchaseKills import journey, menus  # noqa: E402
from PlayerJourney import tap, where, screens  # noqa: E402

QUEUE = "store-queue.json"
GEMS = dict(zip(menus.PACK_IDS[:4], (10, 32, 110, 225)))
B2, B3, B4 = menus.PACK_IDS[1], menus.PACK_IDS[2], menus.PACK_IDS[3]
UNSOLD = "com.emberline.gems.999"
# The first run: name, title -> main menu -> store, the gem tab, packs B4 then B3.
FIRST = (["20 text Payer", "22 keyboard done"] + tap(40, where(screens.TITLE_BUTTONS, "Play Button"))
         + tap(70, where(screens.MAIN_BUTTONS, "Store Button")) + tap(85, screens.tab_button("Tab Panel A")[2:4])
         + tap(100, where(screens.packs(), "Pack B4")) + tap(140, where(screens.packs(), "Pack B3")))
FIRST_FRAMES = 190
FIRST_GRANTS = [("1000", B4), ("1001", B3)]
FIRST_GEMS = kills.FRESH[1] + GEMS[B4] + GEMS[B3]
# A later run: title -> main menu -> store, the gem tab, pack B2.
BUY = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
       + tap(85, screens.tab_button("Tab Panel A")[2:4]) + tap(100, where(screens.packs(), "Pack B2")))
BUY_FRAMES = 150
RESTART_FRAMES = 60
SET_ASIDE = "Store: the queue file %s is set aside (%s.rejected): "
CLOCK = "Store: there is no queue file %s; transactions are numbered from "
NUMBERLESS = "Store: the queue file %s has no nextTransaction; transactions are numbered from "


def purchased(transaction, product):
    return {"transaction": transaction, "product": product, "state": "purchased", "receipt": "receipt-" + transaction}


def charged(*transactions):
    return [{"transaction": t, "product": p} for t, p in transactions]


# The player's wall clock for the missing queue's cases: (name, seconds since 1970).
CLOCKS = [("before 1970", "-315619200"), ("in its first second", "0.25"), ("on 9999-12-31", "253402214400")]

# (name, the queue's text (None: no file), the lines of the buying run, the lines of the restart, the
# transactions left unfinished[, the wall clock]). "%s" in a line is the queue's path.
CASES = [
    ("missing", None, [CLOCK], [], []),
    ("empty object", "{}", [NUMBERLESS], [], []),
    ("numberless", json.dumps({"paymentsAdded": 2, "unfinished": [], "charged": charged(*FIRST_GRANTS)}),
     [NUMBERLESS], [], []),
    ("a transaction beyond 2^64", json.dumps({"paymentsAdded": 2, "nextTransaction": 1002,
                                              "unfinished": [purchased("18446744073709551617", B2)], "charged": []}),
     [SET_ASIDE + 'unfinished[0].transaction is "18446744073709551617", not a transaction number from 1 to '
      "9223372036854775807"], [], []),
    ("nextTransaction -5", json.dumps({"paymentsAdded": 2, "nextTransaction": -5}),
     [SET_ASIDE + "nextTransaction is -5, not a whole number from 1 to 9223372036854775807"], [], []),
    ("nextTransaction 2^64-1", '{"paymentsAdded": 2, "nextTransaction": 18446744073709551615}',
     [SET_ASIDE + "nextTransaction is 18446744073709551615, not a whole number from 1 to 9223372036854775807"], [], []),
    # Left unfinished: a pack the game does not sell, the grant of B3 saved before its finish, and a
    # number the ledger granted for B4 given again to B2.
    ("an unfinished transaction of a product not sold",
     json.dumps({"paymentsAdded": 3, "nextTransaction": 1003, "unfinished": [purchased("1002", UNSOLD)]}),
     ["Store: the transaction 1002 is of the product %s, which the game does not sell: no pack is granted, "
      "and the transaction is finished" % UNSOLD], [], []),
    ("an unfinished transaction granted before", json.dumps({"paymentsAdded": 2, "nextTransaction": 1002,
                                                             "unfinished": [purchased("1001", B3)]}),
     [kills.FINISHED % ("1001", B3)], [], []),
    ("an unfinished transaction whose number is granted for another pack",
     json.dumps({"paymentsAdded": 3, "nextTransaction": 1002, "unfinished": [purchased("1000", B2)]}),
     ["Store: the transaction 1000 (%s) is not granted: the ledger of grants holds its number for the product %s; "
      "the store keeps the transaction and delivers it again at the next start" % (B2, B4)],
     ["Store: the transaction 1000 (%s) is not granted" % B2], ["1000"]),
] + [("missing, the clock " + name, None, [CLOCK], [], [], seconds) for name, seconds in CLOCKS]


def ledger(xxtea, home):
    rows = journey.shop.decode(xxtea, home, "players.sav") or []
    return float(rows[0]["globalFloat2"]) if rows else None, [(r["transaction"], r.get("product", ""))
                                                              for r in rows[1:] if "transaction" in r]


def first_run(player, bundle, xxtea, work, failures):
    home = os.path.join(work, "first", "home")
    os.makedirs(home)
    with open(os.path.join(home, QUEUE), "w") as out:
        out.write('{"nextTransaction": 1000}\n')
    code, log = kills.run(player, bundle, home, FIRST, FIRST_FRAMES, os.path.join(work, "first"), dict(os.environ))
    gems, grants = ledger(xxtea, home)
    if code != 0 or gems != FIRST_GEMS or grants != FIRST_GRANTS:
        failures.append("the first run ended with %d, %s gems and the grants %s, not %s and %s (its log in %s)"
                        % (code, gems, grants, FIRST_GEMS, FIRST_GRANTS, work))
        return None
    return home


def clocked(folder, clock):
    """The environment of a run whose wall clock reads the given seconds at its start."""
    if clock is None:
        return dict(os.environ)
    return dict(os.environ, LD_PRELOAD=os.environ["ZENTRO_CLOCK_LIBRARY"], ZENTRO_CLOCK=clock,
                ZENTRO_CLOCK_LOG=os.path.join(folder, "clock.txt"))


def run_case(player, bundle, xxtea, work, seed, case):
    name, text, bought_lines, restart_lines, unfinished = case[:5]
    clock = case[5] if len(case) > 5 else None
    folder = os.path.join(work, "".join(c if c.isalnum() else "-" for c in name))
    home = os.path.join(folder, "home")
    shutil.copytree(seed, home)
    queue = os.path.join(home, QUEUE)
    os.remove(queue)
    if text is not None:
        with open(queue, "w") as out:
            out.write(text)
    problems = []
    runs = [("buying", BUY, BUY_FRAMES, bought_lines), ("restart", [], RESTART_FRAMES, restart_lines)]
    for label, lines, frames, said in runs:
        code, log = kills.run(player, bundle, home, lines, frames, os.path.join(folder, label),
                              clocked(os.path.join(folder, label), clock))
        if code != 0 or "Exception" in log:
            problems.append("the %s run ended with %d (its log in %s)" % (label, code, folder))
        if clock is not None and not os.path.exists(os.path.join(folder, label, "clock.txt")):
            problems.append("the %s run never read its wall clock through the clock's library" % label)
        for line in (line.replace("%s", queue) for line in said):
            if line not in log:
                problems.append("the %s run does not say %r" % (label, line))
        odd = [l for l in log.splitlines() if l.startswith(("Store: the queue file", "Store: there is no queue file"))]
        if label == "restart" and odd:
            problems.append("the restart still finds the queue odd: %s" % odd)
    gems, grants = ledger(xxtea, home)
    left = json.load(open(queue))
    new = [charge for charge in left["charged"] if charge["product"] == B2 and charge["transaction"] not in dict(FIRST_GRANTS)]
    if len(new) != 1:
        problems.append("the store charged %s, not B2 once under a new number" % left["charged"])
    elif grants != FIRST_GRANTS + [(new[0]["transaction"], B2)]:
        problems.append("the ledger holds %s, not the first run's grants and B2's %s" % (grants, new[0]["transaction"]))
    if gems != FIRST_GEMS + GEMS[B2]:
        problems.append("the saved gems are %s, not %s" % (gems, FIRST_GEMS + GEMS[B2]))
    if [item["transaction"] for item in left["unfinished"]] != unfinished:
        problems.append("the store holds %s unfinished, not %s" % (left["unfinished"], unfinished))
    return ["%s: %s" % (name, problem) for problem in problems]


REFUSED = "Store: the payment of %s is refused: the queue file %s cannot be written"
FAILED_ALERT = "Alert Purchase failed | The store could not complete the purchase. |"


def unwritable_queue(player, bundle, xxtea, work, seed):
    """The queue unwritable at one purchase (a folder holding a file in store-queue.json.saving's
    place, which no start removes), writable at the next, then a restart."""
    folder = os.path.join(work, "unwritable")
    home = os.path.join(folder, "home")
    shutil.copytree(seed, home)
    queue = os.path.join(home, QUEUE)
    before = json.load(open(queue))
    saving = queue + ".saving"
    os.makedirs(saving)
    with open(os.path.join(saving, "kept.txt"), "w") as kept:
        kept.write("kept")
    problems = []
    code, log = kills.run(player, bundle, home, BUY, BUY_FRAMES, os.path.join(folder, "unwritable"), dict(os.environ))
    alerts = [line for line in menus.journal(home) if line.startswith("Alert ")]
    gems, grants = ledger(xxtea, home)
    if code != 0 or "Exception" in log:
        problems.append("the run with the queue unwritable ended with %d (its log in %s)" % (code, folder))
    if REFUSED % (B2, queue) not in log:
        problems.append("the run with the queue unwritable does not say %r" % (REFUSED % (B2, queue)))
    if alerts != [FAILED_ALERT + " OK -> 0"]:
        problems.append("the run with the queue unwritable showed the alerts %s, not the failed purchase's" % alerts)
    if (gems, grants) != (FIRST_GEMS, FIRST_GRANTS) or json.load(open(queue)) != before:
        problems.append("the refused purchase left %s gems, the grants %s and the queue %s" % (gems, grants, json.load(open(queue))))
    shutil.rmtree(saving)
    for label, lines, frames in (("writable", BUY, BUY_FRAMES), ("restart", [], RESTART_FRAMES)):
        code, log = kills.run(player, bundle, home, lines, frames, os.path.join(folder, label), dict(os.environ))
        if code != 0 or "Exception" in log or "cannot write" in log:
            problems.append("the %s run ended with %d (its log in %s)" % (label, code, folder))
    gems, grants = ledger(xxtea, home)
    left = json.load(open(queue))
    new = left["charged"][len(before["charged"]):]
    if [charge["product"] for charge in new] != [B2] or new[0]["transaction"] in dict(FIRST_GRANTS):
        problems.append("the store charged %s after the first grants, not B2 once under a new number" % new)
    elif grants != FIRST_GRANTS + [(new[0]["transaction"], B2)] or gems != FIRST_GEMS + GEMS[B2]:
        problems.append("after the writable purchase and a restart: %s gems and the grants %s" % (gems, grants))
    if left["unfinished"]:
        problems.append("the store holds %s unfinished" % left["unfinished"])
    return ["the queue unwritable, then writable: %s" % problem for problem in problems]


OLD_HOME = os.path.join(HERE, "old-release-home")
OLD_GEMS = kills.FRESH[1] + GEMS[B4]
OLD_FINISHED = "Store: the transaction 1000 is finished, its pack granted before by an earlier release: " + B4
B1 = menus.PACK_IDS[0]
# Title -> main menu -> store, the gem tab, then pack B1 64 times.
GRANTS = 64
MANY = (tap(40, where(screens.TITLE_BUTTONS, "Play Button")) + tap(70, where(screens.MAIN_BUTTONS, "Store Button"))
        + tap(85, screens.tab_button("Tab Panel A")[2:4])
        + [line for i in range(GRANTS) for line in tap(100 + 12 * i, where(screens.packs(), "Pack B1"))])
MANY_FRAMES = 100 + 12 * GRANTS + 30


def old_release_home(player, bundle, xxtea, work):
    folder = os.path.join(work, "old-release")
    home = os.path.join(folder, "home")
    shutil.copytree(OLD_HOME, home)
    queue = os.path.join(home, QUEUE)
    problems = []
    runs = [("start", [], RESTART_FRAMES), ("many", MANY, MANY_FRAMES), ("restart", [], RESTART_FRAMES)]
    for label, lines, frames in runs:
        code, log = kills.run(player, bundle, home, lines, frames, os.path.join(folder, label), dict(os.environ))
        gems, grants = ledger(xxtea, home)
        left = json.load(open(queue))
        if code != 0 or "Exception" in log or "is not granted" in log:
            problems.append("the %s run ended with %d (its log in %s)" % (label, code, folder))
        if label == "start" and (OLD_FINISHED not in log or gems != OLD_GEMS):
            problems.append("the start does not finish the old release's grant alone (%s gems, not %s)" % (gems, OLD_GEMS))
        bought = [c for c in left["charged"] if c["product"] == B1]
        if left["unfinished"] or gems != OLD_GEMS + GEMS[B1] * len(bought):
            problems.append("after the %s run: %s gems for %d packs bought, the queue holds %s unfinished"
                            % (label, gems, len(bought), left["unfinished"]))
        if label != "start" and (len(bought) != GRANTS or len(set(t for t, _ in grants)) != len(grants)):
            problems.append("after the %s run the store charged %d packs B1, not %d; the ledger %s" % (label, len(bought), GRANTS, grants))
    return ["a home of the previous release: %s" % problem for problem in problems]


def old_release_home_clocked(player, bundle, xxtea, work):
    """The previous release's home without its queue, the clock in its first second."""
    folder = os.path.join(work, "old-release-no-queue")
    home = os.path.join(folder, "home")
    shutil.copytree(OLD_HOME, home)
    os.remove(os.path.join(home, QUEUE))
    problems = []
    for label, lines, frames in (("buying", BUY, BUY_FRAMES), ("restart", [], RESTART_FRAMES)):
        code, log = kills.run(player, bundle, home, lines, frames, os.path.join(folder, label),
                              clocked(os.path.join(folder, label), "0.25"))
        if code != 0 or "Exception" in log or "is not granted" in log:
            problems.append("the %s run ended with %d (its log in %s)" % (label, code, folder))
    gems, grants = ledger(xxtea, home)
    left = json.load(open(queue_of(home)))
    if gems != OLD_GEMS + GEMS[B2] or [c["product"] for c in left["charged"]] != [B2] or left["unfinished"]:
        problems.append("%s gems (not %s), the store charged %s and holds %s unfinished"
                        % (gems, OLD_GEMS + GEMS[B2], left["charged"], left["unfinished"]))
    return ["a home of the previous release without its queue, the clock at 1970: %s" % problem for problem in problems]


def queue_of(home):
    return os.path.join(home, QUEUE)


def main(player, bundle, xxtea, work, *chosen):
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    seed = first_run(player, bundle, xxtea, work, failures)
    if seed is not None:
        cases = [case for case in CASES if not chosen or case[0] in chosen]
        with concurrent.futures.ThreadPoolExecutor(kills.WORKERS) as pool:
            others = [pool.submit(run, player, bundle, xxtea, work, seed) for name, run in
                      (("unwritable", unwritable_queue), ("old release", lambda *given: old_release_home(*given[:4])),
                       ("old release without its queue", lambda *given: old_release_home_clocked(*given[:4])))
                      if not chosen or name in chosen]
            for problems in pool.map(lambda case: run_case(player, bundle, xxtea, work, seed, case), cases):
                failures.extend(problems)
            for other in others:
                failures.extend(other.result())
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
