#!/usr/bin/python3
"""Times the player on the sample Data: start-up, frames per second, the main thread's time per frame
and the peak memory of a headless run.

The sample content is built into a Data folder of its own whose only quality level is the sample's
"Good" level with vSyncCount 0, so the player loop waits for no refresh; then the player runs
headless with --frames 0 (start-up and the two frames the run loop's preparation draws, then the
quit) and with --frames N, a few times each, after one untimed start-up that fills the driver's
shader cache and the page cache. Start-up is the median time of the first; frames per
second are the N - 2 further frames over the median difference of the two. Without a target frame
rate the player loop paces frames to about 1 ms: near 1,000 frames per second the figure shows that
pacing rather than what the frames cost. The main thread's milliseconds per frame are its CPU time
(user and system, read from /proc every few milliseconds until the player exits) over the same N - 2
frames, so waits (the pacing, vSync) do not count; the peak memory is the largest resident set of
the longer run, as the kernel reports it when the player ends.

The same run then times the game's match level on the game's own Data, headless at the game's
screen (480 x 320 landscape, --view-size 320x480@1), as a player reaches it: the embedded servers of
scripts/play (play_session.py) and two players scripted from the title through the main menu's basic
match into the lobby (PlayerLobby.py's input). The first plays the game's Data as built (its vSync
holds it at 60 frames a second, as on a device of its own), opens the room and waits in the match
level; the second, timed, plays game/content built as the sample is (vSyncCount 0, its taps ten
times later for its faster menus), joins the room and has the first's remote character in its
level. Its start-up is the time from its launch to the log line of that character's spawn (the
menus, the lobby's download, login and join, the level's load). Its frames are counted by
screenshot files (every --match-mark frames, named after their frame, written by the player's
screenshot thread), whose wall and main-thread CPU times are read as each appears; the first after
the spawn line may show an earlier frame and is skipped, so only match frames count, each mark's
read-back among them. The two players share the machine. The medians of --runs runs are printed,
with their range.

The timed player also runs with bench/Player/gl_counter.c preloaded (compiled into the work folder),
which counts its OpenGL ES calls, its draws and the draws of the interface camera (those after its
clear of the depth buffer alone) into a file read at every mark: the match frame's draws, HUD draws
and GL calls per frame are those counts over the same frames. These counts move with the content and
the engine, not with the machine.

Then the same is measured with the opponent firing in view: the first player, once in its match, walks
up to the second (as the lobby test's first player does) and holds its fire pad, and the second's
frames are counted from its log's first hit on (the shots are landing on it, so the first is in its
view and firing).

With --rows FILE the figures are also written to the file for scripts/bench, one tab-separated line
each: the figure's name, an empty field, its median, lowest and highest over the runs, the number of
runs and its unit.

Usage: bench/Player/timed_run.py [--build DIR] [--frames N] [--runs K] [--match-frames N] [--match-mark N]
                                 [--rows FILE]
(default: the default preset's build folder, 600 frames, 3 runs, 1200 match frames marked every
100). The player, the data builder, the sample Data's managed assemblies and the game's Data must be
built (cmake --build --preset default --target zentro-player zentro_data zentro_game_data).
"""

import argparse
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "game", "online"))
import play_session  # noqa: E402
import PlayerLobby as lobby  # noqa: E402

# The game's screen: 480 x 320 landscape at the player's default view size, as its tests play it.
GAME_VIEW = lobby.menus.VIEW
SPAWNED = re.compile(r"^Online match: remote character of user \d+ \(\S+\) spawned at", re.M)
MARK = re.compile(r"^frame-(\d{5})\.png$")
# The unpaced player's menus run several hundred frames a second: its taps come ten times later
# than at 60, after the screens' tweens.
MENU_SCALE = 10

# The built-in "Good" level (the sample's current one), with vSyncCount 0.
GOOD_WITHOUT_VSYNC = {
    "name": "Good", "pixelLightCount": 2, "shadows": 2, "shadowResolution": 1, "shadowProjection": 1,
    "shadowCascades": 2, "shadowDistance": 40.0, "blendWeights": 2, "textureQuality": 0,
    "anisotropicTextures": 1, "antiAliasing": 0, "softParticles": False, "softVegetation": True,
    "vSyncCount": 0, "lodBias": 1.0, "maximumLODLevel": 0,
}


def build_data(build, content_folder, managed, work):
    """The content folder's Data with vSyncCount 0, in work/Data, with the managed assemblies of the
    managed folder; returns work, the folder that holds it."""
    content = os.path.join(work, "content")
    shutil.copytree(content_folder, content)
    managers_path = os.path.join(content, "managers.json")
    with open(managers_path, encoding="utf-8") as f:
        managers = json.load(f)
    managers["QualitySettings"] = {"m_CurrentQuality": 0, "m_QualitySettings": [GOOD_WITHOUT_VSYNC]}
    with open(managers_path, "w", encoding="utf-8") as f:
        json.dump(managers, f, indent=2)
    data = os.path.join(work, "Data")
    shutil.copytree(managed, os.path.join(data, "Managed"))
    builder = os.path.join(build, "tools", "zentro-databuilder")
    result = subprocess.run([builder, "--content", content, "--out", data], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"timed_run: the data builder failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return work


def main_thread_seconds(pid):
    """CPU seconds (user and system) of the process's main thread so far, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/task/{pid}/stat", encoding="ascii") as f:
            # The fields after the command name, which is in parentheses and may hold spaces.
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_player(build, data_root, home, frames):
    """(seconds from launch to exit, main-thread CPU seconds, peak resident kilobytes) of one headless run."""
    shutil.rmtree(home, ignore_errors=True)
    player = os.path.join(build, "Classes", "zentro-player")
    command = [player, "--data", data_root, "--home", home, "--headless", "--frames", str(frames)]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    main_cpu = 0.0
    while True:
        finished, status, usage = os.wait4(process.pid, os.WNOHANG)
        if finished:
            break
        reading = main_thread_seconds(process.pid)
        if reading is not None:
            main_cpu = reading
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"timed_run: {' '.join(command)} exited with {process.returncode}:\n{errors}")
    return elapsed, main_cpu, usage.ru_maxrss


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# The first line of the timed player's log once the firing opponent's shots land on it.
HIT = re.compile(r"^Online match: a hit of ", re.M)
# How long the firing opponent holds its fire pad (frames at 60 a second): longer than the timed frames take.
FIRE_HOLD = 3600
COUNTER_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gl_counter.c")
COUNTERS = 4  # calls, draws, overlay (HUD) draws, clears: gl_counter.c's file


def build_counter(work):
    """gl_counter.c compiled into work; its path."""
    library = os.path.join(work, "gl_counter.so")
    result = subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", library, COUNTER_SOURCE, "-ldl"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"timed_run: cannot compile {COUNTER_SOURCE}:\n{result.stdout}{result.stderr}")
    return library


def read_counts(path):
    """The counter file's calls, draws, HUD draws and clears (zeros before the player made it)."""
    try:
        with open(path, "rb") as f:
            data = f.read(8 * COUNTERS)
    except OSError:
        data = b""
    if len(data) < 8 * COUNTERS:
        return (0,) * COUNTERS
    return struct.unpack(f"<{COUNTERS}Q", data)


def match_run(build, data_root, work, frames, mark, counter, firing=False):
    """One match level run: (start-up seconds, frames per second, main-thread CPU milliseconds per
    frame, peak resident kilobytes, draws, HUD draws and GL calls per frame) of the second player,
    over the match frames after its remote character spawned (with FIRING, after the first hit of
    its opponent's shots)."""
    os.makedirs(work)
    counts_path = os.path.join(work, "gl-counts")
    servers = play_session.start_servers(work)
    players = []
    try:
        environment = dict(os.environ, EMBERLINE_SERVER_CONFIG=servers["address"])

        def launch(name, data, scale, extra, match_lines=(), env=None):
            log = os.path.join(work, name + ".log")
            script = os.path.join(work, name + ".txt")
            with open(script, "w") as out:
                out.write("\n".join(lobby.lobby_input(name, scale) + list(match_lines)) + "\n")
            command = [os.path.join(build, "Classes", "zentro-player"), "--headless", "--data", data,
                       "--home", os.path.join(work, "home-" + name), "--view-size", GAME_VIEW, "--frames", "100000000",
                       "--input", script] + extra
            with open(log, "w") as out:
                players.append(subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=env or environment))
            return players[-1], log

        # The first plays the game's Data as built, held at 60 frames a second as on its own device;
        # firing, it walks up to the second and holds its fire pad.
        host_lines = lobby.walk_and_fire(wait=lobby.LOBBY_WAIT, fire_for=FIRE_HOLD) if firing else []
        host, host_log = launch("host", os.path.join(build, "game"), 1, [], host_lines)
        # The second comes once the first has opened and started its room.
        deadline = time.monotonic() + 120
        while "packet 0 2 30 " not in read(os.path.join(work, "rooms.log")):
            if host.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"timed_run: the first player opened no room ({host_log})")
            time.sleep(0.02)
        marks_folder = os.path.join(work, "marks")
        started = time.perf_counter()
        counted_env = dict(environment, LD_PRELOAD=counter, ZENTRO_GL_COUNTS=counts_path)
        guest, guest_log = launch("guest", data_root, MENU_SCALE, ["--screenshot-every", str(mark), "--out", marks_folder],
                                  env=counted_env)
        spawned, seen, marks, stopping = None, set(), [], False
        deadline = time.monotonic() + 300
        while True:
            finished, status, usage = os.wait4(guest.pid, os.WNOHANG)
            if finished:
                break
            now, cpu, counts = time.perf_counter(), main_thread_seconds(guest.pid), read_counts(counts_path)
            names = set(os.listdir(marks_folder)) if os.path.isdir(marks_folder) else set()
            if spawned is None:
                seen = names
                log = read(guest_log)
                if SPAWNED.search(log) and (not firing or HIT.search(log)):
                    spawned = now
            elif not stopping and cpu is not None:
                for name in sorted(names - seen):
                    found = MARK.match(name)
                    if found:
                        marks.append((int(found.group(1)), now, cpu, counts))
                seen = names
                # The first mark after the spawn line may be of a frame before it: it is skipped.
                if len(marks) >= 2 + frames // mark:
                    guest.terminate()
                    stopping = True
            if time.monotonic() > deadline and not stopping:
                guest.kill()
                stopping = True
            time.sleep(0.002)
        if spawned is None or len(marks) < 2 + frames // mark:
            sys.exit(f"timed_run: the second player ended (status {status}) before {frames} match frames"
                     f"{' under fire' if firing else ''} ({guest_log}, {host_log})")
    finally:
        for process in players:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        play_session.stop([servers["rooms"]["pid"], servers["config"]["pid"]])
    (first, first_time, first_cpu, first_counts), (last, last_time, last_cpu, last_counts) = marks[1], marks[-1]
    counted = last - first
    calls, draws, hud_draws = ((last_counts[i] - first_counts[i]) / counted for i in range(3))
    return (spawned - started, counted / max(last_time - first_time, 1e-9), 1000 * (last_cpu - first_cpu) / counted,
            usage.ru_maxrss, draws, hud_draws, calls)


def spread(values, unit, digits):
    values = sorted(values)
    text = f"{statistics.median(values):.{digits}f}{unit}"
    if len(values) > 1:
        text += f" ({values[0]:.{digits}f} to {values[-1]:.{digits}f})"
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--match-frames", type=int, default=1200)
    parser.add_argument("--match-mark", type=int, default=100)
    parser.add_argument("--rows", help="also write the figures to this file for scripts/bench")
    options = parser.parse_args()
    if options.frames <= 2 or options.runs < 1:
        sys.exit("timed_run: --frames must be above 2 and --runs at least 1")
    if options.match_mark < 1 or options.match_frames < options.match_mark:
        sys.exit("timed_run: --match-mark must be at least 1 and --match-frames at least --match-mark")

    with tempfile.TemporaryDirectory(prefix="zentro-timed-run-") as work:
        data_root = build_data(options.build, os.path.join(ROOT, "content"), os.path.join(options.build, "Data", "Managed"), work)
        game_root = build_data(options.build, os.path.join(ROOT, "game", "content"),
                               os.path.join(options.build, "game", "Data", "Managed"), os.path.join(work, "game"))
        home = os.path.join(work, "home")
        # One untimed start-up first: the first launch also fills the driver's shader cache and
        # reads the player and its Data from disk, which would make the first start-up the
        # slowest run and its frames seem to cost nothing against it.
        run_player(options.build, data_root, home, 0)
        startups, runs = [], []
        for _ in range(options.runs):
            startups.append(run_player(options.build, data_root, home, 0))
            runs.append(run_player(options.build, data_root, home, options.frames))
        counter = build_counter(work)
        matches = [match_run(options.build, game_root, os.path.join(work, f"match-{i}"), options.match_frames,
                             options.match_mark, counter)
                   for i in range(options.runs)]
        fired = [match_run(options.build, game_root, os.path.join(work, f"fired-{i}"), options.match_frames,
                           options.match_mark, counter, firing=True)
                 for i in range(options.runs)]
    for (started, _, _), (ran, _, _) in zip(startups, runs):
        if ran <= started:
            sys.exit(f"timed_run: a {options.frames}-frame run took {ran:.3f} s, no longer than the start-up run before "
                     f"it ({started:.3f} s): the machine's load hides the frames' time, so no frame rate can be "
                     "read off it; run it again with more --frames or on cores of its own")
    startup = statistics.median(elapsed for elapsed, _, _ in startups)
    run = statistics.median(elapsed for elapsed, _, _ in runs)
    main_startup = statistics.median(cpu for _, cpu, _ in startups)
    main_run = statistics.median(cpu for _, cpu, _ in runs)
    peak = max(kilobytes for _, _, kilobytes in runs)
    frames = options.frames - 2
    match_frames = options.match_frames // options.match_mark * options.match_mark
    print("the sample level:")
    print(f"  start-up: {startup:.3f} s (median of {options.runs}; launch to quit with the first level loaded)")
    print(f"  {options.frames} frames: {run:.3f} s (median of {options.runs}); "
          f"{frames / max(run - startup, 1e-9):.1f} frames per second over the last {frames}")
    print(f"  main thread: {1000 * max(main_run - main_startup, 0.0) / frames:.3f} ms of CPU time per frame "
          f"over the last {frames} (medians of {options.runs})")
    print(f"  peak memory: {peak / 1024:.1f} MiB resident (the largest of the {options.frames}-frame runs)")
    print(f"the match level, {GAME_VIEW} (480 x 320 landscape), the second of two players "
          f"(medians of {options.runs}, their range in brackets):")
    print(f"  start-up: {spread([m[0] for m in matches], ' s', 3)} (launch to the remote character's spawn: "
          "menus, lobby, level load)")
    print(f"  frames per second: {spread([m[1] for m in matches], '', 1)} over {match_frames} match frames")
    print(f"  main thread: {spread([m[2] for m in matches], ' ms', 3)} of CPU time per match frame")
    print(f"  peak memory: {spread([m[3] / 1024 for m in matches], ' MiB', 1)} resident")
    print(f"  per frame: {spread([m[4] for m in matches], '', 1)} draws, {spread([m[5] for m in matches], '', 1)} of "
          f"them the HUD's, {spread([m[6] for m in matches], '', 1)} GL calls")
    print("the same with the opponent firing in view (from the first hit on):")
    print(f"  frames per second: {spread([m[1] for m in fired], '', 1)} over {match_frames} match frames")
    print(f"  main thread: {spread([m[2] for m in fired], ' ms', 3)} of CPU time per match frame")
    print(f"  per frame: {spread([m[4] for m in fired], '', 1)} draws, {spread([m[5] for m in fired], '', 1)} of "
          f"them the HUD's, {spread([m[6] for m in fired], '', 1)} GL calls")
    if options.rows:
        # Each run's own figures, the frames of a run timed against the start-up run before it.
        figures = [
            ("sample level start-up", [elapsed for elapsed, _, _ in startups], "s"),
            ("sample level frames per second",
             [frames / max(r[0] - s[0], 1e-9) for s, r in zip(startups, runs)], "frames a second"),
            ("sample level main-thread CPU per frame",
             [1000 * max(r[1] - s[1], 0.0) / frames for s, r in zip(startups, runs)], "ms"),
            ("sample level peak memory", [kilobytes / 1024 for _, _, kilobytes in runs], "MiB"),
            ("match level start-up", [m[0] for m in matches], "s"),
            ("match level frames per second", [m[1] for m in matches], "frames a second"),
            ("match level main-thread CPU per frame", [m[2] for m in matches], "ms"),
            ("match level peak memory", [m[3] / 1024 for m in matches], "MiB"),
            ("match level draws per frame", [m[4] for m in matches], "draws"),
            ("match level HUD draws per frame", [m[5] for m in matches], "draws"),
            ("match level GL calls per frame", [m[6] for m in matches], "calls"),
            ("match level under fire main-thread CPU per frame", [m[2] for m in fired], "ms"),
            ("match level under fire draws per frame", [m[4] for m in fired], "draws"),
            ("match level under fire GL calls per frame", [m[6] for m in fired], "calls"),
        ]
        with open(options.rows, "w", encoding="utf-8") as out:
            for name, values, unit in figures:
                out.write(f"{name}\t\t{statistics.median(values):.6g}\t{min(values):.6g}\t{max(values):.6g}\t"
                          f"{len(values)}\t{unit}\n")


if __name__ == "__main__":
    main()
