#!/usr/bin/python3
"""Times the player on the sample Data: start-up, frames per second, the main thread's time per frame
and the peak memory of a headless run.

The sample content is built into a Data folder of its own whose only quality level is the sample's
"Good" level with vSyncCount 0, so the player loop waits for no refresh; then the player runs
headless with --frames 0 (start-up and the two frames the run loop's preparation draws, then the
quit) and with --frames N, a few times each. Start-up is the median time of the first; frames per
second are the N - 2 further frames over the median difference of the two. Without a target frame
rate the player loop paces frames to about 1 ms: near 1,000 frames per second the figure shows that
pacing rather than what the frames cost. The main thread's milliseconds per frame are its CPU time
(user and system, read from /proc every few milliseconds until the player exits) over the same N - 2
frames, so waits (the pacing, vSync) do not count; the peak memory is the largest resident set of
the longer run, as the kernel reports it when the player ends.

Usage: bench/Player/timed_run.py [--build DIR] [--frames N] [--runs K]
(default: the default preset's build folder, 600 frames, 3 runs). The player, the data builder and
the sample Data's managed assemblies must be built (cmake --build --preset default --target
zentro-player zentro_data).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The built-in "Good" level (the sample's current one), with vSyncCount 0.
GOOD_WITHOUT_VSYNC = {
    "name": "Good", "pixelLightCount": 2, "shadows": 2, "shadowResolution": 1, "shadowProjection": 1,
    "shadowCascades": 2, "shadowDistance": 40.0, "blendWeights": 2, "textureQuality": 0,
    "anisotropicTextures": 1, "antiAliasing": 0, "softParticles": False, "softVegetation": True,
    "vSyncCount": 0, "lodBias": 1.0, "maximumLODLevel": 0,
}


def build_data(build, work):
    """The sample Data with vSyncCount 0, in work/Data; returns the folder that holds it."""
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(ROOT, "content"), content)
    managers_path = os.path.join(content, "managers.json")
    with open(managers_path, encoding="utf-8") as f:
        managers = json.load(f)
    managers["QualitySettings"] = {"m_CurrentQuality": 0, "m_QualitySettings": [GOOD_WITHOUT_VSYNC]}
    with open(managers_path, "w", encoding="utf-8") as f:
        json.dump(managers, f, indent=2)
    data = os.path.join(work, "Data")
    shutil.copytree(os.path.join(build, "Data", "Managed"), os.path.join(data, "Managed"))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    if options.frames <= 2 or options.runs < 1:
        sys.exit("timed_run: --frames must be above 2 and --runs at least 1")

    with tempfile.TemporaryDirectory(prefix="zentro-timed-run-") as work:
        data_root = build_data(options.build, work)
        home = os.path.join(work, "home")
        startups, runs = [], []
        for _ in range(options.runs):
            startups.append(run_player(options.build, data_root, home, 0))
            runs.append(run_player(options.build, data_root, home, options.frames))
    startup = statistics.median(elapsed for elapsed, _, _ in startups)
    run = statistics.median(elapsed for elapsed, _, _ in runs)
    main_startup = statistics.median(cpu for _, cpu, _ in startups)
    main_run = statistics.median(cpu for _, cpu, _ in runs)
    peak = max(kilobytes for _, _, kilobytes in runs)
    frames = options.frames - 2
    print(f"start-up: {startup:.3f} s (median of {options.runs}; launch to quit with the first level loaded)")
    print(f"{options.frames} frames: {run:.3f} s (median of {options.runs}); "
          f"{frames / max(run - startup, 1e-9):.1f} frames per second over the last {frames}")
    print(f"main thread: {1000 * max(main_run - main_startup, 0.0) / frames:.3f} ms of CPU time per frame "
          f"over the last {frames} (medians of {options.runs})")
    print(f"peak memory: {peak / 1024:.1f} MiB resident (the largest of the {options.frames}-frame runs)")


if __name__ == "__main__":
    main()
