#!/usr/bin/python3
"""The managed test hosts make their home folders in TMPDIR and remove them when they end. Each test
program given is run twice: with TMPDIR an empty folder of its own, where it must pass and leave
nothing; and with TMPDIR a folder that does not exist, where its set-up must stop naming that
folder (a host that made its home elsewhere would run).
  leaves_no_temporary_files.py PROGRAM...
"""
import os
import subprocess
import sys
import tempfile


def run(program, tmpdir):
    return subprocess.run([program], cwd=os.path.dirname(program), env=dict(os.environ, TMPDIR=tmpdir),
                          capture_output=True, text=True)


def main(programs):
    if not programs:
        sys.exit(__doc__)
    failures = []
    for program in programs:
        with tempfile.TemporaryDirectory(prefix="zentro-tmpdir-") as scratch:
            done = run(program, scratch)
            if done.returncode != 0:
                sys.stdout.write(done.stdout + done.stderr)
                failures.append(f"{program}: exit {done.returncode}")
            left = sorted(os.listdir(scratch))
            if left:
                failures.append(f"{program}: left in TMPDIR: {', '.join(left)}")
            absent = os.path.join(scratch, "absent")
            done = run(program, absent)
            refusal = f"cannot make the temporary folder {absent}/"
            if done.returncode == 0 or refusal not in done.stdout + done.stderr:
                failures.append(f"{program}: with TMPDIR={absent} it exited {done.returncode} without '{refusal}...'")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
