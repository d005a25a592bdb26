"""Counts the soldiers a match screenshot shows: the places where the soldiers' skin colour (head
and hands, game/content/combat_content.py's "SoldierSkin", lit by the game's colour shader) covers
a few pixels, neighbouring places of one soldier taken together. No colour of the match HUD, the
effects or the surfaces passes for it.
"""
import numpy as np
from PIL import Image

CELL = 24
# Fewer sampled pixels than this in a cell are noise (an edge, a far speck).
LEAST = 3


def skin(r, g, b):
    return r > 120 and 0.65 * r < g < 0.92 * r and 0.45 * r < b < 0.72 * r


def skin_points(picture, letters_apart=False):
    """The (x, y) of every pixel of the picture (RGB) that skin() takes for a soldier's skin. With
    LETTERS_APART, but for those beside a white pixel: the edges of white letters (the HUD's texts)
    over a brown wall or crate blend to skin's colour, and the skin of a soldier without a name
    tag over it (the player's own) meets no white."""
    rgb = np.asarray(picture, dtype=np.float32)
    r, g, b = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    mask = (r > 120) & (0.65 * r < g) & (g < 0.92 * r) & (0.45 * r < b) & (b < 0.72 * r)
    if letters_apart:
        height, width = mask.shape
        white = np.pad(rgb.min(axis=2) > 200, 1)
        for dy in (0, 1, 2):
            for dx in (0, 1, 2):
                mask &= ~white[dy:dy + height, dx:dx + width]
    ys, xs = np.nonzero(mask)
    return list(zip(xs.tolist(), ys.tolist()))


def soldiers(path):
    """The number of separate soldier-sized places of skin colour in the picture."""
    counts = {}
    for x, y in skin_points(Image.open(path).convert("RGB")):
        if x % 2 == 0 and y % 2 == 0:
            cell = (x // CELL, y // CELL)
            counts[cell] = counts.get(cell, 0) + 1
    cells = {cell for cell, count in counts.items() if count >= LEAST}
    groups = 0
    while cells:
        groups += 1
        waiting = [cells.pop()]
        while waiting:
            cx, cy = waiting.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    near = (cx + dx, cy + dy)
                    if near in cells:
                        cells.remove(near)
                        waiting.append(near)
    return groups
