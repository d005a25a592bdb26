#!/usr/bin/python3
"""One play of Emberline, as scripts/play runs it once the player and the game's Data are built:
the game server in room mode and the configuration server on loopback, the player pointed at them,
and the servers stopped when the last player that uses them has ended.

    play_session.py --player FILE --data DIR --play-dir DIR --caller DIR [PLAYER ARGUMENTS...]

Player arguments are the player's own (README, "The player"), taken from the caller's folder, and
`--home DIR` (default PLAY-DIR/home). Headless (without --window) the player runs 180 frames with a
screenshot every 60 into PLAY-DIR/screenshots and, unless --input names another (or --view-size
another screen), a short scripted input that types a name into the title's prompt (on a fresh home) and taps Play, so that the title
and the main menu are both shown. In a window nothing is scripted: it runs until it is closed, with
SDL's sound output.

The servers: unless EMBERLINE_SERVER_CONFIG names a configuration address already, the first play
starts them (own process groups, on ports the system chooses, without a time limit) and writes their
address to PLAY-DIR/servers.json; a play that starts while they live uses them too, so two players
on one machine meet in one room. Every play holds PLAY-DIR/players.lock shared while its player
runs; the one that ends last (also by Ctrl-C or a player's crash) stops them. Their records are
PLAY-DIR/rooms.log and PLAY-DIR/config.log. Two plays on one home folder are refused.
"""
import fcntl
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NET_SERVERS = os.path.join(REPOSITORY, "tests", "plugins", "net")
SCREENS = os.path.join(REPOSITORY, "game", "content", "screens")
CONFIG_VARIABLE = "EMBERLINE_SERVER_CONFIG"
FRAMES, SHOT_EVERY = 180, 60
# The default input: the name typed once the first screenshot has shown the title's prompt, then Play.
TYPED_NAME = "Player"
TYPE_AT, PLAY_AT = 70, 100


def say(line):
    print("scripts/play: " + line, flush=True)


def fail(line):
    say(line)
    sys.exit(1)


def setting(path, name):
    with open(path, encoding="utf-8") as source:
        found = re.search(r'\b%s = "([^"]*)"' % name, source.read())
    if not found:
        fail("%s names no %s" % (path, name))
    return found.group(1)


def option(arguments, name):
    """The value the player takes for an option (its last), or None."""
    value = None
    for i, argument in enumerate(arguments[:-1]):
        if argument == name:
            value = arguments[i + 1]
    return value


def default_input(path):
    """Types the name into the title's prompt and taps Play (the title's layout, game/content/screens)."""
    sys.path.insert(0, SCREENS)
    import make_screens as screens  # noqa: E402
    width, height = 480, 320  # the game's landscape screen at the player's default view size
    x, y = next((row[2], row[3]) for row in screens.TITLE_BUTTONS if row[0] == "Play Button")
    px, py = width / 2 + x - 0.5, height - (height / 2 + y + 0.5)
    lines = ["%d text %s" % (TYPE_AT, TYPED_NAME), "%d keyboard done" % (TYPE_AT + 2),
             "%d touch began 0 %.2f %.2f" % (PLAY_AT, px, py), "%d touch ended 0 %.2f %.2f" % (PLAY_AT + 2, px, py)]
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


# --- the servers ----------------------------------------------------------------------------------

def alive(pid, script):
    """Whether the process runs (not a zombie) the given server script."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                return False
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return script.encode() in cmdline.read()
    except (OSError, IndexError):
        return False


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def recorded_servers(path):
    """The servers another play started, when they still serve; else None."""
    try:
        with open(path, encoding="utf-8") as source:
            servers = json.load(source)
        rooms, config = servers["rooms"], servers["config"]
        if alive(rooms["pid"], "qnet_test_server.py") and alive(config["pid"], "qnet_config_server.py") \
                and listening(config["port"]):
            return servers
    except (OSError, ValueError, KeyError, TypeError):
        pass
    return None


def start_server(command, log_path):
    """Starts a server in a process group of its own (a Ctrl-C in the terminal is the players' alone)
    and waits for its "port N" line."""
    # Appending: the server shares the file's offset with the reads below, and its writes must land
    # at the end, not where a seek left the offset.
    log = open(log_path, "a+")
    log.truncate(0)
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               start_new_session=True, close_fds=True)
    for _ in range(200):
        log.seek(0)
        first = log.readline()
        if first.startswith("port ") and first.endswith("\n"):
            return process.pid, int(first.split()[1])
        if process.poll() is not None:
            break
        time.sleep(0.05)
    stop([process.pid])
    fail("the server %s did not start (its record: %s)" % (os.path.basename(command[1]), log_path))


def start_servers(play_dir):
    key = setting(os.path.join(REPOSITORY, "plugins", "net", "KitSettings.cs"), "DefaultCipherKey")
    rooms_file = os.path.join(play_dir, "rooms.json")
    with open(rooms_file, "w") as out:
        json.dump({"key": key, "time_limit": None, "end_when_empty": False}, out)
    rooms_pid, rooms_port = start_server(
        ["/usr/bin/python3", os.path.join(NET_SERVERS, "qnet_test_server.py"), "--rooms", rooms_file],
        os.path.join(play_dir, "rooms.log"))
    try:
        config_pid, config_port = start_server(
            ["/usr/bin/python3", os.path.join(NET_SERVERS, "qnet_config_server.py"), "--host", "127.0.0.1",
             "--port", str(rooms_port), "--no-time-limit"], os.path.join(play_dir, "config.log"))
    except SystemExit:
        stop([rooms_pid])
        raise
    return {"rooms": {"pid": rooms_pid, "port": rooms_port}, "config": {"pid": config_pid, "port": config_port},
            "address": "http://127.0.0.1:%d/server.cfg" % config_port}


def stop(pids):
    """Ends the servers' process groups: SIGTERM, and SIGKILL for what is left after 5 seconds. This
    play's own servers are reaped here; another play's, whose parent has gone, by the system."""
    running = set(pids)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in running:
            try:
                os.killpg(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + 5.0
        while running and time.monotonic() < deadline:
            for pid in list(running):
                try:
                    if os.waitpid(pid, os.WNOHANG)[0] == pid:
                        running.discard(pid)
                except ChildProcessError:
                    if not alive(pid, "qnet_"):
                        running.discard(pid)
            time.sleep(0.02)
        if not running:
            return


class Lock:
    """An flock on a file of the play folder."""

    def __init__(self, path):
        self.file = open(path, "a+")

    def take(self, kind, wait=True):
        try:
            fcntl.flock(self.file, kind | (0 if wait else fcntl.LOCK_NB))
            return True
        except BlockingIOError:
            return False

    def release(self):
        fcntl.flock(self.file, fcntl.LOCK_UN)


# --- the play -------------------------------------------------------------------------------------

def main():
    arguments = sys.argv[1:]
    settings = {}
    while arguments and arguments[0] in ("--player", "--data", "--play-dir", "--caller"):
        settings[arguments[0]] = arguments[1]
        arguments = arguments[2:]
    player, data, play_dir, caller = (settings.get(n) for n in ("--player", "--data", "--play-dir", "--caller"))
    if None in (player, data, play_dir, caller):
        sys.exit(__doc__)
    os.makedirs(play_dir, exist_ok=True)

    # --home is the player's, with the play folder's default; the lock keeps it to one play at a time.
    if arguments and arguments[-1] == "--home":
        fail("--home needs a folder: --home DIR")
    home = option(arguments, "--home")
    home = os.path.realpath(os.path.join(caller, home) if home else os.path.join(play_dir, "home"))
    arguments = [a for i, a in enumerate(arguments) if a != "--home" and (i == 0 or arguments[i - 1] != "--home")]
    os.makedirs(os.path.join(play_dir, "homes"), exist_ok=True)
    home_lock = Lock(os.path.join(play_dir, "homes", hashlib.sha1(home.encode()).hexdigest() + ".lock"))
    if not home_lock.take(fcntl.LOCK_EX, wait=False):
        fail("the home folder %s is in use by another scripts/play; give this one its own: --home DIR" % home)

    # The last of --window and --headless holds, as for the player; without either, headless even
    # where a display is set.
    kinds = [a for a in arguments if a in ("--window", "--headless")]
    window = bool(kinds) and kinds[-1] == "--window"
    command = [player, "--data", data, "--home", home]
    if window:
        if option(arguments, "--audio") is None:
            command += ["--audio", "sdl"]
    else:
        shots = os.path.join(play_dir, "screenshots")
        shutil.rmtree(shots, ignore_errors=True)
        command += ["--headless", "--frames", str(FRAMES), "--screenshot-every", str(SHOT_EVERY), "--out", shots]
        # The default input's taps are placed for the default view size.
        if option(arguments, "--input") is None and option(arguments, "--view-size") is None:
            script = os.path.join(play_dir, "input.txt")
            default_input(script)
            command += ["--input", script]
    command += arguments

    # A Ctrl-C reaches the player from the terminal; this play waits for it to end, then cleans up.
    # A SIGINT, SIGTERM or SIGHUP sent to the play alone is passed on to the player; one that comes
    # before the player has started keeps it from starting.
    process = None
    stopped_by = []

    def pass_on(number, _):
        stopped_by.append(number)
        if process is not None and process.poll() is None:
            process.send_signal(number)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, pass_on)

    environment = dict(os.environ)
    servers = None
    server_lock = Lock(os.path.join(play_dir, "servers.lock"))
    players_lock = Lock(os.path.join(play_dir, "players.lock"))
    if environment.get(CONFIG_VARIABLE):
        say("server configuration: %s (%s is set: no embedded server)" % (environment[CONFIG_VARIABLE], CONFIG_VARIABLE))
    else:
        servers_file = os.path.join(play_dir, "servers.json")
        server_lock.take(fcntl.LOCK_EX)
        try:
            servers = recorded_servers(servers_file)
            if servers is None:
                servers = start_servers(play_dir)
                with open(servers_file + ".new", "w") as out:
                    json.dump(servers, out)
                os.replace(servers_file + ".new", servers_file)
                how = "started"
            else:
                how = "joined another play's"
            players_lock.take(fcntl.LOCK_SH)
        finally:
            server_lock.release()
        environment[CONFIG_VARIABLE] = servers["address"]
        say("%s servers: rooms on 127.0.0.1:%d (pid %d), configuration at %s (pid %d)" %
            (how, servers["rooms"]["port"], servers["rooms"]["pid"], servers["address"], servers["config"]["pid"]))

    try:
        if stopped_by:
            code = -stopped_by[0]
        else:
            process = subprocess.Popen(command, cwd=caller, env=environment)
            code = process.wait()
    except OSError as error:
        say("the player %s cannot run: %s" % (player, error))
        code = 1
    finally:
        if servers is not None:
            server_lock.take(fcntl.LOCK_EX)
            try:
                players_lock.release()
                if players_lock.take(fcntl.LOCK_EX, wait=False):
                    stop([servers["rooms"]["pid"], servers["config"]["pid"]])
                    try:
                        os.remove(os.path.join(play_dir, "servers.json"))
                    except FileNotFoundError:
                        pass
                    players_lock.release()
                    say("stopped the servers")
                else:
                    say("the servers keep serving the other play")
            finally:
                server_lock.release()
    if not window and code == 0:
        chosen = option(arguments, "--out")
        say("screenshots: %s" % (os.path.join(caller, chosen) if chosen else shots))
    if code < 0:
        say("the player ended by signal %d" % -code if process is not None else "stopped by signal %d" % -code)
        code = 128 - code
    elif code != 0:
        say("the player ended with exit code %d" % code)
    return code


if __name__ == "__main__":
    sys.exit(main())
