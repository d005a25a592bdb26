#!/usr/bin/python3
"""scripts/play as a player meets it, run for real on the build CTest has made (ZENTRO_PLAY_BUILD
skips the setup and the build; ZENTRO_PLAY_DIR keeps the play's files in the work folder):
- a fresh home, headless: exit 0; the screenshots show the title with its name prompt, then the main
  menu with the typed name; no error line in the log; the servers it started are gone afterwards
  (no process, no listening socket, no address file);
- two plays at once, each on a home of its own, driven from the title into the lobby: the second
  joins the first's servers and the room the first opened; a third on the first's home is refused;
  the servers stop with the last play;
- a play given its own configuration address: no embedded server, the lobby downloads from it;
- a Ctrl-C and a SIGTERM to the play: the player runs its quit sequence (the settings are saved) and
  the play ends with exit 0; a player's crash: the play ends with the player's signal; each stops its
  servers;
- --window without a display: exit 1 with the message that names what is missing, no server left;
- --window on a virtual X server of the test's own: the window is titled "Emberline"; hidden, the
  application resigns active and the game schedules its reminders, shown again, it becomes active;
  SDL's sound (captured by its disk driver) holds the menu music; a SIGTERM ends it with exit 0.
  PlayCommand.py <work folder>
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
PLAY = os.path.join(REPOSITORY, "scripts", "play")
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "menus"))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "online"))
import PlayerMenus as menus  # noqa: E402
import PlayerLobby as lobby  # noqa: E402

# The default play's screenshots: the title with the prompt before the scripted name, the main menu after.
DEFAULT_SHOTS = [(60, "Title", True), (120, "MainMenu", False)]
ERROR_LINE = re.compile(r"Exception|NullReference|could not call|couldn't be loaded|could not be loaded|\bmissing\b|"
                        r"couldn't be found|no audio mgr|Online lobby:|\berror\b|\bfailed\b|Traceback", re.I)
# Error lines a play may print and still pass: none (a caller adds the ones its case expects).
KNOWN_ERRORS = ()
STARTED = re.compile(r"^scripts/play: (started|joined another play's) servers: rooms on 127\.0\.0\.1:(\d+) \(pid (\d+)\), "
                     r"configuration at http://127\.0\.0\.1:(\d+)/server\.cfg \(pid (\d+)\)$", re.M)


def play(work, arguments, environment=None, name="play", wait=True, server=None, session=False):
    """Runs scripts/play from the work folder, with EMBERLINE_SERVER_CONFIG set to server when given;
    its output goes to NAME.log there."""
    env = dict(os.environ if environment is None else environment)
    env.update(ZENTRO_PLAY_BUILD=os.environ["ZENTRO_PLAY_BUILD"], ZENTRO_PLAY_DIR=os.path.join(work, "play"))
    env.pop("EMBERLINE_SERVER_CONFIG", None)
    if server is not None:
        env["EMBERLINE_SERVER_CONFIG"] = server
    log = lobby.child_log(os.path.join(work, name + ".log"))
    process = subprocess.Popen([PLAY] + arguments, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=session)
    if not wait:
        return process, log
    return finish(process, log)


def finish(process, log):
    """The play's exit code ("a hang" when it has not ended within 3 minutes) and its output."""
    try:
        code = process.wait(timeout=180)
    except subprocess.TimeoutExpired:
        process.kill()
        code = "a hang"
    log.seek(0)
    return code, log.read()


def servers_of(output):
    found = STARTED.search(output)
    if not found:
        return None
    return found.group(1), [int(found.group(2)), int(found.group(4))], [int(found.group(3)), int(found.group(5))]


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def check_gone(output, work, failures, label):
    servers = servers_of(output)
    if servers is None:
        failures.append("%s: no line about the servers it started" % label)
        return
    _, ports, pids = servers
    listening = subprocess.run(["ss", "-ltnH"], stdout=subprocess.PIPE, check=True).stdout.decode()
    for port in ports:
        if re.search(r"127\.0\.0\.1:%d\s" % port, listening):
            failures.append("%s: port %d still listens after the play ended" % (label, port))
    for pid in pids:
        # A server another play started is reaped by the system once it has ended: a zombie has ended.
        deadline = time.monotonic() + 2
        while running(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if running(pid):
            failures.append("%s: the server process %d outlived the play" % (label, pid))
    if os.path.exists(os.path.join(work, "play", "servers.json")):
        failures.append("%s: the servers' address file is left behind" % label)
    for record in ("rooms.log", "config.log"):
        with open(os.path.join(work, "play", record), encoding="utf-8", errors="replace") as source:
            bad = [line for line in source.read().splitlines() if line.startswith(("problem ", "Traceback"))]
        if bad:
            failures.append("%s: the server's %s reports %s" % (label, record, bad[0]))


def check_log(output, failures, label, known=KNOWN_ERRORS):
    for line in output.splitlines():
        if line.strip() in known:
            continue
        if ERROR_LINE.search(line):
            failures.append("%s: the log reports '%s'" % (label, line.strip()))


def fresh_play(work, failures):
    code, output = play(work, ["--home", "fresh-home"], name="fresh")
    if code != 0:
        failures.append("fresh play: exit code %s" % code)
    check_log(output, failures, "fresh play")
    if "scripts/play: started servers" not in output:
        failures.append("fresh play: it did not start servers of its own")
    menus.check_shots(os.path.join(work, "play", "screenshots"), DEFAULT_SHOTS, failures, "fresh play")
    check_gone(output, work, failures, "fresh play")


def wait_for(path, text, process, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as source:
                if text in source.read():
                    return True
        time.sleep(0.1)
    return False


def two_plays(work, failures):
    lobby.write_lobby_input(os.path.join(work, "lobby.txt"), "Second Player")
    common = ["--input", "lobby.txt", "--screenshot-every", "100000"]
    first, first_log = play(work, ["--home", "home-a", "--frames", "1200"] + common, name="first", wait=False)
    processes = [first]
    try:
        # The second comes once the first has opened and started its room.
        if not wait_for(os.path.join(work, "play", "rooms.log"), "packet 0 2 30 ", first):
            failures.append("two plays: the first did not start a room")
        refused, refusal = play(work, ["--home", "home-a"], name="refused")
        if refused != 1 or "the home folder %s is in use by another scripts/play" % os.path.join(work, "home-a") not in refusal:
            failures.append("two plays: a third on the first's home: exit code %s, '%s'" % (refused, refusal.strip()))
        second, second_log = play(work, ["--home", "home-b", "--frames", "600"] + common, name="second", wait=False)
        processes.append(second)
        codes, outputs = zip(*(finish(p, log) for p, log in ((first, first_log), (second, second_log))))
    finally:
        for p in processes:
            if p.poll() is None:
                p.kill()
    for name, code, output in zip(("first", "second"), codes, outputs):
        if code != 0:
            failures.append("two plays: the %s's exit code %s" % (name, code))
        check_log(output, failures, "two plays, the %s" % name)
    # The lobby loads its mode's match level, where each player's controller spawns the other's
    # remote character (users 1 and 2, in the order they logged in).
    for name, output, other in zip(("first", "second"), outputs, (2, 1)):
        if not re.search(r"^Online match: remote character of user %d \(\S+\) spawned at" % other, output, re.M):
            failures.append("two plays: the %s's match level did not spawn user %d's remote character" % (name, other))
    first_servers, second_servers = servers_of(outputs[0]), servers_of(outputs[1])
    if not first_servers or first_servers[0] != "started" or not second_servers or second_servers[0] != "joined another play's" \
            or first_servers[1:] != second_servers[1:]:
        failures.append("two plays: the second did not join the first's servers: %s, %s" % (first_servers, second_servers))
    with open(os.path.join(work, "play", "rooms.log"), encoding="utf-8") as source:
        record = source.read().splitlines()
    # The second logs in as the next user and joins room 1, the one the first opened.
    if not any(line.startswith("login 1 2 ") for line in record) or \
            not any(line.startswith("packet 1 2 8 ") and line.endswith(" 00010000") for line in record):
        failures.append("two plays: the second did not join the first's room (record %s)" %
                        os.path.join(work, "play", "rooms.log"))
    stopped = [o for o in outputs if "scripts/play: stopped the servers" in o]
    kept = [o for o in outputs if "scripts/play: the servers keep serving the other play" in o]
    if len(stopped) != 1 or len(kept) != 1:
        failures.append("two plays: the servers were stopped by %d plays and kept by %d, not 1 and 1" % (len(stopped), len(kept)))
    check_gone(outputs[0], work, failures, "two plays")


def own_server(work, failures):
    """A play given a configuration address of its own: no embedded server, and the lobby downloads
    from that address (a configuration server of the test's own naming a port where nothing listens)."""
    config_log = lobby.child_log(os.path.join(work, "own-config.log"))
    config = subprocess.Popen(["/usr/bin/python3", os.path.join(REPOSITORY, "tests", "plugins", "net", "qnet_config_server.py"),
                               "--port", "9", "--requests", "1", "--time-limit", "120"], stdout=config_log,
                              stderr=subprocess.STDOUT)
    try:
        port = None
        for _ in range(200):
            config_log.seek(0)
            first = config_log.readline()
            if first.startswith("port ") and first.endswith("\n"):
                port = int(first.split()[1])
                break
            time.sleep(0.05)
        address = "http://127.0.0.1:%s/server.cfg" % port
        code, output = play(work, ["--home", "own-home", "--frames", "300", "--input", "lobby.txt"], name="own-server",
                            server=address)
    finally:
        config.kill()
        config.wait()
    config_log.seek(0)
    served = config_log.read().splitlines()
    if code != 0:
        failures.append("own server: exit code %s" % code)
    if "scripts/play: server configuration: %s (EMBERLINE_SERVER_CONFIG is set: no embedded server)" % address not in output \
            or "servers:" in output or os.path.exists(os.path.join(work, "play", "servers.json")):
        failures.append("own server: the play started servers of its own")
    if "served /server.cfg 200" not in served:
        failures.append("own server: the lobby did not download the configuration from %s: %s" % (address, served))


def interrupted(work, failures):
    """A Ctrl-C (SIGINT to the terminal's whole process group) and a SIGTERM to the play alone end the
    player as the system's termination does: the quit sequence saves the settings and the play ends
    with exit 0. A player's crash (SIGKILL to the player alone) ends the play with that signal. Each
    stops its servers."""
    cases = (("Ctrl-C", signal.SIGINT, "group"), ("SIGTERM", signal.SIGTERM, "play"),
             ("a player crash", signal.SIGKILL, "player"))
    for label, signal_number, whom in cases:
        name = "stopped-" + whom
        process, log = play(work, ["--home", name, "--frames", "100000"], name=name, wait=False, session=True)
        if not wait_for(log.name, "Game start-up: loading the level Title", process):
            failures.append("%s: the player did not start" % label)
        if whom == "group":
            os.killpg(process.pid, signal_number)
        elif whom == "play":
            os.kill(process.pid, signal_number)
        else:
            # The play's children are its servers and the player: the player alone crashes.
            with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as children:
                for child in children.read().split():
                    with open("/proc/%s/cmdline" % child, "rb") as cmdline:
                        if b"zentro-player" in cmdline.read().split(b"\0")[0]:
                            os.kill(int(child), signal_number)
        code, output = finish(process, log)
        expected = 128 + signal_number if whom == "player" else 0
        if code != expected:
            failures.append("%s: exit code %s, not %d" % (label, code, expected))
        if whom != "player":
            if "-> applicationWillTerminate()" not in output:
                failures.append("%s: the player ran no quit sequence" % label)
            if not os.path.exists(os.path.join(work, name, "Library", "Preferences", "UserDefaults.prefs")):
                failures.append("%s: the player saved no settings" % label)
        if "scripts/play: stopped the servers" not in output:
            failures.append("%s: the play did not stop its servers" % label)
        check_gone(output, work, failures, label)


def without_display(work, failures):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    code, output = play(work, ["--window", "--home", "window-home"], environment, name="no-display")
    if code != 1:
        failures.append("--window without a display: exit code %s, not 1" % code)
    if "a window needs a display, and none is set: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) names one" not in output:
        failures.append("--window without a display: no message naming the missing display")
    check_gone(output, work, failures, "--window without a display")


def player_windows(display):
    """The player's windows on the display: (window id, title) pairs."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          env=dict(os.environ, DISPLAY=display)).stdout.decode("utf-8", "replace")
    return [(int(window, 16), title)
            for window, title in re.findall(r'^\s+(0x[0-9a-f]+) "([^"]*)": \("zentro-player"', tree, re.M)]


def show_window(display, window, shown):
    """Maps or unmaps the window, as a window manager does when it is restored or minimised (the
    virtual X server runs none)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for function in (x11.XMapWindow, x11.XUnmapWindow):
        function.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return False
    (x11.XMapWindow if shown else x11.XUnmapWindow)(connection, window)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)
    return True


def music_heard(capture):
    """Whether SDL's disk capture holds the menu music somewhere."""
    if not os.path.exists(capture) or os.path.getsize(capture) < 4 * menus.WINDOW * 8:
        return False
    return bool((menus.tone_levels(capture, menus.sound("MenuTheme")) > menus.HEARD).all(axis=1).any())


def in_window(work, failures):
    read_end, write_end = os.pipe()
    xvfb_log = open(os.path.join(work, "xvfb.log"), "w")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write_end,), stdout=xvfb_log, stderr=subprocess.STDOUT)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            failures.append("window: Xvfb reported no display (%s)" % xvfb_log.name)
            return
        display = ":" + number
        answered = False
        for _ in range(100):
            answered = subprocess.run(["xwininfo", "-root"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      env=dict(os.environ, DISPLAY=display)).returncode == 0
            if answered:
                break
            time.sleep(0.05)
        if not answered:
            failures.append("window: the display %s of Xvfb does not answer (%s)" % (display, xvfb_log.name))
            return
        capture = os.path.join(work, "window-audio.raw")
        environment = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=capture)
        environment.pop("WAYLAND_DISPLAY", None)
        process, log = play(work, ["--window", "--home", "window-home", "--frames", "100000"], environment,
                            name="window", wait=False)
        windows = []
        while process.poll() is None and not windows:
            windows = player_windows(display)
            time.sleep(0.1)
        titles = [title for _, title in windows]
        # The menu music plays for a while at the title; hidden, the game pauses and schedules its
        # reminders; shown again, it goes on, and a SIGTERM ends it as the system would.
        steps = (("Game start-up: loading the level Title", None), ("Reminders: application paused True", False),
                 ("Reminders: application paused False", True))
        for line, shown in steps:
            if shown is not None and windows and not show_window(display, windows[0][0], shown):
                failures.append("window: the display %s took no connection" % display)
            if not wait_for(log.name, line, process):
                failures.append("window: no line '%s'" % line)
        for line in ("-> applicationWillResignActive()", "-> applicationDidBecomeActive()"):
            if not wait_for(log.name, line, process, seconds=1):
                failures.append("window: no line '%s'" % line)
        # The end waits for the capture to hold the menu music.
        deadline = time.monotonic() + 120
        while process.poll() is None and time.monotonic() < deadline and not music_heard(capture):
            time.sleep(0.5)
        if process.poll() is None:
            os.kill(process.pid, signal.SIGTERM)
        code, output = finish(process, log)
        journal = os.path.join(work, "window-home", "journal.txt")
        if not os.path.exists(journal) or "ScheduleLocalNotification" not in open(journal).read():
            failures.append("window: the game scheduled no reminder while its window was hidden (%s)" % journal)
    finally:
        xvfb.terminate()
        xvfb.wait()
    if code != 0:
        failures.append("window: exit code %s on the display %s" % (code, display))
    check_log(output, failures, "window")
    if titles != ["Emberline"]:
        failures.append("window: the player's windows are titled %s, not the game's name" % titles)
    if not os.path.exists(capture) or os.path.getsize(capture) < 4 * menus.WINDOW * 8:
        failures.append("window: SDL's disk driver captured no sound in %s" % capture)
    elif not music_heard(capture):
        failures.append("window: the sound holds no menu music (%s Hz)" % menus.sound("MenuTheme"))
    check_gone(output, work, failures, "window")


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    for case in (fresh_play, two_plays, own_server, interrupted, without_display, in_window):
        case(work, failures)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the plays' logs are in %s" % work)
        return 1
    print("scripts/play showed the title and the main menu, met a second play in one room, used a configuration address of its own, stopped its servers after a Ctrl-C and a crash, refused a window "
          "without a display, titled its window Emberline with music, and left no server behind")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or "ZENTRO_PLAY_BUILD" not in os.environ:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
