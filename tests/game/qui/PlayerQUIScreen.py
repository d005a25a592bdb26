#!/usr/bin/env python3
"""Drives the QUI test screen (TestScreen/, built into its own Data) in the headless player at
480 x 320 and at 1024 x 768 (the view-size option) with the same scripted touches, and checks:
  - the handler's trace: the events the relay delivered, in order, with their values and the
    state they changed (button codes, toggle, radio group, joystick, knob, drag and rotate areas,
    cancelled touches, which click and flip nothing);
  - the screenshots: every sprite where its atlas frame says, its pixels those of the frame's
    rectangle on the atlas page (resampled to the screen, flips and clips applied), the pressed
    looks while fingers hold them, and the standard-only frame missing on the larger screen.
  PlayerQUIScreen.py <zentro-player> <bundle> <atlas folder> <work folder>
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "TestScreen"))
import screen_layout as layout  # noqa: E402

BACKGROUND = (26, 26, 31)
# (label, view size, pixels per unit, viewport centre in pixels)
SCREENS = [("480x320", "320x480@1", 1, (240, 160), (480, 320)),
           ("1024x768", "384x512@2", 2, (512, 384), (1024, 768))]
FRAMES = 116
SHOT_EVERY = 8


def touches():
    """(frame, kind, finger, world x, world y), in frame order."""
    events = []

    def tap(frame, x, y, lift=2, finger=0):
        events.append((frame, "began", finger, x, y))
        events.append((frame + lift, "ended", finger, x, y))

    bx, by = layout.BUTTON[1], layout.BUTTON[2]
    tap(10, bx, by)
    events += [(18, "began", 0, bx, by), (20, "moved", 0, bx, by + 50), (22, "ended", 0, bx, by + 50)]
    tap(26, bx, by, lift=8)
    tx, ty = layout.TOGGLE[1], layout.TOGGLE[2]
    tap(38, tx, ty)
    events += [(42, "began", 0, tx, ty), (44, "ended", 0, tx, ty + 50)]
    tap(50, tx, ty)
    rx, ry = layout.RADIOS[1], layout.RADIOS[2]
    tap(54, rx + layout.RADIOS[3][1][1], ry, lift=1)
    tap(57, rx + layout.RADIOS[3][2][1], ry, lift=1)
    jx, jy = layout.JOYSTICK[1], layout.JOYSTICK[2]
    events += [(60, "began", 0, jx, jy), (61, "moved", 0, jx + 12, jy), (62, "moved", 0, jx, jy + 50),
               (70, "ended", 0, jx, jy + 50)]
    kx, ky = layout.KNOB[1], layout.KNOB[2]
    import math
    events.append((74, "began", 0, kx + 20, ky))
    for step in range(1, 10):
        angle = math.radians(10 * step)
        events.append((74 + step, "moved", 0, kx + 20 * math.cos(angle), ky + 20 * math.sin(angle)))
    events.append((84, "ended", 0, kx, ky + 20))
    dx, dy = layout.DRAG[1], layout.DRAG[2]
    events.append((88, "began", 0, dx, dy))
    events += [(89 + i, "moved", 0, dx + 3 * (i + 1), dy) for i in range(4)]
    events += [(93, "moved", 0, dx + 15, dy + 2), (94, "ended", 0, dx + 15, dy + 2)]
    ox, oy = layout.ROTATE[1], layout.ROTATE[2]
    ring = [(98, "began", 0), (99, "moved", 10), (100, "moved", 30), (101, "moved", 60), (102, "ended", 60)]
    for frame, kind, degrees in ring:
        angle = math.radians(degrees)
        events.append((frame, kind, 0, ox + 30 * math.cos(angle), oy + 30 * math.sin(angle)))
    # Touches the system cancels: the button lets go without a click, the toggle stays off.
    events += [(106, "began", 0, bx, by), (108, "cancelled", 0, bx, by)]
    events += [(109, "began", 0, tx, ty), (111, "cancelled", 0, tx, ty)]
    return events


def input_file(path, scale, centre, size):
    """The touches in view points: a world point W is drawn at viewport centre + (W - camera) * s
    pixels, the camera sitting half a pixel right of and below the origin."""
    half = 0.5 / scale
    with open(path, "w") as out:
        for frame, kind, finger, x, y in touches():
            px = centre[0] + (x - half) * scale
            py = centre[1] + (y + half) * scale
            points_per_pixel = 1.0 / scale
            out.write("%d touch %s %d %.4f %.4f\n" % (frame, kind, finger, px * points_per_pixel,
                                                        (size[1] - py) * points_per_pixel))


EXPECTED = [
    "Button 1", "Button 2", "Button 3",
    "Button 1", "Button 2", "Button 2",
    "Button 1", "Button 2", "Button 3",
    "Toggle 1 | on True", "Toggle 2 | on False",
    "Radio B 1 | Radio A=off Radio B=on Radio C=off", "Radio C 1 | Radio A=off Radio B=off Radio C=on",
    "Joystick 1 0 0 | knob 0 0", "Joystick 2 0.5 0 | knob 12 0", "Joystick 2 1 1.571 | knob 0 24",
    "Joystick 3 0 0 | knob 0 0",
    "Knob 1 | turn 0 z 0",
] + ["Knob 2 0.175 0 | turn %d z %d" % (10 * i, 10 * i) for i in range(1, 10)] + [
    "Knob 3 | turn 90 z 90",
    "Drag Area 1", "Drag Area 2 12 0", "Drag Area 2 3 2", "Drag Area 3",
    "Rotate Area 1", "Rotate Area 2 0.524 0", "Rotate Area 2 0.524 0", "Rotate Area 3",
    "Button 1", "Button 2",
]
EVENT = re.compile(r"\[qui-screen\] frame (\d+): (.*)$")
NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def normalised(line):
    """The event without zero values after the code; numbers are compared with a tolerance."""
    head, _, state = line.partition(" | ")
    words = head.split(" ")
    while len(words) > 2 and NUMBER.fullmatch(words[-1]) and float(words[-1]) == 0 and \
            NUMBER.fullmatch(words[-2]) and float(words[-2]) == 0:
        words = words[:-2]
    return " ".join(words) + ((" | " + state) if state else "")


def same(expected, actual):
    e_numbers, a_numbers = NUMBER.findall(expected), NUMBER.findall(actual)
    if NUMBER.sub("#", expected) != NUMBER.sub("#", actual) or len(e_numbers) != len(a_numbers):
        return False
    # Angles and strengths to within a few thousandths; turns in degrees within half a degree.
    return all(abs(float(e) - float(a)) <= (0.5 if abs(float(e)) >= 5 else 0.01)
               for e, a in zip(e_numbers, a_numbers))


def check_trace(log, failures, label):
    events = [normalised(m.group(2)) for m in map(EVENT.search, log.splitlines()) if m]
    ready = [e for e in events if e.startswith("ready")]
    events = [e for e in events if not e.startswith("ready")]
    if not ready:
        failures.append("%s: the handler never started" % label)
    elif not ready[0].startswith("ready " + label):
        failures.append("%s: the screen is %s" % (label, ready[0]))
    for index, expected in enumerate(EXPECTED):
        actual = events[index] if index < len(events) else "(nothing)"
        if not same(normalised(expected), actual):
            failures.append("%s: event %d: expected '%s', got '%s'" % (label, index, expected, actual))
            break
    if len(events) > len(EXPECTED):
        failures.append("%s: %d events more than expected, from '%s'" % (label, len(events) - len(EXPECTED),
                                                                         events[len(EXPECTED)]))


class Atlas:
    def __init__(self, folder):
        root = ElementTree.parse(os.path.join(folder, "atlas.xml")).getroot()
        self.frames = {}
        for kind in ("pages", "highResPages"):
            for page in root.find(kind):
                texture = page.find("textureName").text
                image = Image.open(os.path.join(folder, texture + ".png")).convert("RGB")
                for frame in page.find("frames"):
                    rect = tuple(int(frame.find(k).text) for k in ("x", "y", "width", "height"))
                    self.frames[(kind, frame.find("name").text)] = (image, rect)

    def picture(self, name, high, width, height, flip=False):
        """The frame's pixels on its page, resampled to width x height screen pixels."""
        image, (x, y, w, h) = self.frames[("highResPages" if high else "pages", name)]
        crop = image.crop((x, y, x + w, y + h))
        if flip:
            crop = crop.transpose(Image.FLIP_LEFT_RIGHT)
        return crop.resize((width, height), Image.NEAREST)


def box(scale, centre, size, x, y, width, height):
    """Screen pixel box (left, top, right, bottom) of a world rectangle centred at (x, y)."""
    left = centre[0] + (x - width / 2) * scale
    top = size[1] - (centre[1] + (y + height / 2) * scale)
    return (round(left), round(top), round(left + width * scale), round(top + height * scale))


def compare(shot, region, expected, failures, what, inset=3):
    """Every pixel of the region (inset from its edges) within 40 of the expected picture or colour."""
    left, top, right, bottom = region
    bad = total = 0
    for py in range(top + inset, bottom - inset):
        for px in range(left + inset, right - inset):
            want = expected if isinstance(expected, tuple) else expected.getpixel((px - left, py - top))
            got = shot.getpixel((px, py))
            total += 1
            if max(abs(a - b) for a, b in zip(want, got)) > 40:
                bad += 1
    if total == 0 or bad > total * 0.02:
        failures.append("%s: %d of %d pixels in %s differ" % (what, bad, total, region))


def check_shots(shots, atlas, scale, centre, size, label, failures):
    def shot(frame):
        path = os.path.join(shots, "frame-%05d.png" % frame)
        if not os.path.exists(path):
            failures.append("%s: no screenshot %s" % (label, path))
            return None
        return Image.open(path).convert("RGB")

    still = shot(8)
    if still is None:
        return
    if still.size != size:
        failures.append("%s: the screenshot is %dx%d" % (label, still.size[0], still.size[1]))
        return
    if len(still.getcolors(1 << 20) or []) < 10:
        failures.append("%s: the screenshot is (nearly) blank" % label)
    frame_sizes = {name: (w, h) for (kind, name), (_, (x, y, w, h)) in atlas.frames.items() if kind == "pages"}

    for name, frame, x, y, fields in layout.SPRITES:
        w, h = frame_sizes[frame]
        high = fields.get("useHighResFrames", True) or scale > 1
        what = "%s: %s" % (label, name)
        region = box(scale, centre, size, x, y, w, h)
        if (not high or scale > 1) and not fields.get("useHighResFrames", True) and scale > 1:
            # A standard-only frame on a high-resolution screen: the sprite shows nothing.
            compare(still, region, BACKGROUND, failures, what + " (no high-resolution frame)")
            continue
        picture = atlas.picture(frame, high, region[2] - region[0], region[3] - region[1], fields.get("flipX", False))
        if "clipObject" in fields:
            # The clip quad keeps the sprite's left half.
            half = (region[0] + region[2]) // 2
            compare(still, (region[0], region[1], half, region[3]), picture, failures, what + " kept half")
            compare(still, (half, region[1], region[2], region[3]), BACKGROUND, failures, what + " clipped half")
        elif "maskObject" in fields:
            hole = box(scale, centre, size, x, y, 16, 16)
            compare(still, hole, BACKGROUND, failures, what + " hole")
            compare(still, (region[0], region[1], region[2], hole[1]), picture.crop(
                (0, 0, region[2] - region[0], hole[1] - region[1])), failures, what + " above the hole")
        elif frame == "pattern":
            # Quadrant by quadrant, away from the edges between them.
            half_w, half_h = (region[2] - region[0]) // 2, (region[3] - region[1]) // 2
            for qx in (0, 1):
                for qy in (0, 1):
                    quadrant = (region[0] + qx * half_w, region[1] + qy * half_h,
                                region[0] + (qx + 1) * half_w, region[1] + (qy + 1) * half_h)
                    colour = picture.getpixel((qx * half_w + half_w // 2, qy * half_h + half_h // 2))
                    compare(still, quadrant, colour, failures, "%s quadrant %d %d" % (what, qx, qy))
        else:
            compare(still, region, picture, failures, what)

    name, frame, x, y, radius = layout.DISC
    disc_colour = atlas.picture(frame, True, 1, 1).getpixel((0, 0))
    compare(still, box(scale, centre, size, x, y, radius, radius), disc_colour, failures, label + ": disc centre")
    corner = box(scale, centre, size, x - radius + 3, y + radius - 3, 4, 4)
    compare(still, corner, BACKGROUND, failures, label + ": outside the disc's rim", inset=0)

    name, frame, x, y, start, cut = layout.RADIAL
    w, h = frame_sizes[frame]
    colour = atlas.picture(frame, True, 1, 1).getpixel((0, 0))
    compare(still, box(scale, centre, size, x - w / 4, y + h / 4, w / 2, h / 2), colour, failures, label + ": radial kept")
    compare(still, box(scale, centre, size, x + w / 4, y - h / 4, w / 2, h / 2), BACKGROUND, failures,
            label + ": radial cut")

    def look(image, name, x, y, frame, when):
        w, h = frame_sizes[frame]
        region = box(scale, centre, size, x, y, w, h)
        compare(image, region, atlas.picture(frame, True, region[2] - region[0], region[3] - region[1]), failures,
                "%s: %s %s" % (label, name, when))

    bx, by = layout.BUTTON[1], layout.BUTTON[2]
    tx, ty = layout.TOGGLE[1], layout.TOGGLE[2]
    rx, ry = layout.RADIOS[1], layout.RADIOS[2]
    jx, jy = layout.JOYSTICK[1], layout.JOYSTICK[2]
    look(still, "button", bx, by, "button_up", "at rest")
    look(still, "toggle", tx, ty, "toggle_off", "at rest")
    look(still, "radio A", rx - 36, ry, "radio_on", "at rest")
    look(still, "radio B", rx, ry, "radio_off", "at rest")
    look(still, "stick knob", jx, jy, "stick_knob", "at rest")
    held = shot(32)
    if held is not None:
        look(held, "button", bx, by, "button_down", "held")
    on = shot(48)
    if on is not None:
        look(on, "toggle", tx, ty, "toggle_on", "turned on")
    later = shot(64)
    if later is not None:
        look(later, "radio A", rx - 36, ry, "radio_off", "after C")
        look(later, "radio C", rx + 36, ry, "radio_on", "after C")
        look(later, "stick knob", jx, jy + 24, "stick_knob", "pushed up")
    done = shot(112)
    if done is not None:
        look(done, "button", bx, by, "button_up", "after the cancelled touch")
        look(done, "toggle", tx, ty, "toggle_off", "after the cancelled touch")


def main(player, bundle, atlas_folder, work):
    atlas = Atlas(atlas_folder)
    failures = []
    for label, view, scale, centre, size in SCREENS:
        folder = os.path.join(work, label)
        os.makedirs(folder, exist_ok=True)
        script = os.path.join(folder, "touches.txt")
        input_file(script, scale, centre, size)
        shots = os.path.join(folder, "shots")
        command = [player, "--headless", "--data", bundle, "--home", os.path.join(folder, "home"), "--view-size", view,
                   "--frames", str(FRAMES), "--screenshot-every", str(SHOT_EVERY), "--out", shots, "--input", script]
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        log = run.stdout.decode("utf-8", "replace")
        with open(os.path.join(folder, "player.log"), "w") as out:
            out.write(log)
        if run.returncode != 0:
            failures.append("%s: exit code %d (log %s)" % (label, run.returncode, os.path.join(folder, "player.log")))
            continue
        for bad in ("Exception", "NullReference", "could not call"):
            if bad in log:
                failures.append("%s: the log reports '%s'" % (label, bad))
        check_trace(log, failures, label)
        check_shots(shots, atlas, scale, centre, size, label, failures)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the QUI test screen drew its atlas frames and took its scripted touches at %s" %
          " and ".join(s[0] for s in SCREENS))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
