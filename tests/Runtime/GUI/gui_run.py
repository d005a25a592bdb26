"""The GUI levels' shared run: the player headless on a level's Data under its scripted input, with
screenshots, its log kept in the work folder, and the list of failed checks."""
import os
import shutil
import subprocess
import sys

import numpy


class LevelRun:
    def __init__(self, player, bundle, content, work, frames, every):
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.shots = os.path.join(work, "shots")
        run = subprocess.run([player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"),
                              "--frames", str(frames), "--input", os.path.join(content, "input.txt"),
                              "--screenshot-every", str(every), "--out", self.shots],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        self.log = run.stdout.decode("utf-8", "replace")
        with open(os.path.join(work, "player.log"), "w") as f:
            f.write(self.log)
        self.failures = []
        self.check(run.returncode == 0, f"exit code {run.returncode}, expected 0")

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def shot_path(self, frame):
        return os.path.join(self.shots, f"frame-{frame:05d}.png")

    def finish(self, success):
        """Prints the log and the failures and exits 1 when a check failed, else prints success."""
        if self.failures:
            print(self.log)
            for failure in self.failures:
                print("FAIL:", failure)
            sys.exit(1)
        print(success)


def text_bands(ink):
    """The text lines of a boolean ink mask (rows by columns): [first row, last row] of each run of
    inked rows, gaps of up to 3 rows kept inside a line."""
    bands = []
    for y in numpy.nonzero(ink.any(axis=1))[0]:
        if bands and y - bands[-1][1] <= 3:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return bands
