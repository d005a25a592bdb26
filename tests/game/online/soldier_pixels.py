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


def skin_mask(picture):
    """Whether each pixel of the picture (RGB) is one that skin() takes for a soldier's skin."""
    rgb = np.asarray(picture, dtype=np.float32)
    r, g, b = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    return (r > 120) & (0.65 * r < g) & (g < 0.92 * r) & (0.45 * r < b) & (b < 0.72 * r)


def skin_points(picture, solid=False):
    """The (x, y) of every pixel of the picture (RGB) that skin() takes for a soldier's skin; SOLID:
    only those whose eight neighbours are skin too, the inside of a head or a hand (the one-pixel
    edges of a text's letters over a brown wall pass for skin, but are no patch of it)."""
    mask = skin_mask(picture)
    if solid:
        inner = mask.copy()
        inner[0, :] = inner[-1, :] = inner[:, 0] = inner[:, -1] = False
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                inner[1:-1, 1:-1] &= mask[1 + dy:mask.shape[0] - 1 + dy, 1 + dx:mask.shape[1] - 1 + dx]
        mask = inner
    ys, xs = np.nonzero(mask)
    return list(zip(xs.tolist(), ys.tolist()))


def soldiers(path):
    """The number of separate soldier-sized places of skin colour in the picture."""
    picture = Image.open(path).convert("RGB")
    width, height = picture.size
    pixels = picture.load()
    counts = {}
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if skin(*pixels[x, y]):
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
