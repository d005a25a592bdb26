#!/usr/bin/python3
"""A virtual X display of its own (Xvfb) for a test: the server picks a free display number itself
(-displayfd) and takes it atomically, so tests that run side by side never share one. (xvfb-run -a
picks its number from the lock files it sees and, started by several tests at once, puts two of
them on one server: each then sees the other's windows, and the second's screenshots are refused
for its X authority.)

As a program it runs a command on such a display, with DISPLAY set, and ends with the command's
exit code once it has stopped the server:
  VirtualDisplay.py <command> [arguments...]
"""
import os
import signal
import subprocess
import sys

SCREEN = "640x480x24"


class Display:
    """A virtual X display of its own (Xvfb), for one player's window and one pointer."""

    def __init__(self, screen=SCREEN):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                                        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            got = os.read(read, 16)
            if not got:
                os.close(read)
                self.process.wait()
                raise RuntimeError("Xvfb reported no display (it ended with %s)" % self.process.returncode)
            number += got
        os.close(read)
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def main(command):
    if not command:
        print("usage: VirtualDisplay.py <command> [arguments...]", file=sys.stderr)
        return 2
    # A test's timeout ends the wrapper with SIGTERM: the server is stopped on the way out.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    display = Display()
    try:
        return subprocess.run(command, env=dict(os.environ, DISPLAY=display.name)).returncode
    finally:
        display.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
