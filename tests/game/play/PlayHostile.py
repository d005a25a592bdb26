#!/usr/bin/python3
"""Hostile conditions on the way, through scripts/play on the build CTest has made (ZENTRO_PLAY_BUILD),
headless: each ends with a message naming what went wrong and the main menu on the screen, exit 0,
never a hang.
- the room server killed mid-match: two players meet in the match level, the server is killed; both
  log the lost connection and go back to the main menu; the play stops what is left of its servers;
- the configuration server unreachable (nothing listens on its port; a server that accepts and never
  answers) and the game server unreachable (the configuration names a port where nothing listens):
  the lobby logs the address and leads back to the main menu;
- a full disk for the save: the home folder a small tmpfs. A fresh home on the full disk names each
  file it cannot write (journal, saved player, preferences) and shows the title and the main menu;
  a purchase on the full disk is refused by the store, which cannot record its payment (the
  purchase fails, nothing is charged), the play goes on, and the save written before survives (skipped with a message where no tmpfs can be mounted, not even in a mount
  namespace of its own);
- a damaged settings file, and a damaged saved player: the file is named, the game starts on its
  defaults and reaches the main menu.
  PlayHostile.py <work folder> [case...]  (cases: server_killed unreachable full_disk damaged_files; default all)
"""
import errno
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "game", "online"))
import PlayCommand as command  # noqa: E402
import PlayerLobby as lobby  # noqa: E402
import qnet_config_server as config_server  # noqa: E402  (PlayerLobby puts the network tests on the path)

menus = command.menus
SHOT_EVERY = 30
# The killed server's socket closes (or, with data in flight, resets) under the client.
BACK_TO_MENU = r"^Online match: the connection was (closed|reset) by the server, back to MainMenu$"
SPAWNED = re.compile(r"^Online match: remote character of user \d+ \(\S+\) spawned at", re.M)


def shots_of(work, name):
    return os.path.join(work, "shots-" + name)


def last_shot(folder):
    frames = sorted(int(n[6:11]) for n in os.listdir(folder) if re.match(r"frame-\d{5}\.png$", n)) if os.path.isdir(folder) else []
    return frames[-1] if frames else None


def check_menu_at_end(work, name, failures, label):
    """The last screenshot of the play shows the main menu."""
    folder = shots_of(work, name)
    frame = last_shot(folder)
    if frame is None:
        failures.append("%s: no screenshot in %s" % (label, folder))
    else:
        menus.check_shots(folder, [(frame, "MainMenu", False)], failures, label + ", the last screenshot")


def check_ended(code, output, failures, label, expected):
    """Exit 0, each expected line (a regular expression) in the log, and no other error line."""
    if code != 0:
        failures.append("%s: exit code %s" % (label, code))
    known = []
    for pattern in expected:
        found = re.search(pattern, output, re.M)
        if not found:
            failures.append("%s: the log holds no line '%s'" % (label, pattern))
        else:
            known.append(found.group(0).strip())
    command.check_log(output, failures, label, command.KNOWN_ERRORS + tuple(known))


def shot_arguments(work, name, frames):
    return ["--frames", str(frames), "--screenshot-every", str(SHOT_EVERY), "--out", shots_of(work, name)]


# --- the server killed mid-match -------------------------------------------------------------------

def server_killed(work, failures):
    label = "server killed mid-match"
    script = os.path.join(work, "lobby.txt")
    lobby.write_lobby_input(script, "Hostile")
    # Long enough to meet, lose the server and show the menu; the plays end on their frame count.
    frames = 1500
    first, first_log = command.play(work, ["--home", "killed-a", "--input", script] + shot_arguments(work, "killed-a", frames),
                                    name="killed-a", wait=False)
    plays = [(first, first_log)]
    try:
        if not command.wait_for(os.path.join(work, "play", "rooms.log"), "packet 0 2 30 ", first):
            failures.append("%s: the first player did not start a room" % label)
        plays.append(command.play(work, ["--home", "killed-b", "--input", script] + shot_arguments(work, "killed-b", frames),
                                  name="killed-b", wait=False))
        deadline = time.monotonic() + 120
        met = False
        while time.monotonic() < deadline and not met and all(p.poll() is None for p, _ in plays):
            met = all(SPAWNED.search(open(log.name, encoding="utf-8", errors="replace").read()) for _, log in plays)
            time.sleep(0.05)
        servers = command.servers_of(open(first_log.name, encoding="utf-8", errors="replace").read())
        if not met or servers is None:
            failures.append("%s: the two players did not meet in the match level (logs %s, %s)" %
                            (label, first_log.name, plays[-1][1].name))
        else:
            os.kill(servers[2][0], signal.SIGKILL)
        results = [command.finish(p, log) for p, log in plays]
    finally:
        for p, _ in plays:
            if p.poll() is None:
                p.kill()
    if not met:
        return
    for name, (code, output) in zip(("killed-a", "killed-b"), results):
        check_ended(code, output, failures, "%s, %s" % (label, name), [BACK_TO_MENU])
        check_menu_at_end(work, name, failures, "%s, %s" % (label, name))
    stopped = [o for _, o in results if "scripts/play: stopped the servers" in o]
    if len(stopped) != 1:
        failures.append("%s: %d plays stopped the servers, not the last one" % (label, len(stopped)))
    command.check_gone(results[0][1], work, failures, label)


# --- unreachable servers ---------------------------------------------------------------------------

def free_port():
    """A loopback port where nothing listens (one the system has just handed out and taken back)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def unreachable(work, failures):
    script = os.path.join(work, "lobby.txt")
    lobby.write_lobby_input(script, "Hostile")
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    # Accepted by the system, never answered: the download's stall timeout ends it.
    silent.listen(4)
    refused_port = free_port()
    # A configuration server that names a game server where nothing listens.
    config, _, port = lobby.start(["/usr/bin/python3", config_server.__file__, "--host", "127.0.0.1", "--port", str(refused_port),
                                   "--time-limit", "120"], work, "unreachable-config")
    try:
        cases = (
            ("nothing listens on the configuration's port", "http://127.0.0.1:%d/server.cfg" % free_port(),
             r"^Online lobby: the server configuration 'http://127\.0\.0\.1:\d+/server\.cfg' did not download: .+$"),
            ("the configuration server never answers", "http://127.0.0.1:%d/server.cfg" % silent.getsockname()[1],
             r"^Online lobby: the server configuration 'http://127\.0\.0\.1:\d+/server\.cfg' did not download: .+$"),
            ("the configured game server is unreachable", "http://127.0.0.1:%s/server.cfg" % port,
             r"^Online lobby: the connection to the game server 127\.0\.0\.1:%d failed to connect: .+, back to MainMenu$" % refused_port,
             r"^Online play: over \(the connection to the game server 127\.0\.0\.1:%d failed to connect: .+\)$" % refused_port,
             r"^Connecting to 127\.0\.0\.1:%d failed: Connection refused$" % refused_port),
        )
        for number, (what, address, *messages) in enumerate(cases):
            name = "unreachable-%d" % number
            code, output = command.play(work, ["--home", name, "--input", script, "--download-stall-timeout", "2"]
                                        + shot_arguments(work, name, 420), name=name, server=address)
            check_ended(code, output, failures, what, messages)
            check_menu_at_end(work, name, failures, what)
    finally:
        config.kill()
        config.wait()
        silent.close()


# --- a full disk -----------------------------------------------------------------------------------

DISK_SIZE = "1m"
BUY_PACK = (menus.tap(40, menus.where(menus.screens.TITLE_BUTTONS, "Play Button"))
            + menus.tap(70, menus.where(menus.screens.MAIN_BUTTONS, "Store Button"))
            + menus.tap(100, menus.where(menus.screens.packs(), menus.PACK)))


def mount_tmpfs(path):
    """Mounts a small tmpfs on the path: None, or why it cannot be."""
    os.makedirs(path, exist_ok=True)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % DISK_SIZE, "tmpfs", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return None if done.returncode == 0 else done.stdout.decode(errors="replace").strip() or "exit %d" % done.returncode


def fill(folder):
    """Writes a file into the folder until the disk is full."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as out:
        try:
            while True:
                out.write(b"\0" * 4096)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise


def full_disk(work, failures):
    home = os.path.join(work, "disk-home")
    why = mount_tmpfs(home)
    if why is not None:
        # Without the right to mount here, a mount namespace of its own (as root, else with a user
        # namespace that maps this user to root) may still mount one: the case runs again in it.
        if os.environ.get("PLAY_HOSTILE_NAMESPACE") != "1":
            for namespace in (["-m"], ["-r", "-m"]):
                done = subprocess.run(["unshare"] + namespace + ["--propagation", "private", "--", sys.executable,
                                                                 os.path.abspath(__file__), "--full-disk", work],
                                      env=dict(os.environ, PLAY_HOSTILE_NAMESPACE="1"), stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
                text = done.stdout.decode(errors="replace")
                if "FAIL: " in text:
                    failures.extend(line[6:] for line in text.splitlines() if line.startswith("FAIL: "))
                    return
                if done.returncode == 0 and "SKIP" not in text:
                    return
                why += "; unshare %s: %s" % (" ".join(namespace), text.strip().splitlines()[-1] if text.strip()
                                             else "exit %d" % done.returncode)
        print("SKIP: full disk: no tmpfs can be mounted on %s here (%s)" % (home, why))
        return
    try:
        disk_cases(work, home, failures)
    finally:
        subprocess.run(["umount", "-l", home])


def disk_cases(work, home, failures):
    label = "full disk"
    # A fresh home on the full disk: the journal, the typed name and the preferences cannot be
    # written, each says so, and the title and the main menu show as on any fresh home.
    fill(home)
    code, output = command.play(work, ["--home", home] + shot_arguments(work, "disk-fresh", 180), name="disk-fresh")
    check_ended(code, output, failures, label + ", a fresh home",
                [r"^Local notifications: could not write to the journal '%s': .+$" % re.escape(os.path.join(home, "journal.txt")),
                 r"^DocumentsStore: cannot write '%s': .+$" % re.escape(os.path.join(home, "Documents", "players.sav")),
                 r"^Cannot save the preferences file '%s': .+$" %
                 re.escape(os.path.join(home, "Library", "Preferences", "UserDefaults.prefs"))])
    menus.check_shots(shots_of(work, "disk-fresh"), command.DEFAULT_SHOTS, failures, label + ", a fresh home")
    os.remove(os.path.join(home, "filler"))
    menus.store_file(home)
    # The first play with room left: the typed name is saved.
    code, output = command.play(work, ["--home", home] + shot_arguments(work, "disk-first", 180), name="disk-first")
    check_ended(code, output, failures, label + ", the first play", [])
    saved = os.path.join(home, "Documents", "players.sav")
    if not os.path.exists(saved):
        failures.append("%s: the first play saved no %s" % (label, saved))
        return
    with open(saved, "rb") as source:
        before = source.read()
    fill(home)
    script = os.path.join(work, "buy-pack.txt")
    with open(script, "w") as out:
        out.write("\n".join(BUY_PACK) + "\n")
    # On the full disk: the store cannot record the payment and refuses it before anything is
    # charged (the purchase fails with the store's own message); the store and then the menu still
    # answer.
    code, output = command.play(work, ["--home", home, "--input", script] + shot_arguments(work, "disk-full", 180),
                                name="disk-full")
    pack = re.escape(menus.PACK_ID)
    check_ended(code, output, failures, label + ", the play on the full disk",
                [r"^Store: the payment of %s is refused: the queue file .+ cannot be written$" % pack,
                 r"^error code 0$", r"^error desc Payment failed$", r"^error reason The store could not record the payment$",
                 r"^Store: the purchase failed: %s$" % pack])
    if "purchase start, id:" + menus.PACK_ID not in output:
        failures.append("%s: the store was not asked for %s" % (label, menus.PACK_ID))
    with open(saved, "rb") as source:
        if source.read() != before:
            failures.append("%s: the save on the full disk changed %s" % (label, saved))
    left = [n for n in os.listdir(os.path.dirname(saved)) if n.endswith(".saving")]
    if left:
        failures.append("%s: the failed save left %s behind" % (label, left))
    # Room again: the name saved before the full disk is there (no prompt on the title), and the
    # default play's tap reaches the main menu.
    os.remove(os.path.join(home, "filler"))
    code, output = command.play(work, ["--home", home] + shot_arguments(work, "disk-after", 180), name="disk-after")
    check_ended(code, output, failures, label + ", the play after", [])
    menus.check_shots(shots_of(work, "disk-after"), [(60, "Title", False), (150, "MainMenu", False)], failures,
                      label + ", the play after")


# --- damaged files ---------------------------------------------------------------------------------

# Where the home keeps each file: the game's saves in Documents, the player's preferences in the
# Library, the journal in the home itself.
FOLDERS = {"UserDefaults.prefs": ("Library", "Preferences"), "journal.txt": ()}
# The saved player data's thirteen root values.
PLAYER_STATICS = ('displayText="Saved" globalFloat1="1" globalFloat2="2" globalInt7="0" globalInt6="0" shotCount="0" globalInt4="0" '
                  'globalInt8="0" globalInt10="0" globalInt3="0" globalInt5="0" headTagSeconds="0" globalInt1="0"')


def damaged_files(work, failures):
    key = config_server.setting(config_server.KEY_FILE, "CipherKey")
    settings_error = r"^Game data: the saved copy 'settings\.sav' is ignored: %s$"
    player_error = r"^Game data: the saved copy 'players\.sav' is ignored: %s$"
    prefs_error = r"^The preferences file '.*/Library/Preferences/UserDefaults\.prefs' is damaged at line 1: .+$"
    cases = (
        ("settings.sav", "not Base64", b"%% not the cipher's text %%\n", settings_error % r".+"),
        ("settings.sav", "random bytes", bytes(range(256)) * 3, settings_error % r".+"),
        ("settings.sav", "not XML", config_server.encrypt_text("<settings><unclosed", key).encode(),
         settings_error % r"settings\.sav: not well-formed XML: .+"),
        ("settings.sav", "a switch that is no number",
         config_server.encrypt_text('<settings><options sound="loud" music="1" soldier="" promptVersion="1" promptCounter="0"/>'
                                    '</settings>', key).encode(), r"^Game data: the saved copy 'settings\.sav' keeps its other values; skipped: settings\.sav: options 1: attribute 'sound' 'loud' is not an integer$"),
        ("players.sav", "not XML", config_server.encrypt_text("<players", key).encode(),
         player_error % r"players\.sav: not well-formed XML: .+"),
        ("UserDefaults.prefs", "random bytes", bytes(range(255, -1, -1)) * 3, prefs_error),
        # Not regular files: refused at once, never read (a FIFO would block the start, /dev/zero
        # grow the player without end).
        ("players.sav", "a FIFO", os.mkfifo, r"^DocumentsStore: '.*/Documents/players\.sav' is not a regular file and is not read$"),
        ("settings.sav", "a FIFO", os.mkfifo, r"^DocumentsStore: '.*/Documents/settings\.sav' is not a regular file and is not read$"),
        ("journal.txt", "a FIFO", os.mkfifo, r"^The journal '.*/journal\.txt' cannot be written \(it is not a regular file\); its lines are dropped$"),
        ("UserDefaults.prefs", "a link to /dev/zero", lambda path: os.symlink("/dev/zero", path),
         r"^Cannot read the preferences file '.*/UserDefaults\.prefs': it is not a regular file\. .+$"),
        ("players.sav", "zero bytes", b"", r"^Game data: the saved copy 'players\.sav' is empty; the base values stand$"),
        ("players.sav", "coins NaN", config_server.encrypt_text('<savedPlayers ' + PLAYER_STATICS.replace('globalFloat1="1"', 'globalFloat1="NaN"')
                                                                + '/>', key).encode(),
         r"^Game data: the saved copy 'players\.sav' keeps its other values; skipped: players\.sav: root: attribute 'globalFloat1' "
         r"'NaN' is not a currency amount .+$", False),
        # A name longer than the name entry takes: skipped, and the title asks for a name again.
        ("players.sav", "a name of 100,000 characters",
         config_server.encrypt_text('<savedPlayers ' + PLAYER_STATICS.replace('displayText="Saved"', 'displayText="%s"' % ("A" * 100000))
                                    + '/>', key).encode(),
         r"^Game data: the saved copy 'players\.sav' keeps its other values; skipped: players\.sav: root: attribute 'displayText' "
         r"holds a name of 100000 characters, more than 10$"),
        # A skill level the shop cannot give: skipped, the base level stands.
        ("skills.sav", "a skill level of 2147483647", config_server.encrypt_text(
            '<savedSkills skillHeaderA="" skillHeaderB=""><item owned="1" key="skill0" valueA="2147483647" equipped="1"/></savedSkills>',
            key).encode(),
         r"^Game data: the saved copy 'skills\.sav' keeps its other values; skipped: skills\.sav: item 'skill0': attribute 'valueA' "
         r"'2147483647' is not a skill level \(0 to 99\)$"),
        # A soldier no character bears: the default soldier.
        ("settings.sav", "an unknown soldier", config_server.encrypt_text(
            '<settings><options sound="1" music="1" soldier="Nobody" promptVersion="1" promptCounter="0"/></settings>', key).encode(),
         r"^Game data: the soldier 'Nobody' of settings\.sav names no character; the default soldier \w+ is taken$"),
    )
    # The fifth entry, when given: whether the title asks for a name (the NaN copy keeps its name).
    for number, (file_name, what, content, message, *prompt) in enumerate(cases):
        label = "a damaged %s (%s)" % (file_name, what)
        name = "damaged-%d" % number
        home = os.path.join(work, name)
        folder = os.path.join(home, *FOLDERS.get(file_name, ("Documents",)))
        os.makedirs(folder)
        path = os.path.join(folder, file_name)
        if callable(content):
            content(path)
        else:
            with open(path, "wb") as out:
                out.write(content)
        code, output = command.play(work, ["--home", home] + shot_arguments(work, name, 180), name=name)
        check_ended(code, output, failures, label, [message])
        # The defaults stand: a fresh home's name prompt, then the main menu.
        menus.check_shots(shots_of(work, name), [(60, "Title", prompt[0] if prompt else True), (150, "MainMenu", False)],
                          failures, label)


CASES = (server_killed, unreachable, full_disk, damaged_files)


def main(work, names):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    for case in CASES:
        if not names or case.__name__ in names:
            case(work, failures)
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print("the plays' logs are in %s" % work)
        return 1
    print("a server killed mid-match, unreachable servers, a full disk and damaged files each ended with a message "
          "naming the fault and the main menu")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--full-disk" and "ZENTRO_PLAY_BUILD" in os.environ:
        found = []
        full_disk(sys.argv[2], found)
        print("\n".join("FAIL: " + f for f in found))
        sys.exit(1 if found else 0)
    if len(sys.argv) < 2 or "ZENTRO_PLAY_BUILD" not in os.environ or \
            not set(sys.argv[2:]) <= set(c.__name__ for c in CASES):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
