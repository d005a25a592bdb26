"""The colours the "Diffuse" shader's forward passes should write on a flat face lit by point and
spot lights, computed independently with numpy from the scene's data.

Input (a JSON file): the target size, the view and projection matrices (row by row), the pixels to
predict, the face (a point on it and its normal), the albedo (material colour x white texture), the
ambient colour the device holds, the pixel light count, the lit object's world bounds and its
lights. Each light: type ("point" or "spot"), position, colour, intensity, range, render mode; a
spot light also its world-to-light matrix, the cotangent of its half angle and its cookie (width,
height, 8-bit alpha texels, bottom row first).

The lights are chosen as the engine's light manager chooses them (importance = luminance x
intensity x 1 / (1 + d^2 x 25 / range^2), +1000 for force-pixel lights; the first lights up to the
pixel light count per pixel, the rest as up to four cheap lights; the last per-pixel light handed
over to the cheap lights by its blend weight). The base pass writes albedo x (ambient + cheap
lights), each per-pixel light adds albedo x colour x N.L x attenuation (x cookie for spots): the
attenuation ramp is the engine's 1024-texel curve 1 / (1 + 25 x) faded to 0 from x = 0.64 to 1,
read with bilinear filtering at x = d^2 / range^2, as is the cookie. Each pass is stored as bytes
(rounded) before the additive blend sums them.

Output: one line of hex RGB bytes, three per requested pixel, in the order given."""

import json
import sys

import numpy as np


def luminance(c):
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]


def ramp_texels():
    t = np.arange(1024, dtype=np.float64) / 1024.0
    a = 1.0 / (1.0 + 25.0 * t)
    value = np.where(t < 0.64, a, a * (1.0 - (t - 0.64) / 0.36))
    value = np.where(t > 1.0, 0.0, value)
    return np.floor(value * 255.0 + 0.5) / 255.0


def bilinear(texels, width, height, u, v):
    """GL_LINEAR with clamp-to-edge on a width x height texture (rows bottom first)."""
    x = u * width - 0.5
    y = v * height - 0.5
    x0 = int(np.floor(x))
    y0 = int(np.floor(y))
    fx = x - x0
    fy = y - y0

    def at(i, j):
        i = min(max(i, 0), width - 1)
        j = min(max(j, 0), height - 1)
        return texels[j * width + i]

    top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx
    bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def choose(lights, centre, pixel_count):
    """The per-pixel lights with their fades and the cheap lights with their factors."""
    records = []
    for light in lights:
        d2 = float(np.sum((np.array(light["position"]) - centre) ** 2))
        importance = luminance(light["color"]) * light["intensity"] / (1.0 + d2 * 25.0 / light["range"] ** 2)
        importance += {0: 0.0, 1: 1000.0, 2: -1000.0}[light["renderMode"]]
        records.append((importance, light))
    records.sort(key=lambda r: -r[0])
    n = len(records)

    def blend(i):
        if i < 1 or i > n - 2:
            return None
        d = records[i - 1][0] - records[i + 1][0]
        if d >= 1000.0:
            return None
        return min(max((records[i][0] - records[i + 1][0]) / (d + 0.001), 0.0), 1.0)

    pixel, cheap = [], []
    last_pixel = -1
    for j, (_, light) in enumerate(records):
        mode = light["renderMode"]
        if mode == 1 or (mode != 2 and len(pixel) < pixel_count):
            pixel.append(light)
            if len(pixel) == pixel_count and mode != 1:
                last_pixel = j
        else:
            cheap.append(light)
    assert len(cheap) <= 4, "the cheap lights would spill into the SH term"
    fades = [1.0] * len(pixel)
    k = len(pixel) + len(cheap) - 1
    last_add = 1.0
    w = blend(last_pixel)
    if w is not None:
        last_add = w
        fades[-1] = w
        cheap.insert(0, records[last_pixel][1])
        if len(cheap) == 5:
            cheap.pop()
            k -= 1
    last_cheap = 1.0
    if cheap and blend(k) is not None:
        last_cheap = blend(k)
    # The first cheap light carries the per-pixel light's remaining share; otherwise the last one fades.
    factors = []
    for j in range(len(cheap)):
        if j == 0 and last_add != 1.0:
            factors.append(1.0 - last_add)
        elif j == len(cheap) - 1:
            factors.append(last_cheap)
        else:
            factors.append(1.0)
    return pixel, fades, cheap, factors


def main(path):
    with open(path) as f:
        scene = json.load(f)
    size = scene["size"]
    view = np.array(scene["view"], dtype=np.float64).reshape(4, 4)
    projection = np.array(scene["projection"], dtype=np.float64).reshape(4, 4)
    inverse = np.linalg.inv(projection @ view)
    eye = np.linalg.inv(view)[:3, 3]
    point = np.array(scene["plane"]["point"], dtype=np.float64)
    normal = np.array(scene["plane"]["normal"], dtype=np.float64)
    albedo = np.array(scene["albedo"], dtype=np.float64)
    ambient = np.array(scene["ambient"], dtype=np.float64)
    centre = np.array(scene["centre"], dtype=np.float64)
    ramp = ramp_texels()
    pixel, fades, cheap, factors = choose(scene["lights"], centre, scene["pixelLightCount"])

    out = []
    for x, y in scene["pixels"]:
        ndc = np.array([(x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1, 0.0, 1.0])
        far = inverse @ ndc
        far = far[:3] / far[3]
        ray = far - eye
        p = eye + ray * (float((point - eye) @ normal) / float(ray @ normal))

        base_light = ambient.copy()
        for light, factor in zip(cheap, factors):
            to = np.array(light["position"]) - p
            d2 = float(to @ to)
            ndotl = max(0.0, float(normal @ to) / np.sqrt(d2))
            color = np.array(light["color"][:3]) * 2.0 * light["intensity"] * factor
            base_light += color * (0.5 * ndotl / (1.0 + d2 * 25.0 / light["range"] ** 2))
        total = np.floor(np.clip(albedo * base_light, 0, 1) * 255.0 + 0.5)

        for light, fade in zip(pixel, fades):
            to = np.array(light["position"]) - p
            d2 = float(to @ to)
            ndotl = max(0.0, float(normal @ to) / np.sqrt(d2))
            attenuation = bilinear(ramp, 1024, 1, d2 / light["range"] ** 2, 0.5)
            if light["type"] == "spot":
                m = np.array(light["worldToLight"], dtype=np.float64).reshape(4, 4)
                local = m @ np.append(p, 1.0)
                q = local[:3] / light["range"]
                w = 2.0 * q[2] / light["cotangent"]
                cookie = light["cookie"]
                texels = np.array(cookie["texels"], dtype=np.float64) / 255.0
                shape = bilinear(texels, cookie["width"], cookie["height"], q[0] / w + 0.5, q[1] / w + 0.5)
                attenuation = bilinear(ramp, 1024, 1, float(q @ q), 0.5) * shape * (1.0 if q[2] > 0 else 0.0)
            color = np.array(light["color"][:3]) * light["intensity"] * fade
            total += np.floor(np.clip(albedo * color * ndotl * attenuation, 0, 1) * 255.0 + 0.5)
        out.extend(int(v) for v in np.clip(total, 0, 255))
    print("".join("%02x" % v for v in out))


if __name__ == "__main__":
    main(sys.argv[1])
