#!/usr/bin/python3
"""Checks the menu screens that make_screens.py wrote (game/content/levels) as they show on the
game's 480 x 320 screen and on the 1024 x 768 one (--view-size 384x512@2; its interface camera draws
the same 480 x 320 world units into a centred 960 x 640 viewport, QUICamera, while the showcase
camera fills the whole 512 x 384 points):
every visible sprite, label and control's rectangle, worked out from the level files, the atlas
frames and the font's advances, in each state a screen shows (the loadout and its shop, the match
kinds of the result screen, the stat bars empty), with its lists filled with rows as the screens
fill them (the result's standings, as many rows as a room holds players), with the longest texts
the screens put into their labels (the records' titles, descriptions and level-up messages among
them), and with each hidden panel and pop-up shown over the screen it opens on.
Fails, naming the screen, the size and the two parts, on
  - two parts that overlap where neither holds the other whole (a control covering another's text
    or hit area, a label cut by the box it sits on, a part under the showcase soldier);
  - two labels on one line so close that they read as one word ("ScoreScore");
  - a part that runs off the screen or touches its edge (a part wholly outside it is out of view,
    as the templates and the closed panels wait);
  - a pop-up (a panel with a button) that does not block what lies behind it: it must cover the
    screen with a blocker that takes every touch, and dims it;
  - a panel without a blocker that cuts a part of its screen (covers it, but not wholly), and a
    part of a blocking pop-up that lies off the pop-up's own boxes, over the dimmed screen.
Sprites wholly under a mask (make_screens.MASKS: what hides an empty bar's fill) are out of sight;
a mask is drawn as far as the screen goes.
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

# (name, half width and half height of the interface's view, half width and half height of the whole
# screen in points, which the showcase camera fills) of the two screens.
SIZES = [("480x320", 240, 160, 240, 160), ("1024x768", 240, 160, 256, 192)]
EPSILON = 0.01
LINE_HEIGHT = 12  # the font's 24-pixel line at the labels' half scale
# Two labels on one line closer than a space read as one word; a part closer to the screen's edge
# than MARGIN looks cut by it.
MIN_GAP = 3
MARGIN = 2
# What make_screens.py tells the check about its screens beyond their level files (the same
# defaults check the level files of a make_screens.py that tells none of it).
SCREEN_COVERS = getattr(screens, "SCREEN_COVERS", [])  # dims and blockers over the whole screen
EDGE_TO_EDGE = getattr(screens, "EDGE_TO_EDGE", ["Bar Strip"])  # parts that reach the screen's edges
MASKS = getattr(screens, "MASKS", [])
FILLED_LISTS = getattr(screens, "FILLED_LISTS", {})
LOCKED_TEXTS = getattr(screens, "LOCKED_TEXTS", [])
frame_opaque = getattr(screens, "frame_opaque", lambda frame: True)


class Part:
    def __init__(self, what, left, bottom, right, top, path, screen_edge=True, kind="", opaque=True):
        self.what, self.path = what, path
        self.left, self.bottom, self.right, self.top = left, bottom, right, top
        self.screen_edge = screen_edge
        # "sprite", "label" or the control's class; a sprite of a translucent frame is not opaque.
        self.kind, self.opaque = kind, opaque

    def reads_into(self, other):
        """Two labels side by side on one line, with less than a space between them."""
        if self.kind != "label" or other.kind != "label":
            return False
        same_line = min(self.top, other.top) - max(self.bottom, other.bottom) > LINE_HEIGHT / 2
        gap = max(self.left, other.left) - min(self.right, other.right)
        return same_line and -EPSILON <= gap < MIN_GAP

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


def record_texts(content, attribute, files=("Guns.xml", "Equipment.xml", "Skills.xml"), element="item"):
    """An attribute of every record of the files: the titles (textA) a slot, a shop cell and the
    shop's detail show, the descriptions (textD), the level-up messages (unlockText)."""
    texts = []
    for name in files:
        root = ElementTree.parse(os.path.join(content, "records", name)).getroot()
        texts += [item.get(attribute, "") for item in root.iter(element) if item.get(attribute, "")]
    return texts


def scripts_of(made):
    return {component["script"]["name"]: component.get("fields", {})
            for component in made.get("components", []) if "script" in component}


class Layout:
    def __init__(self, content):
        self.advances = font_advances(content)
        self.item_titles = record_texts(content, "textA")
        self.record_texts = {"Detail Name": self.item_titles,
                             "Description Label": record_texts(content, "textD") + LOCKED_TEXTS,
                             "Icon Notice Text": record_texts(content, "unlockText", ("Players.xml",), "level"),
                             "Soldier Info": record_texts(content, "groupText2", ("Players.xml",), "character")}

    def text_width(self, text):
        return 0.5 * sum(self.advances.get(ord(c), 0) for c in text)

    def label_texts(self, name, text, texts=None):
        """The texts a label may show: its own, or those its screen puts into it."""
        if texts and name in texts:
            return texts[name]
        if name in self.record_texts:
            return self.record_texts[name]
        if name in screens.SHOWN_TEXTS:
            return screens.SHOWN_TEXTS[name]
        if name.endswith(" Title") and name.startswith("Slot ") or name == "Cell Name":
            return self.item_titles
        return [text] if text else []

    def parts(self, objects, moves, hidden, path=(), x=0, y=0, out=None, texts=None):
        """Every shown part below the objects, at their world positions."""
        out = [] if out is None else out
        for made in objects:
            name = made["name"]
            if name in hidden or (made.get("active") is False and name not in moves):
                continue
            px, py = moves.get(name, made.get("position", [0, 0, 0])[:2])
            sx, sy = (made.get("scale") or [1, 1, 1])[:2]
            wx, wy = x + px, y + py
            here = path + (name,)
            fields = scripts_of(made)
            covers = name in SCREEN_COVERS
            if "QUISprite" in fields:
                frame = fields["QUISprite"].get("frameName") or screens.SHOWN_FRAMES.get(name)
                size = screens.frame_size(frame) if frame else None
                if size:
                    w, h = size[0] * sx, size[1] * sy
                    out.append(Part("sprite " + name, wx - w / 2, wy - h / 2, wx + w / 2, wy + h / 2, here,
                                    screen_edge=not covers, kind="sprite", opaque=frame_opaque(frame)))
            if "QUIBitmapText" in fields:
                # The pivot's column: 3 starts the text at its place, 5 ends it there, 4 centres it.
                column = fields["QUIBitmapText"].get("pivot", 4) % 3
                for text in self.label_texts(name, fields["QUIBitmapText"].get("text", ""), texts):
                    width = self.text_width(text)
                    left = wx - width / 2 if column == 1 else wx if column == 0 else wx - width
                    out.append(Part("label %s '%s'" % (name, text), left, wy - LINE_HEIGHT / 2, left + width,
                                    wy + LINE_HEIGHT / 2, here, kind="label"))
            for control in ("QUIButton", "QUIToggleButton", "QUIRectControl", "QUISlider", "QUIScrollList",
                            "BeganTouchBlocker"):
                size = fields.get(control, {}).get("size")
                if size:
                    out.append(Part("%s %s" % (control, name), wx - size[0] / 2, wy - size[1] / 2, wx + size[0] / 2,
                                    wy + size[1] / 2, here, screen_edge=not covers, kind=control))
            self.parts(made.get("children", []), moves, hidden, here, wx, wy, out, texts)
        return out

    def list_rows(self, controls, name):
        """The rows a list shows when its screen fills it (make_screens.FILLED_LISTS): its first item,
        then copies of the row template, laid from the window's top down as the kit's scroll list
        lays them, each row's labels holding the longest texts the screen puts into them."""
        list_name, first, template, count, texts = FILLED_LISTS[name]
        made = find(controls, list_name)
        lx, ly = position_of(controls, list_name)
        lx, ly = lx + made["position"][0], ly + made["position"][1]
        fields = scripts_of(made)["QUIScrollList"]
        spacing, top = fields.get("spacing", 0), ly + fields["size"][1] / 2
        parts, moves = [], {}
        first_made = find(controls, first)
        height = scripts_of(first_made)["QUIRectControl"]["size"][1]
        fx, fy = position_of(controls, first)
        moves[first] = (lx - fx, top - height / 2 - fy)
        top -= height + spacing
        row = reactivated(find(controls, template))
        row_height = next(fields["size"][1] for fields in scripts_of(row).values() if "size" in fields)
        for i in range(count):
            copy = dict(row, name="%s %d" % (template, i + 1), position=[lx, top - row_height / 2, 0])
            parts += self.parts([copy], {}, set(), texts=texts)
            top -= row_height + spacing
        return parts, moves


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


def masked(parts):
    """The parts with the sprites wholly under a mask taken out (the labels on its face stay)."""
    masks = [part for part in parts if part.path[-1] in MASKS]
    return [part for part in parts
            if part.kind != "sprite" or not any(mask is not part and mask.holds(part) for mask in masks)]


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


def on_screen(part, half_width, half_height):
    """A mask as it is drawn: cut to the screen, past whose edge it hides what is out of view
    anyway (a fill waiting left of its track, which starts near the edge)."""
    if part.path[-1] not in MASKS:
        return part
    return Part(part.what, max(part.left, -half_width + MARGIN), max(part.bottom, -half_height + MARGIN),
                min(part.right, half_width - MARGIN), min(part.top, half_height - MARGIN), part.path,
                part.screen_edge, part.kind, part.opaque)


def check_state(name, state_name, parts, half_width, half_height, size, failures):
    where = "%s at %s%s" % (name, size, " (%s)" % state_name if state_name else "")
    shown = []
    for part in [on_screen(part, half_width, half_height) for part in masked(parts)]:
        if part.right <= -half_width or part.left >= half_width or part.top <= -half_height or part.bottom >= half_height:
            continue  # out of view
        # What is drawn may not come closer to the edge than MARGIN (the top bar's strip spans it).
        drawn = part.kind in ("sprite", "label") and part.path[-1] not in EDGE_TO_EDGE
        if part.screen_edge and (part.left < -half_width - EPSILON or part.right > half_width + EPSILON or
                                 part.bottom < -half_height - EPSILON or part.top > half_height + EPSILON):
            failures.append("%s: %s runs off the screen" % (where, part))
        elif part.screen_edge and drawn and (part.left < -half_width + MARGIN or part.right > half_width - MARGIN or
                                             part.bottom < -half_height + MARGIN or part.top > half_height - MARGIN):
            failures.append("%s: %s touches the screen's edge" % (where, part))
        shown.append(part)
    for i, a in enumerate(shown):
        for b in shown[i + 1:]:
            if a.overlaps(b) and not nested(a, b):
                failures.append("%s: %s and %s overlap" % (where, a, b))
            elif a.reads_into(b):
                failures.append("%s: %s and %s read as one" % (where, a, b))


def covers_screen(part, half_width, half_height):
    return (part.left <= -half_width + EPSILON and part.right >= half_width - EPSILON and
            part.bottom <= -half_height + EPSILON and part.top >= half_height - EPSILON)


def check_over_screen(where, panel, panel_parts, screen_parts, half_width, half_height, failures, modal=False):
    """A panel shown over its screen. A pop-up (with a button) covers the screen with a blocker and
    a dim: then each of its parts lies on one of its own opaque boxes, so no text of the screen
    shows beside its texts. A panel without a blocker leaves each part of the screen either clear
    or wholly hidden under one of its opaque sprites."""
    blocker = any(part.kind == "BeganTouchBlocker" and covers_screen(part, half_width, half_height) for part in panel_parts)
    dim = any(part.kind == "sprite" and not part.opaque and covers_screen(part, half_width, half_height) for part in panel_parts)
    modal = modal or (blocker and dim)
    if not modal and any(part.kind in ("QUIButton", "QUIToggleButton") for part in panel_parts):
        failures.append("%s: %s does not block and dim what lies behind it" % (where, panel))
    boxes = [part for part in panel_parts if part.kind == "sprite" and part.opaque]
    if modal:
        for part in panel_parts:
            if part.kind in ("label", "QUIButton", "QUIToggleButton") and not any(box.holds(part) for box in boxes):
                failures.append("%s: %s lies off the pop-up, over the screen" % (where, part))
        return
    for part in screen_parts:
        if part.kind in ("BeganTouchBlocker", "QUIRectControl"):
            continue  # touch areas draw nothing
        over = [box for box in panel_parts if box.overlaps(part) and box.kind != "BeganTouchBlocker"]
        if over and not any(box.holds(part) for box in boxes):
            failures.append("%s: %s cuts %s" % (where, over[0], part))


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
        for size, half_width, half_height, screen_half_width, screen_half_height in SIZES:
            large = screen_half_height > 160
            for state_name, state in states:
                moves = dict(state.get("moves", {}))
                if large:
                    moves.update(screens.LARGE_SCREEN_MOVES.get(name, {}))
                hidden = set(state.get("hidden", [])) | overlay_names
                rows = []
                if name in FILLED_LISTS:
                    rows, list_moves = layout.list_rows(controls, name)
                    moves.update(list_moves)
                parts = layout.parts(controls, moves, hidden, texts=state.get("texts")) + rows
                soldier, waiting = showcase_parts(name, level, screen_half_height)
                screen_parts = parts + ([soldier] if soldier else [])
                check_state(name, state_name, screen_parts, half_width, half_height, size, failures)
                if waiting and waiting.left < screen_half_width:
                    failures.append("%s at %s: %s is in view" % (name, size, waiting))
                # Each hidden panel and each overlay, shown over the screen in this state: its own
                # parts must fit together and on the screen, and over the screen's.
                overlays = screens.OVERLAYS.get(name, {})
                for panel in panels + list(overlays):
                    if panel in state.get("hidden", []):
                        continue
                    made = reactivated(find(controls, panel))
                    if panel in overlays:
                        made["position"] = list(overlays[panel]) + [0]
                    x, y = position_of(controls, panel)
                    own = layout.parts([made], {}, set(), x=x, y=y)
                    where = "%s at %s%s" % (name, size, " (%s)" % state_name if state_name else "")
                    check_state(name, ("%s, " % state_name if state_name else "") + "with " + panel, own,
                                half_width, half_height, size, failures)
                    check_over_screen(where, panel, own, [part for part in masked(screen_parts) if part.path[0] != panel],
                                      half_width, half_height, failures, modal=panel in overlays)
    return failures


def check_hud(content, hud=None):
    """The match HUD (match_hud.py) on the 480 x 320 screen, with the widest figure each of its
    texts can show (match_hud.WIDEST_TEXTS) and every word its counter takes: no two labels
    overlap or read as one ("Coins1110"), and none runs off the screen. Its pads, buttons and
    gauges are laid over each other by design (a button's label, a skill's count on its button) and
    are left out."""
    if hud is None:
        sys.path.insert(0, os.path.dirname(HERE))
        import match_hud as hud
    layout = Layout(content)
    # The signs that show during play (the reloading sign, the carrier's notice) shown; the pop-up
    # and the pause panel cover the HUD while shown.
    objects = [reactivated(made) if made["name"] in hud.SHOWN_IN_PLAY else made
               for made in hud.Hud("level", "assets").controls()]
    hidden = {"Popup", "Pause Panel", "Pause Blocker"}
    failures = []
    parts = [part for part in layout.parts(objects, {}, hidden, texts=hud.WIDEST_TEXTS) if part.kind == "label"]
    # The counter's words are shown one at a time.
    kinds = [[part for part in parts if part.path[-1] != "Earnings Word" or word in part.what]
             for word in hud.COUNTER_WORDS]
    for shown in kinds:
        check_state("MatchHud", "", shown, 240, 160, "480x320", failures)
    return sorted(set(failures))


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
    failures = check(content) + check_hud(content)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the menu screens fit both screens with no overlap, no cut label and nothing off the screen, and the "
          "match HUD's labels hold their widest figures apart")
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    sys.exit(main())
