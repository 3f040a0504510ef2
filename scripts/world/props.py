"""Props: cover, street furniture, trees and parked cars. Each is a piece of the models' files
(props.glb, traffic_car.glb) with a box collider round it; while a file is missing from
assets/models the same prop is built from primitives of the same size, so the world stays
whole either way."""

import os

from .objects import solid, deco, group, piece, vec

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def have(model_file):
    return os.path.exists(os.path.join(ROOT, "assets", "models", model_file))


def _prop(name, pos, yaw, node, box, primitive, scale=None):
    """`box` is the piece's own extent (width, height, depth) standing on its origin; `scale`
    stretches piece, collider and stand-in alike."""
    w, h, d = box
    if have("props.glb"):
        return piece(name, pos, f"models/props.glb#{node}", yaw, size=scale, collider=((0, h / 2, 0), (w, h, d)))
    sw, sh, sd = scale or (1, 1, 1)
    return group(name, primitive(w * sw, h * sh, d * sd), pos=pos, rot=(0, yaw, 0))


def crate(name, pos, yaw=0):
    return _prop(name, pos, yaw, "crate", (1.04, 1.0, 1.04),
                 lambda w, h, d: [solid("box", (0, h / 2, 0), (w, h, d), "wood")], scale=(1.2, 1.2, 1.2))


def barrel(name, pos):
    return _prop(name, pos, 0, "barrel", (0.62, 0.9, 0.62),
                 lambda w, h, d: [solid("drum", (0, h / 2, 0), (w, h, d), "metal_dark", mesh="cylinder")])


def barrier(name, pos, yaw=0):
    return _prop(name, pos, yaw, "barrier", (2.0, 0.8, 0.6),
                 lambda w, h, d: [solid("block", (0, h / 2, 0), (w, h, d), "concrete")], scale=(1.5, 1.35, 1.2))


def bench(name, pos, yaw=0):
    return _prop(name, pos, yaw, "bench", (1.8, 0.9, 0.54),
                 lambda w, h, d: [solid("seat", (0, 0.25, 0), (w, 0.5, d), "wood"),
                                  deco("back", (0, 0.7, -d / 2 + 0.05), (w, 0.4, 0.1), "wood")])


def counter(name, pos, yaw=0):
    return _prop(name, pos, yaw, "counter", (2.08, 1.05, 0.68),
                 lambda w, h, d: [solid("desk", (0, h / 2, 0), (w, h, d), "wood_dark")])


def vault_door(name, pos, yaw=0):
    return _prop(name, pos, yaw, "vault_door", (3.0, 3.0, 0.5),
                 lambda w, h, d: [solid("door", (0, h / 2, 0), (w, h, d), "metal_dark")])


def lamp(name, pos):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#lamp_post", 0, collider=((0, 2.25, 0), (0.3, 4.5, 0.3)))
    return group(name, [solid("post", (0, 2.25, 0), (0.2, 4.5, 0.2), "metal_dark", mesh="cylinder"),
                        deco("light", (0, 4.6, 0), (0.5, 0.3, 0.5), "lamp_glow", mesh="sphere")], pos=pos)


def tree(name, pos, size=1.0):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#tree", 0, size=(size, size, size),
                     collider=((0, 1.3, 0), (0.45, 2.6, 0.45)))
    return group(name, [solid("trunk", (0, 1.5 * size, 0), (0.45 * size, 3 * size, 0.45 * size), "bark", mesh="cylinder"),
                        deco("crown", (0, 4.2 * size, 0), (3.2 * size, 3.2 * size, 3.2 * size), "foliage",
                             mesh="sphere", shadows=True)], pos=pos)


def bush(name, pos):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#bush", 0, size=(1.4, 1.4, 1.4))
    return group(name, [deco("leaves", (0, 0.5, 0), (1.6, 1.0, 1.6), "foliage", mesh="sphere")], pos=pos)


def fence(name, pos, yaw=0):
    return _prop(name, pos, yaw, "fence", (2.0, 1.25, 0.1),
                 lambda w, h, d: [solid("rail", (0, h / 2, 0), (w, h, d), "wood")], scale=(4, 1, 1))


CAR_PAINTS = ["car_paint_red", "car_paint_blue", "car_paint_white", "car_paint_black", "car_paint_yellow"]


def parked_car(name, pos, yaw, k):
    if have("traffic_car.glb"):
        return piece(name, pos, "models/traffic_car.glb", yaw, collider=((0, 0.75, 0), (1.8, 1.5, 4.2)))
    paint = CAR_PAINTS[k % len(CAR_PAINTS)]
    return group(name, [solid("body", (0, 0.6, 0), (1.8, 0.8, 4.2), paint),
                        solid("cabin", (0, 1.25, -0.3), (1.6, 0.5, 2.2), "glass", nav=None)], pos=pos, rot=(0, yaw, 0))
