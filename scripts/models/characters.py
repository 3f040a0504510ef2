"""The nine people: one skeleton, bodies from simple solids bound rigidly to its bones, and the
seven clips as keyed bone rotations.

Poses are written as rotations in glTF axes, each relative to its parent bone (so a bent knee is
a turn about X whatever the hips do); `solve` runs them down the chain, and the Blender side
turns each into the bone-local rotation Blender keys."""

import math

import bpy
from mathutils import Matrix, Quaternion, Vector

import blend
from shapes import Shape, rotation_between, turn_x, turn_y, turn_z

FPS = 30
HEAD_SCALE = 1.1

# name, parent, head, tail: a 1.8 m figure facing +Z with its right hand on +X, the engine's
# Transform right (a plain glTF viewer shows it mirrored, holding the rifle in the left hand).
_BONES = [
    ("hips", None, (0, 0.95, 0), (0, 1.05, 0)),
    ("spine", "hips", (0, 1.05, 0), (0, 1.22, 0)),
    ("chest", "spine", (0, 1.22, 0), (0, 1.45, 0)),
    ("neck", "chest", (0, 1.45, 0), (0, 1.55, 0)),
    ("head", "neck", (0, 1.55, 0), (0, 1.78, 0)),
]
for _s, _x in (("L", -1), ("R", 1)):
    _BONES += [
        ("upper_arm_" + _s, "chest", (0.2 * _x, 1.42, 0), (0.23 * _x, 1.14, 0)),
        ("lower_arm_" + _s, "upper_arm_" + _s, (0.23 * _x, 1.14, 0), (0.245 * _x, 0.89, 0)),
        ("hand_" + _s, "lower_arm_" + _s, (0.245 * _x, 0.89, 0), (0.25 * _x, 0.80, 0)),
    ]
for _s, _x in (("L", -1), ("R", 1)):
    _BONES += [
        ("upper_leg_" + _s, "hips", (0.095 * _x, 0.92, 0), (0.1 * _x, 0.5, 0)),
        ("lower_leg_" + _s, "upper_leg_" + _s, (0.1 * _x, 0.5, 0), (0.1 * _x, 0.09, 0)),
        ("foot_" + _s, "lower_leg_" + _s, (0.1 * _x, 0.09, 0), (0.1 * _x, 0.03, 0.14)),
    ]
BONE_NAMES = [b[0] for b in _BONES]


class Skeleton:
    """The bone table scaled to one body: `w` widens (x and z), `h` heightens."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.parent = {n: p for n, p, _, _ in _BONES}
        self.head = {n: self.at(a) for n, _, a, _ in _BONES}
        self.tail = {n: self.at(b) for n, _, _, b in _BONES}
        self.hold = {}  # the arms' rotations holding the rifle, once worked out
        self.hold_hand = Quaternion()  # the right hand's turn in that pose

    def at(self, p):
        """A point of the 1.8 m figure on this body."""
        return Vector((p[0] * self.w, p[1] * self.h, p[2] * self.w))

    def solve(self, rotations, offset=Vector(), rifle=None):
        """Posed rotation (glTF axes, from rest) and posed head of every bone. `rifle` is a
        world turn the rifle in the right hand should have; it decides that hand's rotation."""
        turns, heads = {}, {}
        rotations = dict(rotations)
        for name in BONE_NAMES:
            parent = self.parent[name]
            if rifle is not None and name == "hand_R":
                rotations[name] = turns[parent].inverted() @ rifle @ self.hold_hand
            local = rotations.get(name, Quaternion())
            if parent is None:
                turns[name], heads[name] = local, self.head[name] + offset
            else:
                turns[name] = turns[parent] @ local
                heads[name] = heads[parent] + turns[parent] @ (self.head[name] - self.head[parent])
        return turns, heads, rotations

    def arm_reach(self, side, wrist, pole):
        """Two-bone reach: rotations putting the wrist of `side` at `wrist`, the elbow towards
        `pole`, with the body at rest."""
        up, low = "upper_arm_" + side, "lower_arm_" + side
        s, e0, w0 = self.head[up], self.head[low], self.head["hand_" + side]
        a, b = (e0 - s).length, (w0 - e0).length
        t = Vector(wrist)
        d = min((t - s).length, (a + b) * 0.995)
        u = (t - s).normalized()
        cos_a = (a * a + d * d - b * b) / (2 * a * d)
        sin_a = math.sqrt(max(0.0, 1 - cos_a * cos_a))
        p = Vector(pole)
        p = (p - u * p.dot(u)).normalized()
        elbow = s + a * (cos_a * u + sin_a * p)
        t = s + u * d
        d_up = rotation_between(e0 - s, elbow - s)
        d_low = rotation_between(w0 - e0, t - elbow)
        return {up: d_up, low: d_up.inverted() @ d_low}


# --- poses --------------------------------------------------------------------------------

def hold_pose(skel):
    """Arms bringing the rifle forward at chest height, the left hand under the handguard."""
    rot = {}
    rot.update(skel.arm_reach("R", skel.at((0.13, 1.16, 0.2)), (0.7, -1.0, -0.4)))
    rot.update(skel.arm_reach("L", skel.at((0.06, 1.19, 0.38)), (-0.8, -1.0, -0.1)))
    return rot


def aim_pose(skel):
    """Arms raising the rifle to the shoulder; the right hand's turn is left to the rifle's aim."""
    rot = {}
    rot.update(skel.arm_reach("R", skel.at((0.13, 1.34, 0.14)), (0.9, -0.6, -0.3)))
    rot.update(skel.arm_reach("L", skel.at((0.06, 1.37, 0.32)), (-0.8, -0.8, 0.0)))
    return rot


def relaxed_pose():
    return {
        "upper_arm_L": turn_z(-6), "upper_arm_R": turn_z(6),
        "lower_arm_L": turn_x(-12), "lower_arm_R": turn_x(-12),
    }


def spread_arms(deg):
    return {"upper_arm_L": turn_z(-deg), "upper_arm_R": turn_z(deg),
            "lower_arm_L": Quaternion(), "lower_arm_R": Quaternion(), "hand_L": Quaternion(),
            "hand_R": Quaternion()}


class Clips:
    """Builds keyed poses on top of one base (arms holding the rifle, or hanging free)."""

    def __init__(self, skel, armed):
        self.skel, self.armed = skel, armed
        self.base = dict(skel.hold) if armed else relaxed_pose()

    def pose(self, extra=None, offset=(0, 0, 0), arms="base", rifle=None):
        rot = dict(self.base) if arms == "base" else dict(arms)
        for bone, q in (extra or {}).items():
            rot[bone] = q @ rot.get(bone, Quaternion())
        return rot, Vector(offset), rifle if self.armed else None

    def legs(self, left, right):
        """(hip, knee, foot) pitches for each leg; positive turns a limb's lower end backwards."""
        out = {}
        for side, (hip, knee, foot) in (("L", left), ("R", right)):
            out["upper_leg_" + side] = turn_x(hip)
            out["lower_leg_" + side] = turn_x(knee)
            out["foot_" + side] = turn_x(foot)
        return out

    def swing(self, left, right, bend):
        if self.armed:
            return {}
        return {"upper_arm_L": turn_x(left), "upper_arm_R": turn_x(right),
                "lower_arm_L": turn_x(-bend), "lower_arm_R": turn_x(-bend)}

    def lying(self):
        """The hips' drop that lays the body on its back on the ground."""
        return self.skel.w * 0.11 - self.skel.head["hips"].y

    def all(self):
        h = self.skel.h
        P = self.pose
        clips = {}

        clips["idle"] = [
            (0.0, P()),
            (1.0, P({"chest": turn_x(-2.5), "spine": turn_x(1), "head": turn_y(8)}, (0, 0.005, 0))),
            (2.0, P()),
        ]

        def step(left_fwd, lean, stride, bob, arm, knee):
            """One contact pose: the leading leg forward, the trailing one pushing off."""
            lead = (-stride, knee * 0.3, stride - knee * 0.3)
            trail = (stride * 0.8, knee, -stride * 0.8 - knee * 0.8)
            l, r = (lead, trail) if left_fwd else (trail, lead)
            e = self.legs(l, r)
            e.update(self.swing(arm if left_fwd else -arm, -arm if left_fwd else arm, arm * 0.6))
            e["spine"] = turn_x(lean) @ turn_y(4 if left_fwd else -4)
            e["chest"] = turn_y(-6 if left_fwd else 6)
            return P(e, (0, -bob, 0))

        def passing(left_support, lean, lift, knee, rise):
            support = (0, 4, -4)
            swing_leg = (-lift, knee, lift - knee * 0.7)
            l, r = (support, swing_leg) if left_support else (swing_leg, support)
            e = self.legs(l, r)
            e.update(self.swing(0, 0, 10))
            e["spine"] = turn_x(lean)
            return P(e, (0, rise, 0))

        # A walk cycle's two steps cover about 0.95 m in its second, the NPCs' walking speed of
        # 1 m/s; the run's cover about 2.2 m in 0.67 s, with a flight between them.
        clips["walk"] = [
            (0.0, step(True, 3, 18, 0.02, 18, 18)),
            (0.25, passing(True, 3, 14, 42, 0.0)),
            (0.5, step(False, 3, 18, 0.02, 18, 18)),
            (0.75, passing(False, 3, 14, 42, 0.0)),
            (1.0, step(True, 3, 18, 0.02, 18, 18)),
        ]
        clips["run"] = [
            (0.0, step(True, 12, 45, 0.05, 45, 55)),
            (1 / 6, passing(True, 12, 30, 100, 0.03)),
            (1 / 3, step(False, 12, 45, 0.05, 45, 55)),
            (0.5, passing(False, 12, 30, 100, 0.03)),
            (2 / 3, step(True, 12, 45, 0.05, 45, 55)),
        ]

        if self.armed:
            # Raised to the shoulder and level; each shot kicks the muzzle up and the chest back.
            aim = aim_pose(self.skel)
            level = P({"head": turn_x(6)}, arms=aim, rifle=Quaternion())
            clips["shoot"] = [
                (0.0, level),
                (0.066, P({"chest": turn_x(-5), "spine": turn_x(-2), "head": turn_x(3)}, (0, 0, -0.02),
                          arms=aim, rifle=turn_x(-7))),
                (0.2, P({"chest": turn_x(-1), "head": turn_x(6)}, arms=aim, rifle=turn_x(-1))),
                (0.4, level),
            ]
        else:  # nobody unarmed shoots: a flinch with the arms up before the face
            cover = {"upper_arm_L": turn_x(-95) @ turn_z(10), "upper_arm_R": turn_x(-95) @ turn_z(-10),
                     "lower_arm_L": turn_x(-70), "lower_arm_R": turn_x(-70)}
            clips["shoot"] = [
                (0.0, P()),
                (0.12, P({"spine": turn_x(14), "head": turn_x(15), **self.legs((-10, 20, -10), (-10, 20, -10))},
                         (0, -0.05, 0), arms=cover)),
                (0.4, P()),
            ]

        clips["hit"] = [
            (0.0, P()),
            (0.08, P({"spine": turn_x(-10), "chest": turn_x(-10) @ turn_y(10), "head": turn_x(-14)},
                     (0, 0, -0.05))),
            (0.4, P()),
        ]

        lie = self.lying()
        flat = turn_y(25) @ turn_z(90)  # the rifle on its side beside the right hand
        down_legs = {"upper_leg_L": turn_z(-6), "upper_leg_R": turn_z(6)}
        clips["death"] = [
            (0.0, P()),
            (0.15, P({"spine": turn_x(-14), "chest": turn_x(-10), "head": turn_x(-15),
                      **self.legs((-8, 16, -8), (-8, 16, -8))}, (0, -0.02, -0.04))),
            (0.45, P({"hips": turn_x(-12), "spine": turn_x(-8), "head": turn_x(-10),
                      **self.legs((-45, 85, -40), (-35, 80, -45))}, (0, -0.28 * h, -0.1),
                     arms=spread_arms(20))),
            (0.8, P({"hips": turn_x(-70), "head": turn_x(10),
                     **self.legs((-30, 40, 0), (-20, 30, 0))}, (0, lie + 0.12, -0.4),
                    arms=spread_arms(50))),
            (1.05, P({"hips": turn_x(-90), "head": turn_y(20), **down_legs}, (0, lie, -0.5),
                     arms=spread_arms(70), rifle=flat)),
            (1.3, P({"hips": turn_x(-90), "head": turn_y(25), **down_legs}, (0, lie, -0.5),
                    arms=spread_arms(72), rifle=flat)),
        ]
        clips["death_big"] = [
            (0.0, P()),
            (0.1, P({"hips": turn_x(-25), "spine": turn_x(-20), "chest": turn_x(-15), "head": turn_x(-25),
                     **self.legs((-30, 30, 0), (-20, 25, 0))}, (0, 0.1, -0.4),
                    arms=spread_arms(40))),
            (0.35, P({"hips": turn_x(-80), "spine": turn_x(-10), "head": turn_x(-20),
                      **self.legs((-40, 30, 0), (-25, 45, 0))}, (0, -0.2 * h, -1.4),
                     arms=spread_arms(110))),
            (0.6, P({"hips": turn_x(-100), "head": turn_x(15),
                     **self.legs((-45, 20, 0), (-30, 30, 0))}, (0, lie + 0.03, -2.1),
                    arms=spread_arms(95))),
            (0.9, P({"hips": turn_y(8) @ turn_x(-92), "head": turn_y(-20),
                     **self.legs((-8, 5, 0), (-4, 8, 0))}, (0, lie, -2.35),
                    arms=spread_arms(85), rifle=flat)),
            (1.4, P({"hips": turn_y(10) @ turn_x(-90), "head": turn_y(-25), **down_legs}, (0, lie, -2.4),
                    arms=spread_arms(85), rifle=flat)),
        ]
        return clips


# --- bodies -------------------------------------------------------------------------------

def rifle_shape(scale=1.0):
    """A carbine in its own axes: the grip at the origin, the barrel along +Z."""
    s = Shape()
    k = scale
    s.box((0, -0.01 * k, -0.01 * k), (0.032 * k, 0.1 * k, 0.045 * k), "metal_dark", rotation=turn_x(-15))
    s.span((-0.03 * k, 0.04 * k, -0.12 * k), (0.03 * k, 0.11 * k, 0.2 * k), "metal_dark")
    s.span((-0.024 * k, 0.0, -0.3 * k), (0.024 * k, 0.1 * k, -0.12 * k), "wood_dark")  # short of the back
    s.span((-0.033 * k, 0.05 * k, 0.2 * k), (0.033 * k, 0.1 * k, 0.44 * k), "metal_dark")
    s.limb((0, 0.078 * k, 0.44 * k), (0, 0.078 * k, 0.66 * k), 0.013 * k, 0.013 * k, "metal_dark", sides=6)
    s.box((0, -0.03 * k, 0.1 * k), (0.028 * k, 0.13 * k, 0.05 * k), "metal_dark", rotation=turn_x(15))
    s.box((0, 0.13 * k, 0.0), (0.02 * k, 0.04 * k, 0.08 * k), "metal_dark")
    return s


def build_body(outfit, skel):
    """The character's shape, every corner bound to one bone."""
    w, h = skel.w, skel.h
    J, T = skel.head, skel.tail
    g = skel.at
    s = Shape()
    top = outfit["top"]
    sleeves = outfit.get("sleeves", top)
    legs_mat = outfit["legs"]
    shins = outfit.get("shins", legs_mat)
    shoes = outfit["shoes"]
    hands = outfit.get("hands", "skin")

    for side in ("L", "R"):
        ankle = J["foot_" + side]
        s.span((ankle.x - 0.065 * w, 0.0, ankle.z - 0.08 * w), (ankle.x + 0.065 * w, ankle.y + 0.035, ankle.z + 0.19 * w),
               shoes, "foot_" + side)
        knee = J["lower_leg_" + side]
        s.limb(knee + Vector((0, 0.03, 0)), ankle, 0.074 * w, 0.058 * w, shins, "lower_leg_" + side)
        if outfit.get("tall_boots"):
            s.limb(ankle, ankle + Vector((0, 0.24 * h, 0)), 0.07 * w, 0.076 * w, shoes, "lower_leg_" + side)
        hip = J["upper_leg_" + side]
        s.limb(hip + Vector((0, 0.02, 0)), knee, 0.1 * w, 0.076 * w, legs_mat, "upper_leg_" + side)

        shoulder, elbow, wrist = J["upper_arm_" + side], J["lower_arm_" + side], J["hand_" + side]
        s.limb(shoulder + Vector((0, 0.03, 0)), elbow, 0.066 * w, 0.054 * w, outfit.get("upper_sleeves", sleeves),
               "upper_arm_" + side)
        s.limb(elbow, wrist, 0.054 * w, 0.045 * w, sleeves, "lower_arm_" + side)
        tip = T["hand_" + side]
        s.box((wrist + tip) / 2 + Vector((0, 0.005, 0)), (0.064 * w, 0.115, 0.085 * w), hands, "hand_" + side)

    s.prism(0.85 * h, 1.03 * h, (0.33 * w, 0.2 * w), (0.34 * w, 0.2 * w), legs_mat, "hips")
    if outfit.get("belt"):
        s.prism(0.97 * h, 1.02 * h, (0.35 * w, 0.215 * w), (0.35 * w, 0.215 * w), outfit["belt"], "hips")
    belly = outfit.get("belly", 0.0)
    s.prism(1.02 * h, 1.24 * h, ((0.32 + belly) * w, (0.19 + belly * 1.4) * w), ((0.36 + belly * 0.5) * w, (0.21 + belly) * w),
            outfit.get("waist", top), "spine")
    s.prism(1.23 * h, 1.47 * h, (0.38 * w, 0.22 * w), (0.45 * w, 0.22 * w), top, "chest")
    s.limb(Vector((0, 1.44 * h, 0)), Vector((0, 1.57 * h, 0)), 0.05, 0.048, "skin", "neck", sides=6)

    head_at = Vector((0, 1.665 * h, 0.005))
    hd = Shape()  # drawn around its own centre, then enlarged a little to read from afar
    hd.ball((0, 0, 0), (0.095, 0.115, 0.105), "skin", "head")
    hd.box(Vector((0, -0.01, 0.1)), (0.028, 0.04, 0.03), "skin", "head")

    hat = outfit.get("hat")
    hair = outfit.get("hair")
    if hair:
        hd.ball(Vector((0, 0.035, -0.012)), (0.101, 0.092, 0.11), hair, "head", rings=4)
        if outfit.get("long_hair"):
            hd.span(Vector((-0.09, -0.14, -0.11)), Vector((0.09, 0.04, -0.04)), hair, "head")
    if hat == "cap":
        hd.limb(Vector((0, 0.055, -0.005)), Vector((0, 0.13, -0.005)), 0.108, 0.122,
               outfit["hat_mat"], "head", sides=10)
        hd.box(Vector((0, 0.06, 0.125)), (0.17, 0.014, 0.08), "leather_black", "head",
              rotation=turn_x(-10))
        hd.box(Vector((0, 0.1, 0.118)), (0.035, 0.03, 0.012), "gold", "head")
    elif hat == "beret":
        hd.ball(Vector((0.02, 0.095, -0.01)), (0.125, 0.035, 0.12), outfit["hat_mat"], "head",
               rotation=turn_z(-12), rings=3)
    elif hat == "helmet":
        hd.ball(Vector((0, 0.045, 0)), (0.118, 0.1, 0.125), outfit["hat_mat"], "head", rings=4)
        hd.limb(Vector((0, 0.02, 0)), Vector((0, 0.035, 0)), 0.15, 0.14, outfit["hat_mat"], "head",
               sides=10)
        hd.box(Vector((0, -0.02, 0.113)), (0.02, 0.09, 0.015), outfit["hat_mat"], "head")
    elif hat == "heavy":
        hd.ball(Vector((0, 0.015, -0.005)), (0.13, 0.14, 0.135), outfit["hat_mat"], "head", segments=8, rings=4)
        hd.box(Vector((0, 0.005, 0.115)), (0.17, 0.05, 0.04), "window_dark", "head")
        hd.box(Vector((0, -0.075, 0.1)), (0.12, 0.05, 0.05), outfit["hat_mat"], "head")
    elif hat == "beanie":
        hd.ball(Vector((0, 0.05, -0.005)), (0.104, 0.08, 0.112), outfit["hat_mat"], "head", rings=4)

    if outfit.get("glasses"):
        hd.box(Vector((0, 0.012, 0.1)), (0.15, 0.028, 0.02), "window_dark", "head")
    s.extend(hd, Matrix.Translation(head_at) @ Matrix.Scale(HEAD_SCALE, 4))

    coat = outfit.get("coat")
    if coat:
        s.prism(0.42 * h, 1.0 * h, (0.48 * w, 0.31 * w), (0.37 * w, 0.23 * w), coat, "hips")
        s.span(g((-0.06, 1.3, 0.11)), g((0.06, 1.47, 0.116)), outfit.get("coat_front", "cloth_black"), "chest")
    if outfit.get("skirt"):
        s.prism(0.55 * h, 0.99 * h, (0.46 * w, 0.36 * w), (0.35 * w, 0.22 * w), outfit["skirt"], "hips")
    if outfit.get("scarf"):
        s.prism(1.42 * h, 1.5 * h, (0.2, 0.17), (0.17, 0.15), outfit["scarf"], "chest")
        s.span(g((-0.03, 1.22, 0.11)), g((0.04, 1.44, 0.125)), outfit["scarf"], "chest")
    if outfit.get("armband"):
        sh, el = J["upper_arm_L"], J["lower_arm_L"]
        s.limb(sh + (el - sh) * 0.3, sh + (el - sh) * 0.55, 0.06 * w, 0.056 * w, outfit["armband"], "upper_arm_L")
    if outfit.get("shirt_front"):
        s.prism(1.3 * h, 1.47 * h, (0.04 * w, 0.226 * w), (0.13 * w, 0.226 * w), outfit["shirt_front"], "chest")
    if outfit.get("tabard"):
        t = outfit["tabard"]
        for z in (1, -1):
            s.span(g((-0.15, 1.12, 0.112 * z - 0.004)), g((0.15, 1.45, 0.112 * z + 0.004)), t, "chest")
            s.span(g((-0.14, 0.6, 0.106 * z - 0.004)), g((0.14, 1.12, 0.106 * z + 0.004)), t, "hips")
        s.span(g((-0.05, 1.25, 0.116)), g((0.05, 1.37, 0.122)), "gold", "chest")
    if outfit.get("armour"):
        a = outfit["armour"]
        s.prism(1.18 * h, 1.5 * h, (0.44 * w, 0.28 * w), (0.5 * w, 0.28 * w), a, "chest")
        s.prism(1.0 * h, 1.19 * h, (0.36 * w, 0.25 * w), (0.4 * w, 0.26 * w), "metal_dark", "spine")
        s.span(g((-0.13, 1.2, -0.17)), g((0.13, 1.46, -0.13)), "metal_dark", "chest")
        for side, x in (("L", -1), ("R", 1)):
            sh = J["upper_arm_" + side]
            s.box(sh + Vector((0.03 * x * w, -0.02, 0)), (0.16 * w, 0.11, 0.17 * w), a, "upper_arm_" + side,
                  rotation=turn_z(-20 * x))
            hip, knee, ankle = J["upper_leg_" + side], J["lower_leg_" + side], J["foot_" + side]
            s.limb(hip + (knee - hip) * 0.25, hip + (knee - hip) * 0.85, 0.1 * w, 0.085 * w, a, "upper_leg_" + side)
            s.span(knee + Vector((-0.05 * w, -0.3 * h, 0.03 * w)), knee + Vector((0.05 * w, 0.02, 0.075 * w)), a,
                   "lower_leg_" + side)
    if outfit.get("collar"):
        s.prism(1.43 * h, 1.52 * h, (0.2, 0.18), (0.19, 0.17), outfit["collar"], "chest")
    if outfit.get("backpack"):
        s.span(g((-0.13, 1.12, -0.2)), g((0.13, 1.42, -0.11)), outfit["backpack"], "chest")
    if outfit.get("hood"):
        s.span(g((-0.12, 1.38, -0.16)), g((0.12, 1.5, -0.08)), outfit["hood"], "chest")
    if outfit.get("badge"):
        s.span(g((-0.13, 1.36, 0.11)), g((-0.08, 1.4, 0.116)), outfit["badge"], "chest")
    return s


CHARACTERS = {
    "guard": dict(w=1.0, h=1.0, top="cloth_blue", legs="cloth_navy", shoes="leather_black", belt="leather_black",
                  hat="cap", hat_mat="cloth_navy", hair="hair_dark", badge="gold", armed=True, tall_boots=True),
    "boss": dict(w=1.2, h=1.03, top="coat_brown", legs="cloth_black", shoes="leather_black", coat="coat_brown",
                 scarf="cloth_red", armband="cloth_red", hat="beret", hat_mat="cloth_red", hair="hair_grey",
                 hands="leather_black", armed=True, belly=0.04),
    "gangster": dict(w=1.05, h=1.0, top="leather_black", legs="cloth_grey", shoes="leather_black",
                     shirt_front="cloth_white", hair="hair_dark", glasses=True, belt="leather_brown", armed=True),
    "castle_soldier": dict(w=1.02, h=1.0, top="cloth_grey", legs="cloth_grey", shoes="leather_brown",
                           tabard="cloth_red", hat="helmet", hat_mat="metal_light", hands="leather_brown",
                           belt="leather_brown", tall_boots=True, armed=True),
    "final_soldier": dict(w=1.3, h=1.1, top="cloth_black", legs="cloth_black", shoes="leather_black",
                          armour="armour_bronze", hat="heavy", hat_mat="armour_bronze", hands="leather_black",
                          tall_boots=True, armed=True, rifle_scale=1.15),
    "civilian_a": dict(w=0.95, h=1.0, top="cloth_sky", legs="cloth_khaki", shoes="leather_brown",
                       hair="hair_dark", belt="leather_brown", collar="cloth_sky", armed=False),
    "civilian_b": dict(w=0.9, h=0.94, top="cloth_coral", sleeves="skin", upper_sleeves="cloth_coral",
                       legs="cloth_coral", shins="skin", shoes="cloth_black", skirt="cloth_coral",
                       hair="hair_blond", long_hair=True, armed=False),
    "civilian_c": dict(w=1.22, h=0.97, top="cloth_yellow", legs="denim", shoes="cloth_white", hair="hair_grey",
                       hood="cloth_yellow", belly=0.07, armed=False),
    "companion": dict(w=1.0, h=1.0, top="cloth_olive", legs="cloth_brown", shoes="leather_brown",
                      hat="beanie", hat_mat="cloth_black", collar="cloth_olive", backpack="canvas",
                      belt="leather_black", tall_boots=True, armed=True),
}


# --- Blender ------------------------------------------------------------------------------

def build(name):
    outfit = CHARACTERS[name]
    skel = Skeleton(outfit["w"], outfit["h"])
    skel.hold = hold_pose(skel)
    turns, heads, _ = skel.solve(skel.hold)
    skel.hold_hand = turns["hand_R"]
    shape = build_body(outfit, skel)
    if outfit["armed"]:
        # The rifle is drawn where it sits in the holding pose, then carried back to rest.
        hand = "hand_R"
        palm = heads[hand] + turns[hand] @ ((skel.tail[hand] - skel.head[hand]) * 0.55)
        rifle = rifle_shape(outfit.get("rifle_scale", 1.0))
        back = turns[hand].inverted()
        m = Matrix.Translation(skel.head[hand]) @ back.to_matrix().to_4x4() @ Matrix.Translation(-heads[hand]) \
            @ Matrix.Translation(palm)
        shape.extend(rifle, m, hand)

    rig = make_rig(skel)
    obj = blend.mesh_object(name, shape, parent=rig)
    for bone in BONE_NAMES:
        obj.vertex_groups.new(name=bone)
    for i, bone in enumerate(shape.groups):
        obj.vertex_groups[bone].add([i], 1.0, "REPLACE")
    mod = obj.modifiers.new("rig", "ARMATURE")
    mod.object = rig
    add_clips(rig, obj, skel, Clips(skel, outfit["armed"]).all())
    return shape


def make_rig(skel):
    data = bpy.data.armatures.new("rig")
    rig = bpy.data.objects.new("rig", data)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    conv = blend.TO_BLENDER.to_3x3()
    for name in BONE_NAMES:
        eb = data.edit_bones.new(name)
        eb.head = conv @ skel.head[name]
        eb.tail = conv @ skel.tail[name]
        eb.roll = 0.0
        eb.use_connect = False
        parent = skel.parent[name]
        if parent:
            eb.parent = data.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in rig.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return rig


# How each clip meets the ground once keyed: "plant" keeps the lowest point on y = 0 in every
# frame (no sinking, no hovering); "touch" moves the whole clip so its lowest frame touches it
# (a run keeps its flight); "lift" only raises a body that would dip under it (a fall).
GROUND = {"idle": "plant", "walk": "plant", "shoot": "plant", "hit": "plant", "run": "touch", "death": "lift",
          "death_big": "lift"}


def add_clips(rig, body, skel, clips):
    conv = blend.TO_BLENDER.to_3x3()
    conv_q = conv.to_quaternion()
    rest = {b.name: b.matrix_local.to_3x3() for b in rig.data.bones}
    rig.animation_data_create()
    previous = {}
    for clip, keys in clips.items():
        action = bpy.data.actions.new(clip)
        action.use_fake_user = True
        rig.animation_data.action = action
        previous.clear()
        for time, (rotations, offset, rifle) in keys:
            frame = round(time * FPS)
            _, _, rotations = skel.solve(rotations, offset, rifle)
            for pb in rig.pose.bones:
                q_arm = conv_q @ rotations.get(pb.name, Quaternion()) @ conv_q.inverted()
                r = rest[pb.name].to_quaternion()
                q = r.inverted() @ q_arm @ r
                if pb.name in previous and previous[pb.name].dot(q) < 0:
                    q.negate()
                previous[pb.name] = q
                pb.rotation_quaternion = q
                pb.keyframe_insert("rotation_quaternion", frame=frame, group=pb.name)
                if pb.name == "hips":
                    pb.location = rest["hips"].inverted() @ (conv @ offset)
                    pb.keyframe_insert("location", frame=frame, group=pb.name)
        settle(rig, body, action, GROUND[clip], rest["hips"].inverted() @ Vector((0, 0, 1)))
        track = rig.animation_data.nla_tracks.new()
        track.name = clip
        track.strips.new(clip, 0, action)
        rig.animation_data.action = None
    for pb in rig.pose.bones:
        pb.rotation_quaternion = Quaternion()
        pb.location = (0, 0, 0)


def settle(rig, body, action, mode, up):
    """Keys the hips' height in every frame of `action` so the body meets the ground as `mode`
    says. `up` is world up in the hips bone's own axes; moving the root moves every corner
    alike, so one pass over the frames is enough."""
    scene = bpy.context.scene
    first, last = (int(round(f)) for f in action.frame_range)
    hips = rig.pose.bones["hips"]
    fixes, lows = [], []
    for frame in range(first, last + 1):
        scene.frame_set(frame)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        evaluated = body.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        lowest = min((evaluated.matrix_world @ v.co).z for v in mesh.vertices)
        evaluated.to_mesh_clear()
        lows.append(lowest)
        fixes.append((frame, hips.location.copy()))
    for (frame, location), lowest in zip(fixes, lows):
        shift = {"plant": -lowest, "touch": -min(lows), "lift": max(0.0, -lowest)}[mode]
        hips.location = location + up * shift
        hips.keyframe_insert("location", frame=frame, group="hips")
