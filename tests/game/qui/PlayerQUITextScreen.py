#!/usr/bin/env python3
"""Drives the QUI text screen (TextScreen/, built into its own Data) in the headless player at
480 x 320 with scripted touches, and checks:
  - the handler's trace, in order: the first page brought in, a swipe that turns to the next page
    and one that snaps back, the row and the column list dragged, the slider and the frame slider
    moved, the drag panel flicked onto a snap point, a pinch, the fader's end and the labels'
    layouts (the keyed title from the default table, the wrapped label's lines);
  - the screenshot: every glyph of the one-line labels where a layout of the font description's
    metrics (pen advance, offsets, kerning, the label's top-left pivot) puts it, its pixels the
    glyph's on the font page, in the label's colour (the markup's colour on its first word).
  PlayerQUITextScreen.py <zentro-player> <bundle> <kit font folder> <work folder>
"""
import os
import re
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "TextScreen"))
sys.path.insert(0, os.path.join(HERE, "Font"))
import read_fnt  # noqa: E402
import text_screen as layout  # noqa: E402

BACKGROUND = (26, 26, 31)
VIEW = "320x480@1"
SIZE = (480, 320)
CENTRE = (240, 160)
FRAMES = 230
SHOT = 16

# Lines the trace must hold, in this order (other lines may come between them).
EXPECTED = [
    "page 0",
    "ready 480x320",
    "label Title Label 'Emberline' 0 0",
    "label Kerned Label 'AVAT Type' 0 0",
    "label Markup Label '{#FF4040FF}red{/} plain' 0 0",
    "label Wrapped Label 'wrapped|words in a|label'",
    "pages at 0 0 0",
    "faded in",
    "page 1",
    "pages at -400 0 0",
    "pages at -400 0 0",
    "Row List ended at -57.241 0",
    "Column List ended at 0 27.143",
    "Slider 1 0.75 0",
    "Slider 1 1 0",
    "Frame Slider 1 0 0",
    "Drag Panel 1 0 0",
    "Zoom Area 1 0 0",
    "Zoom Area 2 10 0",
    "Zoom Area 2 10 0",
    "Zoom Area 3 0 0",
    # The flicked panel glides onto its snap point after the pinch.
    "Drag Panel 3 0 0",
]
EVENT = re.compile(r"\[qui-text\] frame (\d+): (.*)$")


def input_file(path):
    """The touches in view points: a world point W is drawn at the viewport centre + W - half a pixel."""
    with open(path, "w") as out:
        for frame, kind, finger, x, y in layout.touches():
            px = CENTRE[0] + x - 0.5
            py = CENTRE[1] + y + 0.5
            out.write("%d touch %s %d %.4f %.4f\n" % (frame, kind, finger, px, SIZE[1] - py))


def check_trace(log, failures):
    events = [m.group(2) for m in map(EVENT.search, log.splitlines()) if m]
    position = 0
    for expected in EXPECTED:
        while position < len(events) and not events[position].startswith(expected):
            position += 1
        if position == len(events):
            failures.append("the trace lacks '%s' (after the lines before it); it holds:\n  %s" %
                            (expected, "\n  ".join(events)))
            return
        position += 1


def glyph_quads(font, text):
    """The glyph quads of a one-line text printed at scale 1 and moved by the top-left pivot:
    (code, left, top, width, height) in world units relative to the label's origin, y up."""
    glyphs = font["glyphs"]
    kerning = {(first, second): amount for first, second, amount in font["kernings"]}
    quads = []
    x = 0
    previous = 0
    for c in text:
        code = ord(c)
        g = glyphs.get(code)
        if g is None:
            continue
        if previous:
            x += kerning.get((previous, code), 0)
        quads.append((code, g["xoffset"] + x, -g["yoffset"], g["width"], g["height"]))
        x += g["xadvance"]
        previous = code
    min_x = min(q[1] for q in quads)
    max_y = max(q[2] for q in quads)
    return [(code, left - min_x, top - max_y, w, h) for code, left, top, w, h in quads]


def expected_glyph(page, glyph, colour):
    crop = page.crop((glyph["x"], glyph["y"], glyph["x"] + glyph["width"], glyph["y"] + glyph["height"]))
    out = Image.new("RGB", crop.size)
    for py in range(crop.size[1]):
        for px in range(crop.size[0]):
            a = crop.getpixel((px, py))[3] / 255.0
            out.putpixel((px, py), tuple(round(c * a + b * (1 - a)) for c, b in zip(colour, BACKGROUND)))
    return out


def mismatch(shot, picture, column, row):
    bad = 0
    w, h = picture.size
    for py in range(h):
        for px in range(w):
            got = shot.getpixel((column + px, row + py))
            if max(abs(a - b) for a, b in zip(got, picture.getpixel((px, py)))) > 60:
                bad += 1
    return bad / float(w * h)


def check_labels(shot, font, page, failures):
    texts = {"Title Label": ("Emberline", None), "Kerned Label": ("AVAT Type", None),
             "Markup Label": ("red plain", "red")}
    for name, content, x, y, fields in layout.LABELS:
        if name not in texts:
            continue
        text, coloured = texts[name]
        for index, (code, left, top, w, h) in enumerate(glyph_quads(font, text)):
            if w * h < 20:
                continue
            colour = layout.MARKUP_COLOUR if coloured and index < len(coloured) else (255, 255, 255)
            picture = expected_glyph(page, font["glyphs"][code], colour)
            # The quad's pixels: world x from x + left, rows from the top edge y + top down.
            column = CENTRE[0] + x + left - 1
            row = SIZE[1] - CENTRE[1] - (y + top) - 1
            best = min(mismatch(shot, picture, column + dx, row + dy) for dx in (0, 1) for dy in (0, 1))
            if best > 0.1:
                failures.append("%s: glyph '%s' (%d) at column %d row %d: %.0f %% of its pixels differ" %
                                (name, chr(code), index, column, row, best * 100))


def main(player, bundle, font_folder, work):
    failures = []
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "touches.txt")
    input_file(script)
    shots = os.path.join(work, "shots")
    command = [player, "--headless", "--data", bundle, "--home", os.path.join(work, "home"), "--view-size", VIEW,
               "--frames", str(FRAMES), "--screenshot-every", str(SHOT), "--out", shots, "--input", script]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    log = run.stdout.decode("utf-8", "replace")
    with open(os.path.join(work, "player.log"), "w") as out:
        out.write(log)
    if run.returncode != 0:
        failures.append("exit code %d (log %s)" % (run.returncode, os.path.join(work, "player.log")))
    else:
        for bad in ("Exception", "NullReference", "could not call", "too few words"):
            if bad in log:
                failures.append("the log reports '%s'" % bad)
        check_trace(log, failures)
        with open(os.path.join(font_folder, "kitfont.fnt"), encoding="utf-8") as description:
            font = read_fnt.read(description.read())
        page = Image.open(os.path.join(font_folder, "kitfont.png")).convert("RGBA")
        path = os.path.join(shots, "frame-%05d.png" % SHOT)
        if not os.path.exists(path):
            failures.append("no screenshot %s" % path)
        else:
            check_labels(Image.open(path).convert("RGB"), font, page, failures)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the QUI text screen laid its labels out in the kit's font and took its scripted touches")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
