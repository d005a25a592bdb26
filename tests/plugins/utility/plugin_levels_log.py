#!/usr/bin/env python3
"""Runs zentro-player headless on the plug-in levels' Data folder under their scripted keys and checks
the probes' log. The path level: every node of the graph, every route between two nodes against
networkx's shortest paths over the level's links, and queries around the wall (visibility from the
level's box collider). The character level: W walks, W and S together cancel, 2 pressed again
restarts action clip 1, the camera's pitch stops at 0 and 80 degrees, and an empty entry among the
others to cross-fade is skipped with a warning.
    plugin_levels_log.py <zentro-player> <bundle folder holding Data> <content folder> <work folder>"""
import json
import math
import os
import re
import shutil
import subprocess
import sys

import networkx

player, bundle, content, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
run = subprocess.run([player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"), "--frames", "400",
                      "--input", os.path.join(content, "keys.txt")],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
log = run.stdout.decode("utf-8", "replace")
with open(os.path.join(work, "player.log"), "w") as out:
    out.write(log)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


check(run.returncode == 0, f"exit code {run.returncode}")
for bad in ("Exception", "thread activation error", "loaded twice", "Failed to load component"):
    check(bad not in log, f"the log reports '{bad}'")
lines = log.splitlines()

# --- the path level ---
scene = json.load(open(os.path.join(content, "levels", "Paths.json")))
graph_object = scene["gameObjects"][0]
positions = {}
radii = {}
graph = networkx.Graph()
for child in graph_object["children"]:
    x, _, z = child["position"]
    positions[child["name"]] = (float(x), float(z))
    radii[child["name"]] = float(child["components"][0]["fields"].get("radius", 0.5))
    graph.add_node(child["name"])
for child in graph_object["children"]:
    for link in child["components"][0]["fields"].get("links", []):
        graph.add_edge(child["name"], link["name"], weight=math.dist(positions[child["name"]], positions[link["name"]]))
at = {position: name for name, position in positions.items()}
point = re.compile(r"\((\S+) (\S+) r(\S+)\)")


def points(text):
    return [(float(x), float(z), float(r)) for x, z, r in point.findall(text)]


index = {}
for line in lines:
    found = re.fullmatch(r"\[paths\] node (\d+) (.*)", line)
    if found:
        (x, z, r), = points(found.group(2))
        name = at.get((x, z))
        check(name is not None and radii[name] == r, f"node {found.group(1)} at ({x}, {z}) r{r} is no node of the level")
        index[int(found.group(1))] = name
check(sorted(index.values()) == sorted(positions), f"the graph's nodes: {index}")
routes = 0
for line in lines:
    found = re.fullmatch(r"\[paths\] route (\d+) (\d+): (.*)", line)
    if not found:
        continue
    routes += 1
    start, goal = index.get(int(found.group(1))), index.get(int(found.group(2)))
    if not networkx.has_path(graph, start, goal):
        check(found.group(3) == "none", f"{start} to {goal} has no route, the graph answers {found.group(3)}")
        continue
    walked = [at.get((x, z)) for x, z, _ in points(found.group(3))]
    check(walked == networkx.shortest_path(graph, start, goal, weight="weight"),
          f"{start} to {goal}: {walked}, networkx {networkx.shortest_path(graph, start, goal, weight='weight')}")
check(routes == len(positions) ** 2, f"{routes} routes logged")
expected_queries = {
    # around the wall: the start and goal nodes dropped where a straight line reaches the next
    "-3 -2 to 3 -2": "(-4 8 r0.5) (4 8 r1) (3 -2 r0.5)",
    # a free line
    "-3 -7 to -3 7": "(-3 7 r0.5)",
    # the goal does not see West North past the wall's end, so East North stays
    "-11 1 to 3 2": "(-4 8 r0.5) (4 8 r1) (3 2 r0.5)",
    # Lone East is nearest the goal and linked to nothing
    "-11 1 to 10 1": "none",
}
for query, answer in expected_queries.items():
    check(f"[paths] query {query}: {answer}" in lines, f"query {query}: expected {answer}")

# --- the character level ---
check("[keys] cross-fade over an empty other done" in lines, "the cross-fade over an empty other did not return")
check(any("KeyAnimationPlayer Character: others[0] is empty; skipped" in line for line in lines),
      "no warning names the empty other")
frames = {}
for line in lines:
    found = re.fullmatch(r"\[keys\] frame (\d+) x (\S+) z (\S+) pitch (\S+) yaw (\S+) action (\d+) idle (\S+) "
                         r"forward (\S+) back (\S+) action1 (\S+)", line)
    if found:
        frames[int(found.group(1))] = {"z": float(found.group(3)), "pitch": float(found.group(4)),
                                       "action": int(found.group(6)), "action1": float(found.group(10))}
keys = {}
for line in open(os.path.join(content, "keys.txt")):
    found = re.fullmatch(r"(\d+) key (down|up) (.+)", line.strip())
    if found:
        keys.setdefault(found.group(3), []).append((int(found.group(1)), found.group(2)))
check(len(frames) > 90, f"only {len(frames)} character frames logged")


def held(name):
    down = [f for f, what in keys[name] if what == "down"]
    up = [f for f, what in keys[name] if what == "up"]
    return list(zip(down, up))


if len(frames) > 90:
    (walk_down, walk_up), (both_down, both_up) = held("w")
    for frame in range(walk_down, walk_up):
        check(abs(frames[frame]["z"] - frames[frame - 1]["z"] - 0.04) < 1e-5, f"frame {frame}: W walks 0.04")
    for frame in range(both_down, both_up):
        check(frames[frame]["z"] == frames[both_down - 1]["z"], f"frame {frame}: W and S together cancel")
    (first_press, _), (second_press, _) = held("2")
    check(frames[first_press]["action"] == 1, "2 selects action 1")
    check(frames[second_press]["action1"] < frames[second_press - 1]["action1"],
          f"2 again restarts action clip 1: {frames[second_press - 1]['action1']} -> {frames[second_press]['action1']}")
    (down_from, down_to), = held("down")
    (up_from, up_to), = held("up")
    pitches = [frames[f]["pitch"] for f in range(down_from, up_to + 1) if f in frames]
    check(all(-1e-3 <= p <= 80.001 for p in pitches), f"the pitch leaves [0, 80]: {pitches}")
    check(abs(frames[down_to]["pitch"] - 80) < 1e-3, f"held down, the pitch stops at 80: {frames[down_to]['pitch']}")
    check(abs(frames[up_to]["pitch"]) < 1e-3, f"held up, the pitch stops at 0: {frames[up_to]['pitch']}")

for failure in failures:
    print("FAIL:", failure)
if failures:
    print("log:", os.path.join(work, "player.log"))
    sys.exit(1)
print("PASS: the path graph and the key animation player in their levels")
