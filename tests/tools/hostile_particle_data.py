#!/usr/bin/python3
"""Hostile particle Data: for each case the data builder makes a Data folder from a small content
folder of this script's own (one level with a camera, a witness particle system and the case's
hostile system), and the player runs it headless. Every case must end with exit code 0 after its
frames, with at most the one report the case names (none for most), no sanitizer report, the
witness drawn in the last screenshot, and the hostile system drawn or not as the case says.

    hostile_particle_data.py <zentro-databuilder> <zentro-player> <sample content> <sample Data> <work> [case...]

The sample content lends the built-in particle shader's source; the sample Data lends its Managed
folder (the engine's assemblies). Reports are counted against a control case whose level holds
the witness alone, so the start-up's own reports are not counted.
"""

import copy
import json
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image

FRAMES = 12
TIMEOUT_SECONDS = 180
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "==ABORTING")
PARTICLE_SHADER = "Particle Alpha Blend.shader"
# A report is its message followed by the line naming the source file and line.
REPORT_END = re.compile(r"\((?:Error: -?\d+ )?Filename: (.*) Line: (-?\d+)\)")


def rgba(r, g, b, a=255):
    return r | g << 8 | b << 16 | a << 24


WITNESS_COLOUR = (64, 255, 96)  # green
HOSTILE_COLOUR = (255, 64, 224)  # magenta


def default_resources(content):
    """The built-in table's particle rows of the sample content (the shader, its generated texture
    and the material that joins them) and its cube."""
    with open(os.path.join(content, "defaultresources.json"), encoding="utf-8") as stream:
        rows = json.load(stream)["assets"]
    wanted = {PARTICLE_SHADER, "Default-Particle.psd", "Default-Particle.mat", "Cube.fbx"}
    kept = [row for row in rows if row["name"] in wanted]
    assert {row["name"] for row in kept} == wanted, "the sample's built-in particle rows"
    return {"assets": kept}


MANAGERS = {
    "PlayerSettings": {"companyName": "Zentro Tests", "productName": "Hostile Particles"},
    "InputManager": {},
    "TagManager": {},
    "TimeManager": {},
    "PhysicsManager": {"m_Gravity": [0, -9.81, 0]},
    "DelayedCallManager": {},
    "BuildSettings": {"m_Version": "3.5.6f4"},
    "NotificationManager": {},
    "QualitySettings": {},
    "ResourceManager": {},
    "MonoManager": {"m_AssemblyNames": ["ZentroEngine.dll"]},
    "RenderManager": {},
}

PARTICLE_MATERIAL = [{"file": "zentro default resources", "name": "Default-Particle.mat"}]


def system(name, x, colour, fields=None, renderer=None, seed=3):
    """A game object at (x, 0, 0) with a particle system that keeps a cloud of particles around it
    from its first frame (a burst at 0 and a rate), in the given colour, and its renderer (none when
    renderer is False)."""
    system_fields = {
        "lengthInSec": 1,
        "randomSeed": seed,
        "InitialModule": {
            "startLifetime": {"scalar": 5},
            "startSpeed": {"scalar": 0.2},
            "startColor": {"maxColor": {"rgba": rgba(*colour)}},
            "startSize": {"scalar": 0.6},
            "startRotation": {"scalar": 0},
        },
        "ShapeModule": {"type": 0, "radius": 0.5},
        "EmissionModule": {"rate": {"scalar": 20}, "m_BurstCount": 1, "cnt0": 10, "time0": 0},
    }
    for key, value in (fields or {}).items():
        if isinstance(value, dict) and isinstance(system_fields.get(key), dict):
            system_fields[key] = {**system_fields[key], **value}
        else:
            system_fields[key] = value
    components = [{"class": "ParticleSystem", "fields": system_fields}]
    if renderer is not False:
        components.append({"class": "ParticleSystemRenderer", "fields": {"m_Materials": PARTICLE_MATERIAL, **(renderer or {})}})
    return {"name": name, "position": [x, 0, 0], "components": components}


def reference(name, component="ParticleSystem"):
    return {"file": "mainData", "name": name, "component": component}


def sub_emitters(birth, death=None, collision=None):
    slots = {"subEmitterBirth": birth, "subEmitterDeath": death, "subEmitterCollision": collision}
    return {"SubModule": {"enabled": True, **{slot: reference(name) for slot, name in slots.items() if name}}}


def sub_emitter_source(first):
    """A playing system whose births wake the renderer-less sub-emitter first: prewarmed (the
    prewarm walks the chain of sub-emitters), drawn as cubes sorted by distance (the mesh mode
    walks the renderer-less sub-emitters for their rotation axes, the sort merges their particles
    with its own, and the draw goes down the same chain)."""
    return system("Hostile Source", -1.5, HOSTILE_COLOUR, {"prewarm": True, "looping": True, **sub_emitters(first)},
                  renderer={"m_RenderMode": 4, "m_SortMode": 1,
                            "m_Mesh": {"file": "zentro default resources", "name": "Cube.fbx"}})


def sub_emitter(name, names):
    """A renderer-less system, played only by its parents, naming the given systems in its birth,
    death and collision slots."""
    return system(name, -1.5, HOSTILE_COLOUR, {"playOnAwake": False, **sub_emitters(*names)}, renderer=False, seed=4)


def mesh_renderer(mesh):
    fields = {"m_RenderMode": 4}
    if mesh is not None:
        fields["m_Mesh"] = {"file": "sharedassets0.assets", "name": mesh}
    return fields


def flat_curve(value):
    return {"m_Curve": [{"time": 0, "value": value, "inSlope": 0, "outSlope": 0},
                        {"time": 1, "value": value, "inSlope": 0, "outSlope": 0}],
            "m_PreInfinity": 2, "m_PostInfinity": 2}


def vertices(count):
    return [[(i % 181) * 1e-3, (i // 181) * 1e-3, 0] for i in range(count)]


def unusable_mesh(vertex_count, index_count):
    return (r"Mesh '%s' \(%d vertices, %d indices\) cannot be drawn per particle: at most 32768 vertices and "
            r"16000 indices, and at least one triangle" % ("Hostile Mesh", vertex_count, index_count))


# name, hostile objects, meshes of the shared assets, the report expected (a regular expression, or
# None for no report), whether the hostile system draws (None: not checked).
CASES = [
    ("control", [], [], None, None),
    # A system that names itself is driven by a parent (itself) and never emits on its own.
    ("a system naming itself as its sub-emitters",
     [system("Hostile", -1.5, HOSTILE_COLOUR, {"prewarm": True, **sub_emitters("Hostile", "Hostile", "Hostile")})],
     [], None, False),
    ("a system naming itself, below a playing one",
     [sub_emitter_source("Hostile"), sub_emitter("Hostile", ["Hostile", "Hostile", "Hostile"])], [], None, True),
    ("a cycle of systems as sub-emitters, below a playing one",
     [sub_emitter_source("Hostile A"), sub_emitter("Hostile A", ["Hostile B", "Hostile B"]),
      sub_emitter("Hostile B", ["Hostile A", None, "Hostile A"])], [], None, True),
    ("m_BurstCount 255",
     [system("Hostile", -1.5, HOSTILE_COLOUR,
             {"EmissionModule": {"m_BurstCount": 255, "cnt0": 4, "cnt1": 4, "cnt2": 4, "cnt3": 4,
                                 "time0": 0, "time1": 0.25, "time2": 0.5, "time3": 0.75}})],
     [], None, True),
    ("a mesh-mode mesh of more than 32768 vertices",
     [system("Hostile", -1.5, HOSTILE_COLOUR, renderer=mesh_renderer("Hostile Mesh"))],
     [{"vertices": vertices(33000), "submeshes": [{"triangles": [0, 1, 2]}]}], unusable_mesh(33000, 3), False),
    ("a mesh-mode mesh of more than 16000 indices",
     [system("Hostile", -1.5, HOSTILE_COLOUR, renderer=mesh_renderer("Hostile Mesh"))],
     # 53 x 53 vertices, 52 x 52 quads of 6 indices
     [{"shape": "plane", "width": 0.2, "depth": 0.2, "segments": 52}], unusable_mesh(2809, 16224), False),
    ("a mesh-mode mesh without indices",
     [system("Hostile", -1.5, HOSTILE_COLOUR, renderer=mesh_renderer("Hostile Mesh"))],
     [{"vertices": vertices(3), "submeshes": [{"triangles": []}]}], unusable_mesh(3, 0), False),
    ("a mesh-mode renderer without a mesh",
     [system("Hostile", -1.5, HOSTILE_COLOUR, renderer=mesh_renderer(None))], [], None, False),
    ("a start-lifetime curve that evaluates to 0",
     [system("Hostile", -1.5, HOSTILE_COLOUR,
             {"InitialModule": {"startLifetime": {"minMaxState": 1, "scalar": 1, "maxCurve": flat_curve(0)}}})],
     [], None, None),
]


def write_content(folder, sample_content, hostile, meshes):
    def write(name, value):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as stream:
            json.dump(value, stream, indent=1)

    os.makedirs(os.path.join(folder, "shaders"))
    shutil.copy(os.path.join(sample_content, "shaders", PARTICLE_SHADER), os.path.join(folder, "shaders"))
    write("defaultresources.json", default_resources(sample_content))
    write("managers.json", MANAGERS)
    write("build.json", {"levels": [{"path": "Assets/Levels/Hostile.level", "scene": "levels/Hostile.json",
                                     "sharedAssets": "assets/Hostile.json"}]})
    write("assets/Hostile.json", {"assets": [{"class": "Mesh", "name": "Hostile Mesh", "mesh": mesh} for mesh in meshes]})
    camera = {
        "name": "Camera",
        "position": [0, 0, -6],
        "components": [{"class": "Camera",
                        "fields": {"m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "field of view": 60}}],
    }
    write("levels/Hostile.json", {"gameObjects": [camera, system("Witness", 1.5, WITNESS_COLOUR)] + copy.deepcopy(hostile)})


def reports(output):
    """The reports of a run as (message, file) pairs."""
    lines = output.splitlines()
    found = []
    for i, line in enumerate(lines):
        match = REPORT_END.fullmatch(line.strip())
        if match:
            message = next((lines[j].strip() for j in range(i - 1, -1, -1) if lines[j].strip()), "")
            found.append((message, match.group(1)))
    return found


def coloured_pixels(path, colour):
    """Pixels of the black background's picture in which each strong channel of colour (above 160)
    exceeds each weak one by more than 40."""
    image = np.asarray(Image.open(path).convert("RGB")).astype(int)
    strong = [c for c in range(3) if colour[c] > 160]
    weak = [c for c in range(3) if colour[c] <= 160]
    return int(np.count_nonzero(np.all([image[..., s] > image[..., w] + 40 for s in strong for w in weak], axis=0)))


def run_case(tools, work, name, hostile, meshes):
    builder, player, sample_content, sample_data = tools
    folder = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-"))
    shutil.rmtree(folder, ignore_errors=True)
    content, bundle = os.path.join(folder, "content"), os.path.join(folder, "bundle")
    data = os.path.join(bundle, "Data")
    os.makedirs(data)
    os.symlink(os.path.abspath(os.path.join(sample_data, "Managed")), os.path.join(data, "Managed"))
    write_content(content, sample_content, hostile, meshes)
    built = subprocess.run([builder, "--content", content, "--out", data], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
    if built.returncode != 0:
        return [f"the data builder failed ({built.returncode})"], built.stdout.decode("utf-8", "replace"), None
    shots = os.path.join(folder, "shots")
    command = [player, "--headless", "--data", bundle, "--home", os.path.join(folder, "home"), "--frames",
               str(FRAMES), "--screenshot-every", str(FRAMES - 1), "--out", shots]
    environment = dict(os.environ)
    environment["LSAN_OPTIONS"] = ":".join(filter(None, [environment.get("LSAN_OPTIONS"), "print_suppressions=0"]))
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS,
                                env=environment)
    except subprocess.TimeoutExpired as expired:
        return [f"no end after {TIMEOUT_SECONDS} s (a hang)"], (expired.stdout or b"").decode("utf-8", "replace"), None
    output = result.stdout.decode("utf-8", "replace")
    with open(os.path.join(folder, "player.log"), "w", encoding="utf-8") as stream:
        stream.write(output)
    problems = [f"a sanitizer report ({mark})" for mark in SANITIZER_MARKS if mark in output]
    if result.returncode != 0:
        problems.append(f"exit code {result.returncode}, expected 0")
    if "-> applicationWillTerminate()" not in output.splitlines():
        problems.append("no terminate line")
    shot = os.path.join(shots, "frame-%05d.png" % (FRAMES - 1))
    return problems, output, shot if os.path.isfile(shot) else None


def main():
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    tools, work = tuple(sys.argv[1:5]), sys.argv[5]
    chosen = set(sys.argv[6:])
    if not os.path.isdir(os.path.join(tools[3], "Managed")):
        raise SystemExit(f"FAIL: no Managed folder in {tools[3]} (build the zentro_data target)")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cases = [case for case in CASES if case[0] == "control" or not chosen or case[0] in chosen]
    with ThreadPoolExecutor(max_workers=min(4, len(os.sched_getaffinity(0)))) as pool:
        results = list(pool.map(lambda case: run_case(tools, work, case[0], case[1], case[2]), cases))
    control_problems, control_output, _ = results[0]
    baseline = reports(control_output)
    failures = 0
    for (name, _, _, expected, hostile_drawn), (problems, output, shot) in zip(cases, results):
        problems = list(problems)
        extra = reports(output)
        for report in baseline:
            if report in extra:
                extra.remove(report)
        if expected is None and extra:
            problems.append(f"{len(extra)} reports, none expected: {extra[:3]}")
        elif expected is not None and (len(extra) != 1 or not re.fullmatch(expected, extra[0][0])):
            problems.append(f"expected exactly one report matching {expected!r}, got {extra[:3]}")
        if shot is None:
            problems.append("no screenshot of the last frame")
        else:
            witness = coloured_pixels(shot, WITNESS_COLOUR)
            if witness < 200:
                problems.append(f"the witness system drew {witness} pixels")
            if hostile_drawn is not None:
                drawn = coloured_pixels(shot, HOSTILE_COLOUR)
                if hostile_drawn and drawn < 200:
                    problems.append(f"the hostile system drew {drawn} pixels")
                elif not hostile_drawn and drawn != 0:
                    problems.append(f"the hostile system drew {drawn} pixels, none expected")
        if problems:
            failures += 1
            print(f"FAIL: {name}: " + "; ".join(problems))
            print("\n".join("    " + line for line in output.splitlines()[-40:]))
        else:
            print(f"ok: {name}")
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
