#!/usr/bin/python3
"""The layout check's HUD part (game/content/screens/check_layout.py, check_hud) against the HUD
that match_hud.py writes, and against copies of it that each move one part into trouble: the
counter's figure centred where its word ends, as it stood when "Coins1110" ran together at four
digits; a word that touches its figure; a counter off the screen's right edge; the reloading sign
over the rounds. The HUD as it is passes; each copy fails, naming the two parts."""
import copy
import os
import sys
import types

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CONTENT = os.path.join(REPOSITORY, "game", "content")
sys.path.insert(0, CONTENT)
sys.path.insert(0, os.path.join(CONTENT, "screens"))
import check_layout  # noqa: E402
import match_hud  # noqa: E402


def variant(**changes):
    """A stand-in for match_hud with some of its tables replaced."""
    made = types.ModuleType("match_hud_variant")
    made.__dict__.update({name: copy.deepcopy(value) if isinstance(value, (list, dict, tuple)) else value
                          for name, value in vars(match_hud).items() if not name.startswith("__")})
    made.__dict__.update(changes)

    class Hud(match_hud.Hud):
        def controls(self):
            saved = {name: getattr(match_hud, name) for name in changes}
            try:
                for name, value in changes.items():
                    setattr(match_hud, name, value)
                return match_hud.Hud.controls(self)
            finally:
                for name, value in saved.items():
                    setattr(match_hud, name, value)
    made.Hud = Hud
    return made


def replaced(table, name, entry):
    return [entry if row[0] == name else row for row in table]


def main():
    failures = []
    found = check_layout.check_hud(CONTENT)
    if found:
        failures.append("the HUD as written fails: %s" % found)
    word_x, figure_x, y = match_hud.COUNTER_AT
    cases = [
        # The counter as it was: the word right-aligned 15 units left of its centred figure.
        ("figure centred against its word", dict(
            TEXTS=replaced(match_hud.TEXTS, "Earnings Text", ("Earnings Text", 170, y, "0")),
            WORDS=replaced(match_hud.WORDS, "Earnings Word", ("Earnings Word", 155, y, "Coins", 5)),
            PIVOTS={"Weapon Text": 3, "Reload Sign Text": 3}), ("Earnings Word", "Earnings Text"), "overlap"),
        # "Points" ends 30.5 units after the word's start: a figure 2 units on runs into it.
        ("word touching its figure", dict(
            TEXTS=replaced(match_hud.TEXTS, "Earnings Text", ("Earnings Text", word_x + 32.5, y, "0"))),
         ("Earnings Word", "Earnings Text"), "read as one"),
        ("counter past the right edge", dict(
            TEXTS=replaced(match_hud.TEXTS, "Earnings Text", ("Earnings Text", 225, y, "0")),
            WORDS=replaced(match_hud.WORDS, "Earnings Word", ("Earnings Word", 190, y, "Coins", 3))),
         ("Earnings Text",), "runs off the screen"),
        ("reloading sign over the rounds", dict(RELOAD_SIGN=("Reload Sign", 185, -10, "Reloading")),
         ("Reload Sign Text", "Ammo Word"), "overlap"),
    ]
    for name, changes, parts, words in cases:
        found = check_layout.check_hud(CONTENT, variant(**changes))
        named = [line for line in found if words in line and all(part in line for part in parts)]
        if not named:
            failures.append("%s: not caught (the check said %s)" % (name, found or "nothing"))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the HUD passes the layout check and each broken copy of it fails")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
