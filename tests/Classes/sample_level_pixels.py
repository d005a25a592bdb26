"""Checks pixels of a screenshot of the sample level against expectations computed with numpy from
the scene's data (content/levels/Start.json, content/assets/Start.json, content/defaultresources.json).

    sample_level_pixels.py <content folder> <screenshot.png> <frame number>

What the forward base pass of the "Diffuse" shader computes, modelled here:
    colour = texture × _Color × (ambient / 2 + light colour × intensity × max(0, N·L))
then the fog its GLSL pass is patched with (exponential squared, by the clip-space z of the vertex):
    f = exp(-(density × z)²), out = mix(fog colour, colour, f).
A fixed-function pass (the "Flat Color" sample shader) fogs by the eye distance d instead:
    f = exp(-(density × d)²).
Checked: the floor lit by the directional light at three distances (2 LSB), the panel that light
cannot reach (ambient term only, 1 LSB), the far flat panel's fixed-function fog (2 LSB), and the
unlit quad that shows the render texture of the
second camera through a plain texture pass without fog: its background half exactly, its half with
the floor as that camera lit and fogged it (2 LSB); and the particle effects in the front of the
floor, each counted by its colour in the region it cannot leave, shown or gone as the frame number
and the effects' driver say.
"""
import json
import math
import sys

import numpy as np
from PIL import Image

content, shot = sys.argv[1], sys.argv[2]


def load(name):
    with open(f"{content}/{name}", encoding="utf-8") as f:
        return json.load(f)


level = load("levels/Start.json")
assets = {a["name"]: a for a in load("assets/Start.json")["assets"]}
builtin = {a["name"]: a for a in load("defaultresources.json")["assets"]}
objects = {o["name"]: o for o in level["gameObjects"]}
managers = {m["class"]: m.get("fields", {}) for m in level["managers"]}


def component(obj, cls):
    return next(c.get("fields", {}) for c in obj.get("components", []) if c.get("class") == cls)


def rotation(euler):
    # The engine's Euler order: z first, then x, then y (y · x · z as matrices); +x tilts forward down.
    x, y, z = (math.radians(a) for a in euler)
    rx = np.array([[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]])
    ry = np.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
    rz = np.array([[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]])
    return ry @ rx @ rz


def local_to_world(obj):
    m = np.eye(4)
    m[:3, :3] = rotation(obj.get("rotation", [0, 0, 0])) @ np.diag(obj.get("scale", [1, 1, 1]))
    m[:3, 3] = obj.get("position", [0, 0, 0])
    return m


class View:
    """A camera's world-to-clip matrix and its viewport size."""

    def __init__(self, obj, width, height):
        fields = component(obj, "Camera")
        near, far = fields.get("near clip plane", 0.3), fields.get("far clip plane", 1000.0)
        aspect = width / height
        m = np.eye(4)
        m[:3, :3] = rotation(obj.get("rotation", [0, 0, 0]))
        m[:3, 3] = obj.get("position", [0, 0, 0])
        # The camera looks down its negative z axis.
        view = np.diag([1.0, 1.0, -1.0, 1.0]) @ np.linalg.inv(m)
        if fields.get("orthographic", False):
            s = fields.get("orthographic size", 100.0)
            proj = np.array([[1 / (s * aspect), 0, 0, 0], [0, 1 / s, 0, 0],
                             [0, 0, -2 / (far - near), -(far + near) / (far - near)], [0, 0, 0, 1]])
        else:
            f = 1 / math.tan(math.radians(fields.get("field of view", 60.0)) / 2)
            proj = np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                             [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])
        self.clip = proj @ view
        self.width, self.height = width, height
        self.background = np.array(fields["m_BackGroundColor"][:3])

    def pixel_of(self, world):
        c = self.clip @ np.append(world, 1.0)
        ndc = c[:3] / c[3]
        return int((ndc[0] + 1) / 2 * self.width), int((ndc[1] + 1) / 2 * self.height)

    def hit(self, px, py, plane_point, normal):
        """World point where the ray through the centre of pixel (px, py), lower-left origin, meets a plane."""
        x = (px + 0.5) / self.width * 2 - 1
        y = (py + 0.5) / self.height * 2 - 1
        inverse = np.linalg.inv(self.clip)
        a, b = inverse @ [x, y, -1, 1], inverse @ [x, y, 1, 1]
        a, b = a[:3] / a[3], b[:3] / b[3]
        t = np.dot(plane_point - a, normal) / np.dot(b - a, normal)
        return a + t * (b - a)

    def clip_z(self, world):
        return (self.clip @ np.append(world, 1.0))[2]


settings = managers["RenderSettings"]
assert settings["m_Fog"] and settings["m_FogMode"] == 3, "the level's fog is exponential squared"
fog_colour = np.array(settings["m_FogColor"][:3])
density = settings["m_FogDensity"]
ambient = np.array(settings["m_AmbientLight"][:3]) * 0.5
sun = objects["Sun"]
sun_fields = component(sun, "Light")
assert sun_fields["m_Type"] == 1, "the sun is the directional light"
to_sun = rotation(sun["rotation"]) @ [0, 0, -1]
sun_colour = np.array(sun_fields["m_Color"][:3]) * sun_fields["m_Intensity"]


def material_colour(name):
    colours = assets[name]["fields"]["m_SavedProperties"].get("m_Colors", [])
    for entry in colours:
        if entry["first"]["name"] == "_Color":
            s = entry["second"]
            return np.array([s["r"], s["g"], s["b"]])
    return np.ones(3)


def diffuse(albedo, normal, view, world, fogged=True):
    lit = albedo * (ambient + sun_colour * max(0.0, float(np.dot(normal, to_sun))))
    if not fogged:
        return lit
    f = min(max(math.exp(-(density * view.clip_z(world)) ** 2), 0.0), 1.0)
    return fog_colour + (lit - fog_colour) * f


def to_bytes(colour):
    return np.floor(np.clip(colour, 0, 1) * 255 + 0.5)


image = np.asarray(Image.open(shot).convert("RGB")).astype(int)
height, width = image.shape[:2]
main = View(objects["View Camera"], width, height)
failures = []


def pixel(px, py):
    # The PNG's first row is the top of the screen; the views count rows from the bottom.
    return image[height - 1 - py, px]


def check(what, px, py, expected, tolerance):
    found = pixel(px, py)
    if np.max(np.abs(found - expected)) > tolerance:
        failures.append(f"{what} at ({px}, {py} from the bottom): {list(found)}, expected {list(expected)} ±{tolerance}")


def plane_frame(obj):
    """A plane mesh's object: its world point, world normal and world-to-local matrix."""
    m = local_to_world(obj)
    normal = np.linalg.inv(m[:3, :3]).T @ [0, 1, 0]
    return m[:3, 3], normal / np.linalg.norm(normal), np.linalg.inv(m)


def plane_size(name, table):
    mesh = table[name]["mesh"]
    assert mesh["shape"] == "plane", name
    return mesh["width"], mesh["depth"]


# The floor lit by the sun, nearer and farther along the middle column.
floor = objects["Lit Floor"]
floor_point, floor_normal, floor_inverse = plane_frame(floor)
floor_albedo = material_colour(component(floor, "MeshRenderer")["m_Materials"][0]["name"])
floor_w, floor_d = plane_size(component(floor, "MeshFilter")["m_Mesh"]["name"], assets)
fog_spread = 0
for z in (-5.0, 0.0, 8.0):
    px, py = main.pixel_of(np.array([0.0, 0.0, z]))
    world = main.hit(px, py, floor_point, floor_normal)
    local = floor_inverse @ np.append(world, 1)
    assert abs(local[0]) < floor_w / 2 and abs(local[2]) < floor_d / 2, "the pixel lies on the floor"
    check(f"the lit floor at z {world[2]:.2f}", px, py, to_bytes(diffuse(floor_albedo, floor_normal, main, world)), 2)
    fog_spread = max(fog_spread, np.max(np.abs(to_bytes(diffuse(floor_albedo, floor_normal, main, world)) -
                                               to_bytes(diffuse(floor_albedo, floor_normal, main, world, False)))))
assert fog_spread >= 3, f"the fog changes the checked floor pixels by {fog_spread} LSB only"

# The panel the sun cannot reach (its normal faces away): the ambient term alone, fogged.
panel = objects["Shade Panel"]
panel_point, panel_normal, _ = plane_frame(panel)
assert np.dot(panel_normal, to_sun) <= 0, "the shade panel faces away from the sun"
px, py = main.pixel_of(panel_point)
world = main.hit(px, py, panel_point, panel_normal)
panel_albedo = material_colour(component(panel, "MeshRenderer")["m_Materials"][0]["name"])
check("the unlit panel", px, py, to_bytes(diffuse(panel_albedo, panel_normal, main, world)), 1)

# The far panel of a flat colour, fogged by the fixed-function pass by its eye distance.
far = objects["Far Panel"]
far_point, far_normal, _ = plane_frame(far)
px, py = main.pixel_of(far_point)
world = main.hit(px, py, far_point, far_normal)
flat = material_colour(component(far, "MeshRenderer")["m_Materials"][0]["name"])
eye = np.array(objects["View Camera"]["position"], dtype=float)
f = math.exp(-(density * np.linalg.norm(world - eye)) ** 2)
assert np.max(np.abs(to_bytes(fog_colour + (flat - fog_colour) * f) - to_bytes(flat))) >= 3, "the far panel shows fog"
check("the far panel's fog", px, py, to_bytes(fog_colour + (flat - fog_colour) * f), 2)

# The unlit quad showing the second camera's render texture (the material's shader copies the
# texture, without lighting or fog): that camera looks straight down over the floor's edge, so its
# image holds the lit floor on one side and its background on the other.
screen = objects["Mirror Screen"]
screen_point, screen_normal, screen_inverse = plane_frame(screen)
screen_w, screen_d = plane_size(component(screen, "MeshFilter")["m_Mesh"]["name"], builtin)
texture_name = assets["Mirror Screen"]["fields"]["m_SavedProperties"]["m_TexEnvs"][0]["second"]["m_Texture"]["name"]
texture = assets[texture_name]["fields"]
mirror = View(objects["Mirror Camera"], texture["m_Width"], texture["m_Height"])
sides = set()
for u in (0.25, 0.75):
    world_target = screen_point + (local_to_world(screen)[:3, :3] @ [(u - 0.5) * screen_w, 0, 0])
    px, py = main.pixel_of(world_target)
    world = main.hit(px, py, screen_point, screen_normal)
    local = screen_inverse @ np.append(world, 1)
    tu, tv = local[0] / screen_w + 0.5, local[2] / screen_d + 0.5
    # The texel the quad samples there, as the second camera drew it into the 8-bit texture.
    tx, ty = int(tu * mirror.width), int(tv * mirror.height)
    seen = mirror.hit(tx, ty, floor_point, floor_normal)
    seen_local = floor_inverse @ np.append(seen, 1)
    on_floor = abs(seen_local[0]) < floor_w / 2 and abs(seen_local[2]) < floor_d / 2
    sides.add(on_floor)
    texel = to_bytes(diffuse(floor_albedo, floor_normal, mirror, seen) if on_floor else mirror.background)
    check(f"the mirror quad at u {tu:.2f} ({'floor' if on_floor else 'background'})", px, py, texel,
          2 if on_floor else 0)
assert sides == {True, False}, "the second camera's image holds the floor and the background"

# The sample's effects (content/levels/Start.json) and their driver (content/scripts/ParticleDriver.cs).
# Each effect is drawn in a colour of its own through the alpha-blended particle material: a pixel
# is of that colour where each of its strong channels (above 160) exceeds each weak one by more than
# 40, which the brown floor under them never does. Their screen regions are the boxes each effect's
# particles cannot leave over a whole lifetime, whatever the frames' times (the player's clock is
# real time); inside, the effect's pixels are counted.
#   frame 0 (time 0, a first step of 0.02 s): the bursts at time 0 of the sparks and the debris and
#     the legacy one-shot have fired; the rates have not emitted yet.
#   frames from the driver's clear (its update clearFrame runs in frame clearFrame - 1): the puff's
#     particles and the debris are cleared, and the puff destroys itself.
#   frames before the driver's stop: the sparks always show (their burst lives 1.2 s, their rate of
#     10 a second refills them from 0.1 s on); from the stop, no effect shows.
frame = int(sys.argv[3])
driver = next(c["fields"] for c in objects["Particle Driver"]["components"] if "script" in c)
clear_frame, stop_frame = driver["clearFrame"] - 1, driver["stopFrame"] - 1
gravity = -load("managers.json")["PhysicsManager"]["m_Gravity"][1]


def effect_colour(rgba):
    return np.array([(rgba >> shift) & 255 for shift in (0, 8, 16)])


def effect_pixels(colour, box):
    """Pixels of the colour inside the screen rectangle of a world box (lo, hi)."""
    lo, hi = np.array(box[0], dtype=float), np.array(box[1], dtype=float)
    corners = [main.pixel_of(np.array([x, y, z])) for x in (lo[0], hi[0]) for y in (lo[1], hi[1])
               for z in (lo[2], hi[2])]
    left, right = max(0, min(c[0] for c in corners)), min(width - 1, max(c[0] for c in corners))
    bottom, top = max(0, min(c[1] for c in corners)), min(height - 1, max(c[1] for c in corners))
    assert left < right and bottom < top, "the effect's box lies on the screen"
    region = image[height - 1 - top:height - bottom, left:right + 1]
    strong = [c for c in range(3) if colour[c] > 160]
    weak = [c for c in range(3) if colour[c] <= 160]
    return int(np.count_nonzero(np.all([region[..., s_] > region[..., w] + 40 for s_ in strong for w in weak], axis=0)))


def particle_system(name):
    obj = objects[name]
    return obj, component(obj, "ParticleSystem")


# The sparks: a cone of 20 degrees upwards from a disc, falling back onto their collision floor.
sparks, fields = particle_system("Sparks")
initial, shape = fields["InitialModule"], fields["ShapeModule"]
speed, size, life = initial["startSpeed"]["scalar"], initial["startSize"]["scalar"], initial["startLifetime"]["scalar"]
assert sparks["rotation"] == [-90, 0, 0] and shape["type"] == 4, "the sparks' cone opens upwards"
at = np.array(sparks["position"], dtype=float)
reach = shape["radius"] + speed * math.sin(math.radians(shape["angle"])) * life + size / 2
floor_y = objects["Spark Floor"]["position"][1]
spark_box = ([at[0] - reach, floor_y - size / 2, at[2] - reach],
             [at[0] + reach, at[1] + speed ** 2 / (2 * gravity * initial["gravityModifier"]) + size / 2, at[2] + reach])
spark_colour = effect_colour(initial["startColor"]["maxColor"]["rgba"])

# The debris: cubes flying out of a sphere at a constant speed.
debris, fields = particle_system("Debris")
initial, shape = fields["InitialModule"], fields["ShapeModule"]
assert shape["type"] == 0, "the debris leaves a sphere"
at = np.array(debris["position"], dtype=float)
reach = shape["radius"] + initial["startSpeed"]["scalar"] * initial["startLifetime"]["scalar"] + \
    initial["startSize"]["scalar"] * math.sqrt(3) / 2
debris_box = (at - reach, at + reach)
debris_colour = effect_colour(initial["startColor"]["maxColor"]["rgba"])

# The legacy puff: an ellipsoid's particles with random velocities of at most half the range on
# each axis, slowed by the damping, for their energy.
puff = objects["Legacy Puff"]
emitter = component(puff, "EllipsoidParticleEmitter")
at = np.array(puff["position"], dtype=float)
reach = np.array(emitter["m_Ellipsoid"]) + np.array(emitter["rndVelocity"]) / 2 * emitter["maxEnergy"] + \
    emitter["maxSize"] / 2
puff_box = (at - reach, at + reach)
puff_colour = effect_colour(component(puff, "ParticleAnimator")["colorAnimation[0]"]["rgba"])

# (what, colour, box, shown: True, False or None when this frame's time decides, floor of pixels)
effects = [
    ("the sparks", spark_colour, spark_box, frame < stop_frame, 150 if frame == 0 else 40),
    ("the debris", debris_colour, debris_box, True if frame == 0 else False if frame >= clear_frame else None, 150),
    ("the legacy puff", puff_colour, puff_box, True if frame == 0 else False if frame >= clear_frame else None, 150),
]
for what, colour, box, shown, least in effects:
    count = effect_pixels(colour, box)
    if shown and count < least:
        failures.append(f"{what} at frame {frame}: {count} pixels of their colour {list(colour)}, at least {least} expected")
    elif shown is False and count != 0:
        failures.append(f"{what} at frame {frame}: {count} pixels of their colour {list(colour)}, none expected")

if failures:
    print("\n".join(failures))
    sys.exit(1)
