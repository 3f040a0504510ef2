"""The five first-person weapons: the grip at the origin, the barrel along +Z, the bore above
the grip; each file also has an empty node "muzzle" at the barrel's tip."""

import blend
from shapes import Shape, turn_x, turn_z

D, L, W, WD, G, C = "metal_dark", "metal_light", "wood", "wood_dark", "glass", "chrome"


def tube(s, z0, z1, y, r, mat, sides=8):
    s.limb((0, y, z0), (0, y, z1), r, r, mat, sides=sides)


def trigger(s, z=0.045):
    s.span((-0.004, 0.0, z - 0.01), (0.004, 0.03, z + 0.004), D)
    s.span((-0.006, -0.005, z - 0.025), (0.006, 0.0, z + 0.03), D)


def pistol():
    s = Shape()
    s.box((0, -0.02, -0.008), (0.028, 0.11, 0.045), D, rotation=turn_x(14))
    s.span((-0.013, 0.02, -0.045), (0.013, 0.045, 0.12), D)
    s.span((-0.015, 0.045, -0.06), (0.015, 0.078, 0.135), L)
    for z in (-0.05, -0.04, -0.03):
        s.span((-0.0155, 0.05, z), (0.0155, 0.074, z + 0.004), D)
    s.span((-0.003, 0.078, 0.12), (0.003, 0.086, 0.128), D)
    s.span((-0.008, 0.078, -0.058), (0.008, 0.087, -0.05), D)
    tube(s, 0.13, 0.14, 0.062, 0.007, D, sides=6)
    trigger(s, 0.03)
    return s, (0, 0.062, 0.14)


def rifle():
    s = Shape()
    s.box((0, -0.02, -0.01), (0.032, 0.11, 0.045), D, rotation=turn_x(16))
    s.span((-0.03, 0.035, -0.14), (0.03, 0.11, 0.2), D)  # receiver
    s.span((-0.025, 0.11, -0.06), (0.025, 0.125, 0.16), D)  # rail
    s.span((-0.008, 0.125, -0.04), (0.008, 0.155, -0.02), D)  # rear sight
    s.prism(0.0, 0.1, (0.04, 0.2), (0.05, 0.22), D, center=(0, -0.26))  # stock
    s.span((-0.02, 0.05, -0.16), (0.02, 0.09, -0.13), D)
    s.span((-0.036, 0.045, 0.2), (0.036, 0.105, 0.43), L)  # handguard
    tube(s, 0.43, 0.58, 0.075, 0.011, D)
    tube(s, 0.56, 0.61, 0.075, 0.017, D)  # muzzle brake
    s.span((-0.005, 0.105, 0.4), (0.005, 0.15, 0.415), D)  # front sight
    s.box((0, -0.02, 0.1), (0.028, 0.1, 0.055), D, rotation=turn_x(-12))  # magazine, curving forward
    s.box((0, -0.1, 0.125), (0.027, 0.08, 0.05), D, rotation=turn_x(-26))
    trigger(s)
    return s, (0, 0.075, 0.61)


def shotgun():
    s = Shape()
    s.box((0, -0.01, -0.01), (0.034, 0.08, 0.05), W, rotation=turn_x(30))  # wrist of the stock
    s.prism(-0.09, 0.08, (0.045, 0.12), (0.045, 0.1), W, center=(0, -0.3), shift=(0, 0.04))  # butt
    s.span((-0.02, 0.0, -0.24), (0.02, 0.07, -0.02), W)
    s.span((-0.03, 0.03, -0.02), (0.03, 0.1, 0.18), D)  # receiver
    tube(s, 0.18, 0.72, 0.082, 0.013, D)  # barrel
    tube(s, 0.18, 0.62, 0.052, 0.012, D)  # magazine tube
    s.span((-0.03, 0.03, 0.3), (0.03, 0.072, 0.48), W)  # pump
    for z in (0.32, 0.36, 0.4, 0.44):
        s.span((-0.031, 0.035, z), (0.031, 0.068, z + 0.012), WD)
    s.span((-0.004, 0.095, 0.7), (0.004, 0.103, 0.708), "gold")  # bead sight
    trigger(s, 0.04)
    return s, (0, 0.082, 0.72)


def smg():
    s = Shape()
    s.box((0, -0.02, -0.01), (0.03, 0.1, 0.042), D, rotation=turn_x(12))
    s.span((-0.028, 0.03, -0.1), (0.028, 0.1, 0.18), D)  # body
    s.span((-0.02, 0.1, -0.06), (0.02, 0.112, 0.12), L)  # top cover
    tube(s, 0.18, 0.45, 0.065, 0.022, D, sides=10)  # suppressor: the silent one
    for z in (0.22, 0.3, 0.38):
        tube(s, z, z + 0.012, 0.065, 0.0235, L, sides=10)
    s.span((-0.014, -0.12, 0.06), (0.014, 0.03, 0.1), D)  # straight magazine
    s.span((-0.006, 0.04, -0.3), (0.006, 0.05, -0.1), D)  # folded wire stock
    s.span((-0.006, -0.02, -0.3), (0.006, 0.05, -0.29), D)
    s.span((-0.006, -0.02, -0.3), (0.006, -0.01, -0.2), D)
    trigger(s, 0.035)
    return s, (0, 0.065, 0.45)


def sniper():
    s = Shape()
    s.box((0, -0.02, -0.02), (0.032, 0.1, 0.045), WD, rotation=turn_x(20))
    s.prism(-0.1, 0.09, (0.045, 0.16), (0.045, 0.12), WD, center=(0, -0.34), shift=(0, 0.05))  # butt
    s.span((-0.024, 0.0, -0.3), (0.024, 0.08, -0.04), WD)
    s.span((-0.035, 0.01, -0.04), (0.035, 0.075, 0.38), WD)  # fore-end
    s.span((-0.028, 0.045, -0.06), (0.028, 0.1, 0.2), D)  # receiver
    s.limb((0.03, 0.09, 0.0), (0.06, 0.095, 0.0), 0.007, 0.012, D, sides=6)  # bolt handle
    tube(s, 0.2, 0.95, 0.075, 0.013, D)  # long barrel
    tube(s, 0.9, 0.97, 0.075, 0.019, D)
    tube(s, -0.04, 0.22, 0.155, 0.02, D, sides=10)  # scope tube
    tube(s, -0.1, -0.04, 0.155, 0.026, D, sides=10)  # eyepiece
    tube(s, 0.2, 0.3, 0.155, 0.034, D, sides=10)  # objective
    tube(s, 0.3, 0.302, 0.155, 0.03, G, sides=10)
    tube(s, -0.102, -0.1, 0.155, 0.022, G, sides=10)
    s.span((-0.012, 0.1, 0.0), (0.012, 0.14, 0.02), D)  # mounts
    s.span((-0.012, 0.1, 0.13), (0.012, 0.14, 0.15), D)
    s.limb((0.0, 0.03, 0.5), (0.015, 0.01, 0.2), 0.006, 0.006, D, sides=6)  # bipod, folded
    s.limb((0.0, 0.03, 0.5), (-0.015, 0.01, 0.2), 0.006, 0.006, D, sides=6)
    s.span((-0.012, -0.05, 0.05), (0.012, 0.02, 0.11), D)  # box magazine
    trigger(s)
    return s, (0, 0.075, 0.97)


WEAPONS = {"fp_pistol": pistol, "fp_rifle": rifle, "fp_shotgun": shotgun, "fp_smg": smg, "fp_sniper": sniper}


def build(name):
    shape, muzzle = WEAPONS[name]()
    blend.mesh_object(name, shape)
    blend.empty("muzzle", muzzle)
    return shape
