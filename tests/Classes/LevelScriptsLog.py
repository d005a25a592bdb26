#!/usr/bin/env python3
"""Checks the log of the player's run on the level-scripts Data (tests/Classes/LevelScripts).

Level 0 (mainData) holds the kept "Keeper", a "NoteHolder" whose text asset only level 0 needs, and
two probes; levels 1 and 2 hold two probes each, and level 1 first a "ForwardHolder" whose fields
name objects that come after it (a script of its own game object, then another game object with its
transform and script). The Keeper ticks in a coroutine every frame, awaits
Application.LoadLevelAsync(1), then calls Application.LoadLevel(2), then quits. The probes report
Awake, OnEnable (one of them has none), Start and "OnLevelWasLoaded".
  LevelScriptsLog.py <player log>
"""
import re
import sys

EVENT = re.compile(r"\[level-scripts\] frame (\d+) level (-?\d+): (\S+) (.*)$")


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
        return condition


def main(path):
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    # (line index, frame, level, who, what)
    events = []
    for index, line in enumerate(lines):
        match = EVENT.search(line)
        if match:
            events.append((index, int(match.group(1)), int(match.group(2)), match.group(3), match.group(4)))
    failures = Failures()

    def of(who):
        return [(i, frame, what) for i, frame, _, w, what in events if w == who]

    def keeper_line(prefix):
        found = [(i, frame, what) for i, frame, what in of("Keeper") if what.startswith(prefix)]
        failures.check(len(found) == 1, f"Keeper '{prefix}': expected once, found {len(found)} times")
        return found[0] if found else (None, None, "")

    # The kept object's sequence of level changes.
    keeper_events = [what for _, _, what in of("Keeper") if not what.startswith("tick ")]
    awaits, _, _ = keeper_line("awaits LoadLevelAsync(1)")
    loaded1, frame1, message1 = keeper_line("OnLevelWasLoaded 1 ")
    resumed, _, _ = keeper_line("resumed after LoadLevelAsync(1)")
    calls2, _, _ = keeper_line("calls LoadLevel(2)")
    loaded2, frame2, message2 = keeper_line("OnLevelWasLoaded 2 ")
    # Each change runs two full managed collections: the unused-asset pass's own (which finds what
    # managed code still references) and the level change's collection after it.
    for level, message in ((1, message1), (2, message2)):
        failures.check(message.endswith(" after 2 collections"),
                       f"level change {level}: expected 2 full managed collections, found '{message}'")
    done = [i for i, _, what in of("Keeper") if what.startswith("done after ")]
    failures.check(len(done) == 1, f"the Keeper never got through both level changes: {keeper_events}")
    order = [awaits, loaded1, resumed, calls2, loaded2] + done[:1]
    if None not in order:
        failures.check(order == sorted(order),
                       f"the Keeper's level changes are out of order (awaiting the load, its "
                       f"OnLevelWasLoaded, resuming, LoadLevel(2), OnLevelWasLoaded 2, done): {keeper_events}")

    # The kept coroutine ticks once every frame, before, during and after both changes.
    ticks = [(frame, int(what.split()[1])) for _, frame, what in of("Keeper") if what.startswith("tick ")]
    tick_levels = {level for _, _, level, who, what in events if who == "Keeper" and what.startswith("tick ")}
    failures.check(ticks and [n for _, n in ticks] == list(range(1, len(ticks) + 1)),
                   f"the Keeper's ticks are not 1, 2, 3, ...: {ticks}")
    failures.check(all(b[0] == a[0] + 1 for a, b in zip(ticks, ticks[1:])),
                   f"the Keeper's coroutine missed frames: {ticks}")
    failures.check(tick_levels == {0, 1, 2}, f"the Keeper ticked only in levels {sorted(tick_levels)}")

    # Script events of each level's probes, in log order, with their frames.
    def probe(label):
        return [(frame, what) for _, frame, what in of(label)]

    failures.check(of("Keeper")[0][1:] == (1, "Awake") if of("Keeper") else False,
                   f"the Keeper's Awake (no OnEnable) is not its first event, on the first frame: {of('Keeper')[:2]}")
    startup = {
        # Awake and OnEnable while the first level is entered, Start on the first frame.
        "Level0.WithEnable": [(0, "Awake"), (0, "OnEnable"), (1, "Start")],
        # Without OnEnable, Awake waits for the first frame too, and comes before Start.
        "Level0.WithoutEnable": [(1, "Awake"), (1, "Start")],
    }
    for label, expected in startup.items():
        failures.check(probe(label) == expected, f"{label}: expected {expected}, found {probe(label)}")

    for level, frame in ((1, frame1), (2, frame2)):
        message = f"OnLevelWasLoaded {level}"
        # Awake and OnEnable while the level is entered, before the message; Awake without OnEnable
        # and Start in the delayed calls of the same frame, after it.
        expected = {
            f"Level{level}.WithEnable": [(frame, "Awake"), (frame, "OnEnable"), (frame, message), (frame, "Start")],
            f"Level{level}.WithoutEnable": [(frame, message), (frame, "Awake"), (frame, "Start")],
        }
        for label, wanted in expected.items():
            failures.check(probe(label) == wanted, f"{label}: expected {wanted}, found {probe(label)}")
        entered = [i for i, _, _, who, what in events if who.startswith(f"Level{level}.") and what != "Start"]
        started = [i for i, _, _, who, what in events if who.startswith(f"Level{level}.") and what == "Start"]
        messages = [i for i, _, _, who, what in events if who.startswith(f"Level{level}.") and what == message]
        failures.check(entered and started and max(entered) < min(started),
                       f"level {level}: a Start ran before every probe had its Awake, OnEnable and {message}")
        awake_with_enable = [i for i, _, _, who, what in events
                             if who == f"Level{level}.WithEnable" and what in ("Awake", "OnEnable")]
        failures.check(awake_with_enable and messages and max(awake_with_enable) < min(messages),
                       f"level {level}: {message} was sent before the level's OnEnable")

    # Level 1 is read on the loading thread: references to objects read after the holder are set all
    # the same by the time it starts.
    forward = [what for _, _, what in of("ForwardHolder")]
    later = "'Level1 without OnEnable'"
    failures.check(forward == [f"sees its own script 'Forward Holder', script {later}, transform {later}, "
                               f"object {later}"],
                   f"ForwardHolder: the references to objects after it were not all set: {forward}")

    # The level's text asset had a managed wrapper (the NoteHolder read it); once level 0 is gone the
    # unused-asset pass finds nothing in managed code referencing it and unloads it.
    unload = [i for i, line in enumerate(lines) if "Unloading Level Note (TextAsset)" in line]
    failures.check(len(unload) == 1 and awaits is not None and loaded1 is not None and awaits < unload[0] < loaded1,
                   "the first level change did not unload the text asset only level 0 needed")
    failures.check(not any("Mono references Level Note" in line for line in lines),
                   "the unused-asset pass took the text asset for referenced from managed code")

    for message in failures.messages:
        print("FAIL: " + message)
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
