#!/usr/bin/python3
"""Checks the menu screens that make_screens.py wrote (game/content/levels) as they show on the
game's 480 x 320 screen and on the 1024 x 768 one (--view-size 384x512@2, 512 x 384 world units):
every visible sprite, label and control's rectangle, worked out from the level files, the atlas
frames and the font's advances, in each state a screen shows (the loadout and its shop, the hidden
panels each shown over their screen) with the longest texts the screens put into their labels.
Fails, naming the screen, the size and the two parts, on
  - two parts that overlap where neither holds the other whole (a control covering another's text
    or hit area, a label cut by the box it sits on, a part under the showcase soldier);
  - a part that runs off the screen (a part wholly outside it is out of view, as the templates and
    the closed panels wait).
  check_layout.py [content folder]
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_screens as screens  # noqa: E402

# (name, half width, half height of the visible world) of the two screens.
SIZES = [("480x320", 240, 160), ("1024x768", 256, 192)]
EPSILON = 0.01
LINE_HEIGHT = 12  # the font's 24-pixel line at the labels' half scale


class Part:
    def __init__(self, what, left, bottom, right, top, path, screen_edge=True):
        self.what, self.path = what, path
        self.left, self.bottom, self.right, self.top = left, bottom, right, top
        self.screen_edge = screen_edge

    def overlaps(self, other):
        return (min(self.right, other.right) - max(self.left, other.left) > EPSILON and
                min(self.top, other.top) - max(self.bottom, other.bottom) > EPSILON)

    def holds(self, other):
        return (self.left <= other.left + EPSILON and other.right <= self.right + EPSILON and
                self.bottom <= other.bottom + EPSILON and other.top <= self.top + EPSILON)

    def __str__(self):
        return "%s (%.0f..%.0f, %.0f..%.0f)" % (self.what, self.left, self.right, self.bottom, self.top)


def font_advances(content):
    advances = {}
    with open(os.path.join(content, "screens", "font", "kitfont.fnt"), encoding="utf-8") as source:
        for line in source:
            if line.startswith("char "):
                fields = dict(re.findall(r"(\w+)=(-?\d+)", line))
                advances[int(fields["id"])] = int(fields["xadvance"])
    return advances


def longest_record_texts(content):
    """The longest title of the guns, the equipment and the skills: what a slot or a shop cell shows."""
    titles = []
    for name in ("Guns.xml", "Equipment.xml", "Skills.xml"):
        root = ElementTree.parse(os.path.join(content, "records", name)).getroot()
        titles += [item.get("textA", "") for item in root.iter("item")]
    return titles


def scripts_of(made):
    return {component["script"]["name"]: component.get("fields", {})
            for component in made.get("components", []) if "script" in component}


class Layout:
    def __init__(self, content):
        self.advances = font_advances(content)
        self.item_titles = longest_record_texts(content)

    def text_width(self, text):
        return 0.5 * sum(self.advances.get(ord(c), 0) for c in text)

    def label_texts(self, name, text):
        """The texts a label may show: its own, or those its screen puts into it."""
        if name in screens.SHOWN_TEXTS:
            return screens.SHOWN_TEXTS[name]
        if name.endswith(" Title") and name.startswith("Slot ") or name == "Cell Name":
            return self.item_titles
        return [text] if text else []

    def parts(self, objects, moves, hidden, path=(), x=0, y=0, out=None):
        """Every shown part below the objects, at their world positions."""
        out = [] if out is None else out
        for made in objects:
            name = made["name"]
            if name in hidden or (made.get("active") is False and name not in moves):
                continue
            px, py = moves.get(name, made.get("position", [0, 0, 0])[:2])
            wx, wy = x + px, y + py
            here = path + (name,)
            fields = scripts_of(made)
            if "QUISprite" in fields:
                frame = fields["QUISprite"].get("frameName") or screens.SHOWN_FRAMES.get(name)
                size = screens.frame_size(frame) if frame else None
                if size:
                    out.append(Part("sprite " + name, wx - size[0] / 2, wy - size[1] / 2, wx + size[0] / 2,
                                    wy + size[1] / 2, here))
            if "QUIBitmapText" in fields:
                for text in self.label_texts(name, fields["QUIBitmapText"].get("text", "")):
                    half = self.text_width(text) / 2
                    out.append(Part("label %s '%s'" % (name, text), wx - half, wy - LINE_HEIGHT / 2, wx + half,
                                    wy + LINE_HEIGHT / 2, here))
            for control in ("QUIButton", "QUIToggleButton", "QUIRectControl", "QUISlider", "QUIScrollList",
                            "BeganTouchBlocker"):
                size = fields.get(control, {}).get("size")
                if size:
                    out.append(Part("%s %s" % (control, name), wx - size[0] / 2, wy - size[1] / 2, wx + size[0] / 2,
                                    wy + size[1] / 2, here))
            self.parts(made.get("children", []), moves, hidden, here, wx, wy, out)
        return out


def controls_of(level):
    root = next(made for made in level["gameObjects"] if made["name"] == "Screen Root")
    return next(child for child in root["children"] if child["name"] == "QUIControls")["children"]


def hidden_panels(objects, found=None):
    """The names of the panels the level keeps hidden until it shows them."""
    found = [] if found is None else found
    for made in objects:
        if made.get("active") is False:
            found.append(made["name"])
        else:
            hidden_panels(made.get("children", []), found)
    return found


def showcase_parts(name, level, half_height):
    """The soldier on show and one waiting offstage, as the showcase camera sees them, when the
    screen shows soldiers."""
    camera = next((made for made in level["gameObjects"] if made["name"] == "Showcase Camera"), None)
    carousel = next((made for made in level["gameObjects"] if made["name"] == "Carousel"), None)
    if name not in screens.SHOWCASE_LEVELS or camera is None or carousel is None:
        return None, None
    lowered = scripts_of(carousel)["SoldierCarousel"].get("lowered", False)
    shown = screens.showcase_box(camera["position"], lowered, False, half_height)
    waiting = screens.showcase_box(camera["position"], lowered, True, half_height)
    return (Part("the showcase soldier", *shown, path=("Showcase",), screen_edge=False),
            Part("a soldier waiting offstage", *waiting, path=("Showcase",), screen_edge=False))


def nested(a, b):
    """Whether two overlapping parts may overlap: one holds the other whole, as a button holds its
    label; they are never shown together; or one rides on the other by design. Only an invisible
    touch area may hold the showcase soldier, and the soldier holds nothing: what it stands over is
    hidden."""
    if a.path == ("Showcase",) or b.path == ("Showcase",):
        soldier, other = (a, b) if a.path == ("Showcase",) else (b, a)
        return other.what.startswith(("QUIRectControl", "BeganTouchBlocker")) and other.holds(soldier)
    if a.holds(b) or b.holds(a):
        return True
    names = {a.path[-1], b.path[-1]}
    if any(names == set(pair) for pair in screens.ALTERNATIVES):
        return True
    # A riding part over the control it rides on.
    return any(name in screens.RIDING and a.path[:-1] == b.path[:-1] or
               name in screens.RIDING and (a.path[:-1] == b.path or b.path[:-1] == a.path) for name in names)


def check_state(name, state_name, parts, half_width, half_height, size, failures):
    where = "%s at %s%s" % (name, size, " (%s)" % state_name if state_name else "")
    shown = []
    for part in parts:
        if part.right <= -half_width or part.left >= half_width or part.top <= -half_height or part.bottom >= half_height:
            continue  # out of view
        if part.screen_edge and (part.left < -half_width - EPSILON or part.right > half_width + EPSILON or
                                 part.bottom < -half_height - EPSILON or part.top > half_height + EPSILON):
            failures.append("%s: %s runs off the screen" % (where, part))
        shown.append(part)
    for i, a in enumerate(shown):
        for b in shown[i + 1:]:
            if a.overlaps(b) and not nested(a, b):
                failures.append("%s: %s and %s overlap" % (where, a, b))


def check(content):
    layout = Layout(content)
    failures = []
    for name in screens.LEVELS:
        with open(os.path.join(content, "levels", name + ".json"), encoding="utf-8") as source:
            level = json.load(source)
        controls = controls_of(level)
        states = screens.SCREEN_STATES.get(name, [("", {})])
        panels = [panel for panel in hidden_panels(controls) if not panel.endswith((" Down", " Off"))]
        overlay_names = set(screens.OVERLAYS.get(name, {}))
        for size, half_width, half_height in SIZES:
            large = half_height > 160
            for state_name, state in states:
                moves = dict(state.get("moves", {}))
                if large:
                    moves.update(screens.LARGE_SCREEN_MOVES.get(name, {}))
                hidden = set(state.get("hidden", [])) | overlay_names
                parts = layout.parts(controls, moves, hidden)
                soldier, waiting = showcase_parts(name, level, half_height)
                check_state(name, state_name, parts + ([soldier] if soldier else []), half_width, half_height,
                            size, failures)
                if waiting and waiting.left < half_width:
                    failures.append("%s at %s: %s is in view" % (name, size, waiting))
            # Each hidden panel and each overlay, shown over its screen: its own parts must fit
            # together and on the screen.
            overlays = screens.OVERLAYS.get(name, {})
            for panel in panels + list(overlays):
                made = reactivated(find(controls, panel))
                if panel in overlays:
                    made["position"] = list(overlays[panel]) + [0]
                x, y = position_of(controls, panel)
                check_state(name, "with " + panel, layout.parts([made], {}, set(), x=x, y=y),
                            half_width, half_height, size, failures)
    return failures


def find(objects, name):
    for made in objects:
        if made["name"] == name:
            return made
        found = find(made.get("children", []), name)
        if found:
            return found
    return None


def position_of(objects, name, x=0, y=0):
    """The world position of the named object's parent."""
    for made in objects:
        if made["name"] == name:
            return x, y
        px, py = made.get("position", [0, 0, 0])[:2]
        found = position_of(made.get("children", []), name, x + px, y + py)
        if found:
            return found
    return None


def reactivated(made):
    copy = dict(made)
    copy.pop("active", None)
    copy["children"] = [reactivated(child) for child in made.get("children", [])]
    return copy


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(HERE)
    failures = check(content)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the menu screens fit both screens with no overlap, no cut label and nothing off the screen")
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    sys.exit(main())
