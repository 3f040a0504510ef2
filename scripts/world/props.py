"""Props: cover, street furniture, trees and parked cars. Each is a piece of the models' files
(props.glb, traffic_car.glb) with a box collider round it; while a file is missing from
assets/models the same prop is built from primitives of the same size, so the world stays
whole either way."""

import os

from .objects import solid, deco, group, piece, vec

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def have(model_file):
    return os.path.exists(os.path.join(ROOT, "assets", "models", model_file))


def _prop(name, pos, yaw, node, box, primitive):
    """`box` is the prop's extent (width, height, depth) standing on `pos`."""
    w, h, d = box
    if have("props.glb"):
        return piece(name, pos, f"models/props.glb#{node}", yaw, collider=((0, h / 2, 0), (w, h, d)))
    return group(name, primitive(w, h, d), pos=pos, rot=(0, yaw, 0))


def crate(name, pos, yaw=0):
    return _prop(name, pos, yaw, "crate", (1.2, 1.2, 1.2),
                 lambda w, h, d: [solid("box", (0, h / 2, 0), (w, h, d), "wood")])


def barrel(name, pos):
    return _prop(name, pos, 0, "barrel", (0.7, 1.0, 0.7),
                 lambda w, h, d: [solid("drum", (0, h / 2, 0), (w, h, d), "metal_dark", mesh="cylinder")])


def barrier(name, pos, yaw=0):
    return _prop(name, pos, yaw, "barrier", (3.0, 1.1, 0.6),
                 lambda w, h, d: [solid("block", (0, h / 2, 0), (w, h, d), "concrete")])


def bench(name, pos, yaw=0):
    return _prop(name, pos, yaw, "bench", (1.8, 0.9, 0.6),
                 lambda w, h, d: [solid("seat", (0, 0.25, 0), (w, 0.5, d), "wood"),
                                  deco("back", (0, 0.7, -d / 2 + 0.05), (w, 0.4, 0.1), "wood")])


def lamp(name, pos):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#lamp_post", 0, collider=((0, 2.5, 0), (0.3, 5, 0.3)))
    return group(name, [solid("post", (0, 2.5, 0), (0.2, 5, 0.2), "metal_dark", mesh="cylinder"),
                        deco("light", (0, 5.1, 0), (0.5, 0.3, 0.5), "lamp_glow", mesh="sphere")], pos=pos)


def tree(name, pos, size=1.0):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#tree", 0, size=(size, size, size),
                     collider=((0, 1.5, 0), (0.5, 3, 0.5)))
    return group(name, [solid("trunk", (0, 1.5 * size, 0), (0.45 * size, 3 * size, 0.45 * size), "bark", mesh="cylinder"),
                        deco("crown", (0, 4.2 * size, 0), (3.2 * size, 3.2 * size, 3.2 * size), "foliage",
                             mesh="sphere", shadows=True)], pos=pos)


def bush(name, pos):
    if have("props.glb"):
        return piece(name, pos, "models/props.glb#bush", 0)
    return group(name, [deco("leaves", (0, 0.5, 0), (1.6, 1.0, 1.6), "foliage", mesh="sphere")], pos=pos)


def fence(name, pos, yaw=0):
    return _prop(name, pos, yaw, "fence", (8.0, 1.0, 0.15),
                 lambda w, h, d: [solid("rail", (0, h / 2, 0), (w, h, d), "wood")])


CAR_PAINTS = ["car_paint_red", "car_paint_blue", "car_paint_white", "car_paint_black", "car_paint_yellow"]


def parked_car(name, pos, yaw, k):
    if have("traffic_car.glb"):
        return piece(name, pos, "models/traffic_car.glb", yaw, collider=((0, 0.75, 0), (1.8, 1.5, 4.2)))
    paint = CAR_PAINTS[k % len(CAR_PAINTS)]
    return group(name, [solid("body", (0, 0.6, 0), (1.8, 0.8, 4.2), paint),
                        solid("cabin", (0, 1.25, -0.3), (1.6, 0.5, 2.2), "glass", nav=None)], pos=pos, rot=(0, yaw, 0))
