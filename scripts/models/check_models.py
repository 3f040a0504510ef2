#!/usr/bin/env python3
"""Prints what each .glb holds: nodes, meshes, triangles, joints, clips and the bounds of its
meshes (metres, glTF axes: +Y up, +Z forward), then checks the set against what the game
expects of it (every file, the named nodes, the clips, a muzzle ahead of each weapon's grip,
dead bodies ending on the ground). Exits 1 on a malformed file or a broken expectation.

    python3 scripts/models/check_models.py [DIR]   (default: assets/models)

Plain Python: the JSON chunk, the accessors' min/max, and the few keys of the hips it checks."""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import glb  # noqa: E402


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def local_matrix(node):
    if "matrix" in node:
        m = node["matrix"]
        return [[m[c * 4 + r] for c in range(4)] for r in range(4)]
    tx, ty, tz = node.get("translation", (0, 0, 0))
    x, y, z, w = node.get("rotation", (0, 0, 0, 1))
    sx, sy, sz = node.get("scale", (1, 1, 1))
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    return [[r[0][0] * sx, r[0][1] * sy, r[0][2] * sz, tx],
            [r[1][0] * sx, r[1][1] * sy, r[1][2] * sz, ty],
            [r[2][0] * sx, r[2][1] * sy, r[2][2] * sz, tz],
            [0, 0, 0, 1]]


def world_matrices(doc):
    nodes = doc.get("nodes", [])
    out = {}
    identity = [[float(i == j) for j in range(4)] for i in range(4)]

    def walk(i, parent, depth):
        if depth > 64 or i in out:
            raise ValueError("node tree loops or is too deep")
        out[i] = mat_mul(parent, local_matrix(nodes[i]))
        for c in nodes[i].get("children", []):
            walk(c, out[i], depth + 1)

    for scene in doc.get("scenes", []):
        for i in scene.get("nodes", []):
            walk(i, identity, 0)
    return out


def check(path):
    doc, binary = glb.read(path)
    nodes, meshes, accessors = doc.get("nodes", []), doc.get("meshes", []), doc.get("accessors", [])
    views = doc.get("bufferViews", [])
    for a in accessors:
        v = views[a["bufferView"]]
        if v.get("byteOffset", 0) + v["byteLength"] > len(binary):
            raise ValueError("a buffer view runs past the binary chunk")
    worlds = world_matrices(doc)
    tris, mesh_tris = 0, []
    for m in meshes:
        mesh_tris.append(0)
        for p in m["primitives"]:
            if p.get("mode", 4) != 4:
                raise ValueError("primitive is not a triangle list")
            count = accessors[p["indices"]]["count"] if "indices" in p else accessors[p["attributes"]["POSITION"]]["count"]
            mesh_tris[-1] += count // 3
        tris += mesh_tris[-1]
    lo, hi = [math.inf] * 3, [-math.inf] * 3
    for i, n in enumerate(nodes):
        if "mesh" not in n:
            continue
        # a skinned mesh's vertices are already in its skeleton's space
        m = worlds.get(i) if "skin" not in n else [[float(r == c) for c in range(4)] for r in range(4)]
        for p in meshes[n["mesh"]]["primitives"]:
            acc = accessors[p["attributes"]["POSITION"]]
            a, b = acc["min"], acc["max"]
            for corner in ((x, y, z) for x in (a[0], b[0]) for y in (a[1], b[1]) for z in (a[2], b[2])):
                q = [sum(m[r][c] * (corner[c] if c < 3 else 1) for c in range(4)) for r in range(3)]
                lo = [min(u, v) for u, v in zip(lo, q)]
                hi = [max(u, v) for u, v in zip(hi, q)]
    joints = sum(len(s["joints"]) for s in doc.get("skins", []))
    clips = []
    for anim in doc.get("animations", []):
        end = max(accessors[s["input"]]["max"][0] for s in anim["samplers"])
        clips.append("%s %.2fs" % (anim.get("name", "?"), end))
    named = sorted(n["name"] for n in nodes if "mesh" in n and "name" in n)
    node_tris = {n["name"]: mesh_tris[n["mesh"]] for n in nodes if "mesh" in n and "name" in n}
    markers = sorted(n["name"] for n in nodes if "mesh" not in n and "name" in n and "skin" not in n
                     and not any(i in s["joints"] for s in doc.get("skins", []) for i in [nodes.index(n)]))
    materials = sorted({m.get("name", "?") for m in doc.get("materials", [])})
    return dict(nodes=len(nodes), meshes=len(meshes), tris=tris, node_tris=node_tris, joints=joints, clips=clips,
                size=[h - l for l, h in zip(lo, hi)], lo=lo, hi=hi, named=named, markers=markers,
                materials=materials, bytes=os.path.getsize(path))


CHARACTERS = ["guard", "boss", "gangster", "castle_soldier", "final_soldier", "civilian_a", "civilian_b",
              "civilian_c", "companion"]
CLIPS = {"idle", "walk", "run", "shoot", "hit", "death", "death_big"}
WEAPONS = ["fp_pistol", "fp_rifle", "fp_shotgun", "fp_smg", "fp_sniper"]
VEHICLES = ["traffic_car", "enemy_car"]
PIECES = {
    "buildings": ["wall_plain", "wall_window", "wall_door", "roof_edge", "window", "door", "stairs"],
    "castle": ["castle_wall", "castle_tower", "castle_gate", "battlement", "keep"],
    "props": ["crate", "barrier", "bench", "lamp_post", "tree", "bush", "barrel", "counter", "vault_door", "fence"],
}


def floats(doc, binary, index):
    """An accessor's float values, element by element."""
    acc = doc["accessors"][index]
    if acc["componentType"] != 5126:
        raise ValueError("accessor %d is not float" % index)
    width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}[acc["type"]]
    view = doc["bufferViews"][acc["bufferView"]]
    stride = view.get("byteStride", 4 * width)
    base = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
    return [struct.unpack_from("<%df" % width, binary, base + i * stride) for i in range(acc["count"])]


def expectations(folder, results):
    """What the game's scenes and renderer count on; a list of what is missing or wrong."""
    bad = []

    def need(cond, text):
        if not cond:
            bad.append(text)

    for name in CHARACTERS + WEAPONS + VEHICLES + list(PIECES):
        need(name in results, name + ".glb is missing")
    for name in CHARACTERS:
        r = results.get(name)
        if not r:
            continue
        need(r["joints"] >= 17, name + ": fewer than 17 joints")
        need(set(c.split()[0] for c in r["clips"]) == CLIPS, name + ": clips are not " + ", ".join(sorted(CLIPS)))
        need(300 <= r["tris"] <= 1500, name + ": %d triangles, not 300..1500" % r["tris"])
        need(abs(r["lo"][1]) < 0.02 and 1.5 < r["hi"][1] < 2.2, name + ": feet not on y = 0 or height off")
        doc, binary = glb.read(os.path.join(folder, name + ".glb"))
        hips = next((i for i, n in enumerate(doc["nodes"]) if n.get("name") == "hips"), None)
        need(hips is not None, name + ": no hips joint")
        for anim in doc.get("animations", []):
            if not anim.get("name", "").startswith("death"):
                continue
            for ch in anim["channels"]:
                if ch["target"].get("node") == hips and ch["target"]["path"] == "translation":
                    last = floats(doc, binary, anim["samplers"][ch["sampler"]]["output"])[-1]
                    need(last[1] < 0.3, name + ": " + anim["name"] + " ends with the hips %.2f m up" % last[1])
    for name in WEAPONS:
        r = results.get(name)
        if not r:
            continue
        doc, _ = glb.read(os.path.join(folder, name + ".glb"))
        muzzle = next((n for n in doc["nodes"] if n.get("name") == "muzzle"), None)
        need(muzzle is not None and "mesh" not in muzzle, name + ": no empty node muzzle")
        if muzzle is not None:
            z = muzzle.get("translation", (0, 0, 0))[2]
            need(abs(z - r["hi"][2]) < 0.02, name + ": muzzle is not at the barrel's tip")
        need(all(l < 0 < h for l, h in zip(r["lo"], r["hi"])), name + ": the grip (origin) is outside the weapon")
    for name in VEHICLES:
        r = results.get(name)
        if r:
            sx, sy, sz = r["size"]
            need(1.6 < sx < 2.1 and 1.3 < sy < 1.8 and 3.9 < sz < 4.6 and abs(r["lo"][1]) < 0.02,
                 name + ": not about 1.8 x 1.5 x 4.2 m on the ground")
    for name, nodes in PIECES.items():
        r = results.get(name)
        if r:
            for n in nodes:
                need(n in r["named"], name + ".glb: no mesh node " + n)
    return bad


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "models")
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".glb"))
    results = {}
    bad = 0
    total = 0
    print("%-20s %5s %5s %6s %6s %5s  %-22s %s" % ("file", "nodes", "meshes", "tris", "joints", "clips",
                                                   "size x*y*z m", "bytes"))
    details = []
    for f in files:
        try:
            r = check(f)
        except (ValueError, KeyError, IndexError, TypeError) as e:
            print("%-20s BAD: %s" % (os.path.basename(f), e))
            bad += 1
            continue
        total += r["bytes"]
        results[os.path.basename(f)[:-4]] = r
        size = "%.2f x %.2f x %.2f" % tuple(r["size"])
        print("%-20s %5d %6d %6d %6d %5d  %-22s %d" % (os.path.basename(f), r["nodes"], r["meshes"], r["tris"],
                                                      r["joints"], len(r["clips"]), size, r["bytes"]))
        extra = []
        if r["clips"]:
            extra.append("clips: " + ", ".join(r["clips"]))
        if len(r["named"]) > 1:
            extra.append("mesh nodes (triangles): " + ", ".join("%s %d" % (n, r["node_tris"][n]) for n in r["named"]))
        if r["markers"]:
            extra.append("other nodes: " + ", ".join(r["markers"]))
        extra.append("materials: " + ", ".join(r["materials"]))
        extra.append("bounds: (%.2f, %.2f, %.2f) .. (%.2f, %.2f, %.2f)" % (*r["lo"], *r["hi"]))
        details.append((os.path.basename(f), extra))
    print("%d files, %d bytes" % (len(files), total))
    for name, extra in details:
        print(name)
        for e in extra:
            print("    " + e)
    problems = expectations(folder, results)
    for p in problems:
        print("PROBLEM: " + p)
    if not problems:
        print("every expected file, node and clip is there")
    sys.exit(1 if bad or problems else 0)


if __name__ == "__main__":
    main()
