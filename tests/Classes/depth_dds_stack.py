#!/usr/bin/python3
"""The player on Data the data builder makes from DepthDdsStack/, once with the project's solver
iteration count at 1 and once at 20, each run ended by the level's StackProbe after 150 fixed steps.

- Depth: an opaque grey quad in front of a "ZTest Off" red quad and a "ZTest Never" green one, both
  drawn after it: the red one is seen everywhere, through the grey one too; the green one nowhere.
- DDS: DXT1 (with its mip chain) and DXT5 pictures whose block rows and rows inside each block all
  differ, written here as DDS files (top row first) and as PNG files of the same picture. The DDS
  and the PNG quads draw the same pixels, upright as PIL decodes the DDS; the DXT1 quads drawn at a
  quarter and an eighth of the picture's size show its levels 2 and 3 upright.
- Solver: a stack of eight boxes settles differently with 1 and 20 iterations: with 20 it stands
  where it was built; with 1 it falls.

Usage: depth_dds_stack.py <zentro-player> <zentro-databuilder> <content folder> <managed folder> <work folder>
"""
import os
import re
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

player, builder, content, managed, work = sys.argv[1:6]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


# ---------------------------------------------------------------- pictures

def rgb565(colour):
    r, g, b = colour
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def expand565(value):
    r, g, b = value >> 11, (value >> 5) & 63, value & 31
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def block_colours(bx, by, level):
    """The two reference colours of a block, as 565 values."""
    first = rgb565((40 + 60 * bx, 40 + 60 * by, 200 - 40 * level))
    second = rgb565((230 - 50 * by, 60 + 40 * bx, 30 + 50 * level))
    return first, second


def block_alphas(bx, by):
    return 255 - 20 * bx, 60 + 30 * by


# In every 4 x 4 block, texel (i, r) (column i, row r from the block's top) takes the second colour
# when i <= r and the second alpha when i >= r: no two rows of a block alike, top and bottom apart.
def uses_second_colour(i, r):
    return i <= r


def uses_second_alpha(i, r):
    return i >= r


def picture(width, height, level, alpha):
    """The picture, rows from the top: (r, g, b, a) texels."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            bx, by, i, r = x // 4, y // 4, x % 4, y % 4
            first, second = block_colours(bx, by, level)
            colour = expand565(second if uses_second_colour(i, r) else first)
            a = 255
            if alpha:
                a0, a1 = block_alphas(bx, by)
                a = a1 if uses_second_alpha(i, r) else a0
            row.append(colour + (a,))
        rows.append(row)
    return rows


def blocks(width, height, level, alpha):
    """The level's DXT1 or DXT5 blocks, block rows from the top as DDS files store them."""
    data = bytearray()
    for by in range((height + 3) // 4):
        for bx in range((width + 3) // 4):
            if alpha:
                a0, a1 = block_alphas(bx, by)
                bits = sum((1 if uses_second_alpha(i, r) else 0) << (3 * (4 * r + i)) for r in range(4) for i in range(4))
                data += struct.pack("<BB", a0, a1) + bits.to_bytes(6, "little")
            first, second = block_colours(bx, by, level)
            rows = bytes(sum((1 if uses_second_colour(i, r) else 0) << (2 * i) for i in range(4)) for r in range(4))
            data += struct.pack("<HH", first, second) + rows
    return bytes(data)


def write_dds(path, width, height, levels, alpha):
    four_cc = b"DXT5" if alpha else b"DXT1"
    chain = b"".join(blocks(max(width >> l, 1), max(height >> l, 1), l, alpha) for l in range(levels))
    # Caps, height, width, pixel format, linear size; mip count and the mip flags for a chain.
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (0x20000 if levels > 1 else 0)
    caps = 0x1000 | (0x400008 if levels > 1 else 0)
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, len(blocks(width, height, 0, alpha)), 0, levels)
    header += struct.pack("<2I4s5I", 32, 0x4, four_cc, 0, 0, 0, 0, 0)
    header += struct.pack("<5I", caps, 0, 0, 0, 0)
    assert len(header) == 128
    with open(path, "wb") as f:
        f.write(header + chain)


def write_png(path, rows):
    image = Image.new("RGBA", (len(rows[0]), len(rows)))
    image.putdata([texel for row in rows for texel in row])
    image.save(path)


def make_content(folder, iterations):
    shutil.copytree(content, folder)
    textures = os.path.join(folder, "textures")
    os.makedirs(textures)
    write_dds(os.path.join(textures, "Rows-DXT1.dds"), 16, 16, 5, False)
    write_png(os.path.join(textures, "Rows-DXT1.png"), picture(16, 16, 0, False))
    write_dds(os.path.join(textures, "Rows-DXT5.dds"), 16, 16, 1, True)
    write_png(os.path.join(textures, "Rows-DXT5.png"), picture(16, 16, 0, True))
    managers = os.path.join(folder, "managers.json")
    text = open(managers, encoding="utf-8").read()
    patched = re.sub(r'"m_SolverIterationCount": \d+', '"m_SolverIterationCount": %d' % iterations, text)
    assert patched != text or iterations == 20, "no solver count in managers.json"
    open(managers, "w", encoding="utf-8").write(patched)


# ---------------------------------------------------------------- runs

def run(iterations):
    """Builds the Data folder and runs the player; answers its log lines and its first screenshot."""
    folder = os.path.join(work, "iterations-%d" % iterations)
    make_content(os.path.join(folder, "content"), iterations)
    data = os.path.join(folder, "bundle", "Data")
    shutil.copytree(managed, os.path.join(data, "Managed"))
    built = subprocess.run([builder, "--content", os.path.join(folder, "content"), "--out", data],
                           capture_output=True, text=True, timeout=120)
    said = [l for l in (built.stdout + built.stderr).splitlines() if l.startswith("Data builder: ")]
    if not check(built.returncode == 0, "%d iterations: the data builder failed: %s" % (iterations, said)):
        return [], None
    # The probe quits after its fixed steps; the frame limit only bounds a run that goes wrong.
    shots = os.path.join(folder, "shots")
    played = subprocess.run([player, "--headless", "--data", os.path.join(folder, "bundle"), "--home", os.path.join(folder, "home"),
                             "--frames", "5000", "--screenshot-every", "100000", "--out", shots],
                            capture_output=True, text=True, errors="replace", timeout=300)
    log = played.stdout + played.stderr
    open(os.path.join(folder, "player.log"), "w").write(log)
    check(played.returncode == 0, "%d iterations: the player exited with %d" % (iterations, played.returncode))
    shot = os.path.join(shots, "frame-00000.png")
    if not check(os.path.exists(shot), "%d iterations: no screenshot" % iterations):
        return log.splitlines(), None
    return log.splitlines(), Image.open(shot).convert("RGB")


def near(a, b, step=2):
    return all(abs(p - q) <= step for p, q in zip(a, b))


def check_pixels(label, screen, dds_dxt1, dds_dxt5):
    width, height = screen.size

    def pixel(x, y):
        """The screen's pixel at x from the left, y from the bottom."""
        return screen.getpixel((x, height - 1 - y))

    # Depth: grey over x 32..160, y 160..320; the red "ZTest Off" quad over x 96..224, y 200..240 and
    # the green "ZTest Never" one over x 96..224, y 260..300, both behind the grey one.
    grey, red, black = (128, 128, 128), (255, 0, 0), (0, 0, 0)
    for (x, y), expected, what in [((60, 220), grey, "the opaque quad"), ((120, 220), red, "ZTest Off through the opaque quad"),
                                   ((200, 220), red, "ZTest Off beside the opaque quad"),
                                   ((120, 280), grey, "the opaque quad over ZTest Never"),
                                   ((200, 280), black, "ZTest Never beside the opaque quad"), ((250, 100), black, "the clear colour")]:
        check(near(pixel(x, y), expected), "%s: %s at (%d, %d) is %s, expected %s" % (label, what, x, y, pixel(x, y), expected))

    # Pictures: texel (tx, ty) of a picture's row ty from the top is the pixel at (left + tx, 415 - ty).
    def texels(left, size=16, top=415):
        return [[pixel(left + tx, top - ty) for tx in range(size)] for ty in range(size)]

    def blended(rows):
        return [[tuple(round(c * t[3] / 255) for c in t[:3]) for t in row] for row in rows]

    def compare(what, found, expected):
        wrong = [(x, y, found[y][x], expected[y][x]) for y in range(len(expected)) for x in range(len(expected[0]))
                 if not near(found[y][x], expected[y][x])]
        check(not wrong, "%s: %s differs at %d texels, first (x, y from the top, found, expected) %s" % (
            label, what, len(wrong), wrong[:1]))

    upright1 = [[t[:3] for t in row] for row in picture(16, 16, 0, False)]
    compare("the DXT1 quad against the picture", texels(16), upright1)
    compare("the DXT1 PNG quad against the picture", texels(48), upright1)
    compare("the DXT1 quad against PIL's decoding", texels(16), [[dds_dxt1.getpixel((x, y))[:3] for x in range(16)] for y in range(16)])
    upright5 = blended(picture(16, 16, 0, True))
    compare("the DXT5 quad against the picture", texels(80), upright5)
    compare("the DXT5 PNG quad against the picture", texels(112), upright5)
    compare("the DXT5 quad against PIL's decoding", texels(80),
            blended([[dds_dxt5.getpixel((x, y)) for x in range(16)] for y in range(16)]))
    # The DXT1 picture's level 2 (4 x 4) at x 144..148 and level 3 (2 x 2) at x 160..162, y from 400.
    compare("the DXT1 quad of level 2", texels(144, 4, 403), [[t[:3] for t in row] for row in picture(4, 4, 2, False)])
    compare("the DXT1 quad of level 3", texels(160, 2, 401), [[t[:3] for t in row] for row in picture(2, 2, 3, False)])


def stack_positions(label, lines):
    positions = {}
    for line in lines:
        m = re.fullmatch(r"Stack probe: Box (\d) after 150 steps at \((\S+), (\S+), (\S+)\)", line)
        if m:
            positions[int(m.group(1))] = tuple(float(m.group(i)) for i in (2, 3, 4))
    check(sorted(positions) == list(range(8)), "%s: the stack probe logged boxes %s" % (label, sorted(positions)))
    return positions


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
# The two runs side by side: most of each is the game time of the probe's fixed steps.
with ThreadPoolExecutor(2) as pool:
    results = dict(zip((1, 20), pool.map(run, (1, 20))))
reference = os.path.join(work, "iterations-20", "content", "textures")
dds_dxt1 = Image.open(os.path.join(reference, "Rows-DXT1.dds")).convert("RGBA")
dds_dxt5 = Image.open(os.path.join(reference, "Rows-DXT5.dds")).convert("RGBA")
# PIL's decoding of the DDS files is the picture the test means, upright.
check([dds_dxt1.getpixel((x, y)) for y in range(16) for x in range(16)] ==
      [t for row in picture(16, 16, 0, False) for t in row], "PIL decodes the DXT1 file as another picture")
check([dds_dxt5.getpixel((x, y)) for y in range(16) for x in range(16)] ==
      [t for row in picture(16, 16, 0, True) for t in row], "PIL decodes the DXT5 file as another picture")
stacks = {}
for n, (lines, screen) in results.items():
    if screen is not None:
        check_pixels("%d iterations" % n, screen, dds_dxt1, dds_dxt5)
    stacks[n] = stack_positions("%d iterations" % n, lines)
if len(stacks[1]) == 8 and len(stacks[20]) == 8:
    # 20 iterations: every box within a few centimetres of where it was built.
    for i, (x, y, z) in sorted(stacks[20].items()):
        check(abs(y - (0.5 + i)) < 0.05 and abs(x - 100) < 0.05 and abs(z) < 0.05,
              "20 iterations: box %d at %s, built at (100, %.1f, 0)" % (i, (x, y, z), 0.5 + i))
    # 1 iteration: the stack falls, its top box metres below where 20 iterations keep it.
    check(stacks[1][7][1] < stacks[20][7][1] - 2.0,
          "1 iteration: the top box at %s, with 20 at %s" % (stacks[1][7], stacks[20][7]))
# A DXT1 file whose chain holds a level of 6 rows cannot be turned over block by block: refused,
# naming the file and the level.
refused = os.path.join(work, "refused")
make_content(refused, 20)
write_dds(os.path.join(refused, "textures", "Rows-DXT1.dds"), 16, 12, 5, False)
shutil.copytree(managed, os.path.join(work, "refused-bundle", "Data", "Managed"))
built = subprocess.run([builder, "--content", refused, "--out", os.path.join(work, "refused-bundle", "Data")],
                       capture_output=True, text=True, timeout=120)
said = [l for l in (built.stdout + built.stderr).splitlines() if l.startswith("Data builder: ")]
check(built.returncode != 0 and said == [
    "Data builder: content/assets/Checks.json:8: field '/assets/5/image/file': 'textures/Rows-DXT1.dds' cannot be "
    "turned bottom row first: level 1 is 6 rows high, not a multiple of 4"], "a 16 x 12 DXT1 chain: %s" % said)
if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("ZTest Off and Never, DDS and PNG pictures and the stack under 1 and 20 solver iterations are as expected")
