"""Building blocks of the generated world: scene-file objects for solid pieces (seen, hit and
walked on or around), dressing (seen only), ramps, and a writer that keeps the files readable:
one line per leaf object, children indented under their parent."""

import json
import math


def num(x):
    """A length or angle as the scene file shows it: millimetre precision, no trailing zeros."""
    r = round(float(x), 3)
    if r == 0:
        return 0
    return int(r) if r == int(r) else r


def vec(v):
    return [num(a) for a in v]


def model(mesh, material=None, tint=None, shadows=True):
    comp = {"type": "Model", "mesh": mesh}
    if material:
        comp["material"] = material
    if tint:
        comp["tint"] = [num(c) for c in tint]
    if not shadows:
        comp["castShadows"] = False
    return comp


def placed(name, pos, size=None, rot=None):
    obj = {"name": name, "position": vec(pos)}
    if rot and any(abs(a) > 1e-6 for a in rot):
        obj["rotation"] = vec(rot)
    if size is not None:
        obj["scale"] = vec(size)
    return obj


def solid(name, pos, size, material, mesh="box", rot=None, nav="block", tint=None, collide=True):
    """A piece that is drawn, stops the player and shots, and shapes the navigation mesh: "walk"
    makes its top walkable (floors, roofs, walkways), "block" keeps agents off it (walls,
    props). Its collider and mesh source are unit boxes scaled with the object, so they match
    the drawn primitive (a cylinder is hit as its bounding box)."""
    obj = placed(name, pos, size, rot)
    comps = [model(mesh, material, tint)]
    if collide:
        comps.append({"type": "BoxCollider"})
    if nav == "walk":
        comps.append({"type": "NavMeshSource"})
    elif nav == "block":
        comps.append({"type": "NavMeshSource", "walkable": False})
    if collide:
        comps.append({"type": "AimTarget"})
    obj["components"] = comps
    return obj


def deco(name, pos, size, material, mesh="box", rot=None, tint=None, shadows=False):
    """Drawn only: window bands, road markings, battlement teeth too small to matter."""
    obj = placed(name, pos, size, rot)
    obj["components"] = [model(mesh, material, tint, shadows)]
    return obj


def piece(name, pos, mesh, yaw=0, size=None, collider=None, nav="block"):
    """A piece of a model file (props.glb#crate ...), with a box collider of `collider` size
    (centre, size) around it."""
    obj = placed(name, pos, size, (0, yaw, 0))
    comps = [model(mesh)]
    if collider:
        center, csize = collider
        comps.append({"type": "BoxCollider", "center": vec(center), "size": vec(csize)})
        if nav:
            comps.append({"type": "NavMeshSource", "center": vec(center), "size": vec(csize),
                          "walkable": nav == "walk"})
        comps.append({"type": "AimTarget"})
    obj["components"] = comps
    return obj


def group(name, children, pos=(0, 0, 0), rot=None, active=None, components=None):
    obj = {"name": name}
    if any(abs(a) > 1e-6 for a in pos):
        obj["position"] = vec(pos)
    if rot and any(abs(a) > 1e-6 for a in rot):
        obj["rotation"] = vec(rot)
    if active is not None:
        obj["active"] = active
    if components:
        obj["components"] = components
    obj["children"] = children
    return obj


def yaw_towards(frm, to):
    """The yaw in degrees that turns +Z (the engine's forward) from `frm` towards `to`."""
    return math.degrees(math.atan2(to[0] - frm[0], to[2] - frm[2]))


def ramp(name, bottom, top, width, material, thickness=0.4):
    """A straight ramp whose walking surface runs from `bottom` to `top` (centre line points),
    slightly longer at both ends so it meets the ground and the landing without a lip."""
    dx, dy, dz = top[0] - bottom[0], top[1] - bottom[1], top[2] - bottom[2]
    run = math.hypot(dx, dz)
    length = math.hypot(run, dy) + 0.6
    pitch = math.atan2(dy, run)
    yaw = math.atan2(dx, dz)
    up = (-math.sin(pitch) * math.sin(yaw), math.cos(pitch), -math.sin(pitch) * math.cos(yaw))
    mid = [(bottom[i] + top[i]) / 2 - up[i] * thickness / 2 for i in range(3)]
    return solid(name, mid, (width, thickness, length), material,
                 rot=(-math.degrees(pitch), math.degrees(yaw), 0), nav="walk")


def _line(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(", ", ": "))


def _write(obj, indent, out):
    pad = "  " * indent
    children = obj.get("children")
    if not children:
        out.append(pad + _line(obj))
        return
    head = {k: v for k, v in obj.items() if k != "children"}
    text = _line(head)
    out.append(pad + text[:-1] + (", " if len(head) else "") + '"children": [')
    for i, child in enumerate(children):
        _write(child, indent + 1, out)
        if i + 1 < len(children):
            out[-1] += ","
    out.append(pad + "]}")


def scene_text(comment, objects):
    out = ["// " + line for line in comment.strip().splitlines()]
    out.append("// Written by scripts/make_world; change the generator, not this file.")
    out.append('{"objects": [')
    for i, obj in enumerate(objects):
        _write(obj, 1, out)
        if i + 1 < len(objects):
            out[-1] += ","
    out.append("]}")
    return "\n".join(out) + "\n"
