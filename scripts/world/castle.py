"""The castle north of the city: curtain walls with a walkway behind a battlement, corner
towers and gate towers whose platforms join the walkways, stairs up from the courtyard, the
royal gate in the south wall and the royal keep at the north end of the courtyard."""

import math

from . import layout as L
from . import props
from .objects import solid, deco, group, ramp

X0, X1, Z0, Z1 = L.CASTLE_X0, L.CASTLE_X1, L.CASTLE_Z0, L.CASTLE_Z1
H, T = L.WALL_HEIGHT, L.WALL_THICK
PAVE = 0.06


def wall_run(name, a, b, fixed, along_x, outward):
    """One stretch of curtain wall from a to b along x (or z) at `fixed`, with its battlement on
    the side `outward` (+1 or -1) points to."""
    length = b - a
    mid = (a + b) / 2
    parts = []
    if along_x:
        parts.append(solid("wall", (mid, H / 2, fixed), (length, H, T), "stone", nav="walk"))
        pz = fixed + outward * (T / 2 - 0.3)
        parts.append(solid("parapet", (mid, H + 0.55, pz), (length, 1.1, 0.6), "stone_dark"))
        n = int(length // 3)
        for k in range(n):
            parts.append(deco(f"merlon{k}", (a + 1.5 + 3 * k, H + 1.4, pz), (1.2, 0.6, 0.6), "stone_dark"))
    else:
        parts.append(solid("wall", (fixed, H / 2, mid), (T, H, length), "stone", nav="walk"))
        px = fixed + outward * (T / 2 - 0.3)
        parts.append(solid("parapet", (px, H + 0.55, mid), (0.6, 1.1, length), "stone_dark"))
        n = int(length // 3)
        for k in range(n):
            parts.append(deco(f"merlon{k}", (px, H + 1.4, a + 1.5 + 3 * k), (0.6, 0.6, 1.2), "stone_dark"))
    return group(name, parts)


def tower(name, x, z, size=L.TOWER_SIZE, turret=True):
    s = size
    parts = [solid("base", (x, H / 2, z), (s, H, s), "stone", nav="walk"),
             deco("plinth", (x, 0.6, z), (s + 0.6, 1.2, s + 0.6), "stone_dark")]
    # Battlements on the tower's outer sides only, so the walkways run onto its platform.
    sx = 1 if x > 0 else -1
    sz = 1 if z > (Z0 + Z1) / 2 else -1
    parts.append(solid("parapetX", (x + sx * (s / 2 - 0.3), H + 0.55, z), (0.6, 1.1, s), "stone_dark"))
    if z != Z0:
        parts.append(solid("parapetZ", (x, H + 0.55, z + sz * (s / 2 - 0.3)), (s, 1.1, 0.6), "stone_dark"))
    else:
        parts.append(solid("parapetZ", (x, H + 0.55, z - (s / 2 - 0.3)), (s, 1.1, 0.6), "stone_dark"))
    if turret:
        parts.append(solid("turret", (x - sx * 2.5, H + 2.5, z - sz * 2.5), (3.4, 5, 3.4), "stone_dark", mesh="cylinder"))
        parts.append(deco("turretRoof", (x - sx * 2.5, H + 5.6, z - sz * 2.5), (4.2, 1.2, 4.2), "roof_tile", mesh="cylinder"))
        parts.append(deco("banner", (x - sx * 2.5, H + 7.2, z - sz * 2.5), (0.1, 1.6, 1.2), "cloth_red"))
    return group(name, parts)


def gate():
    g = L.GATE_HALF
    parts = [
        # The lintel over the opening carries the walkway across the gate.
        solid("lintel", (0, (L.GATE_CLEAR + H) / 2, Z0), (2 * g + 0.2, H - L.GATE_CLEAR, T), "stone", nav="walk"),
        solid("parapet", (0, H + 0.55, Z0 - (T / 2 - 0.3)), (2 * g + 0.2, 1.1, 0.6), "stone_dark"),
        deco("arch", (0, L.GATE_CLEAR - 0.3, Z0), (2 * g, 0.6, T + 0.2), "stone_dark"),
        # The gate's two leaves, swung open against the inside of the towers.
        solid("leafWest", (-g - 0.2, L.GATE_CLEAR / 2, Z0 + T / 2 + 1.8), (0.3, L.GATE_CLEAR - 0.2, 3.6), "wood_dark"),
        solid("leafEast", (g + 0.2, L.GATE_CLEAR / 2, Z0 + T / 2 + 1.8), (0.3, L.GATE_CLEAR - 0.2, 3.6), "wood_dark"),
        deco("crest", (0, H - 1.5, Z0 - T / 2 - 0.1), (3, 2, 0.1), "gold"),
    ]
    for side in (-1, 1):
        x = side * (g + 4)
        parts.append(solid(f"tower{'West' if side < 0 else 'East'}", (x, (H + 4) / 2, Z0), (8, H + 4, 8), "stone"))
        parts.append(deco(f"roof{'West' if side < 0 else 'East'}", (x, H + 4.6, Z0), (8.6, 1.2, 8.6), "roof_tile"))
        parts.append(deco(f"banner{'West' if side < 0 else 'East'}", (x, H - 2, Z0 - 4.1), (2, 5, 0.1), "cloth_red"))
        parts.append(deco(f"torch{'West' if side < 0 else 'East'}", (side * (g + 0.4), 3.5, Z0 - T / 2 - 0.3),
                          (0.3, 0.4, 0.3), "lamp_glow", mesh="sphere"))
    return group("royalGate", parts)


def keep():
    kx, kz = L.KEEP_CENTER
    w, h, d = L.KEEP_SIZE
    parts = [
        solid("hall", (kx, h / 2, kz), (w, h, d), "stone_dark"),
        solid("roof", (kx, h + 0.3, kz), (w + 0.6, 0.6, d + 0.6), "roof_tar"),
        deco("windows", (kx, h * 0.6, kz), (w + 0.06, 1.6, d + 0.06), "window_dark"),
        solid("door", (kx, 2.5, kz - d / 2 - 0.1), (4, 5, 0.3), "wood_dark", nav=None),
        solid("steps", (kx, 0.3, kz - d / 2 - 1.5), (10, 0.6, 3), "stone", nav="walk"),
        deco("bannerWest", (kx - 6, h - 5, kz - d / 2 - 0.1), (2, 6, 0.1), "cloth_blue"),
        deco("bannerEast", (kx + 6, h - 5, kz - d / 2 - 0.1), (2, 6, 0.1), "cloth_blue"),
        deco("crown", (kx, h - 1.2, kz - d / 2 - 0.1), (3, 1.4, 0.1), "gold"),
    ]
    for k, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        parts.append(solid(f"corner{k}", (kx + sx * w / 2, (h + 4) / 2, kz + sz * d / 2), (3.5, h + 4, 3.5), "stone", mesh="cylinder"))
        parts.append(deco(f"cornerRoof{k}", (kx + sx * w / 2, h + 4.8, kz + sz * d / 2), (4.4, 1.6, 4.4), "roof_tile", mesh="cylinder"))
    return group("royalKeep", parts)


def stairs():
    """Ramps up the inner faces of the walls, two beside the gate and one on each side wall,
    each ending on a landing against the wall at walkway height, so the two meet on the mesh."""
    inner = T / 2 + 1.3
    run = (H - PAVE) / math.tan(math.radians(L.STAIR_SLOPE_DEG))
    face = T / 2  # the wall's inner face from its centre line
    land = 3.0
    width = 2.4
    return group("stairs", [
        ramp("gateWest", (-15, PAVE, Z0 + inner), (-15 - run, H, Z0 + inner), width, "stone"),
        solid("gateWestLanding", (-15 - run - land / 2, H - 0.2, Z0 + face + (inner + width / 2) / 2 - 0.1),
              (land, 0.4, inner + width / 2 + 0.2), "stone", nav="walk"),
        ramp("gateEast", (15, PAVE, Z0 + inner), (15 + run, H, Z0 + inner), width, "stone"),
        solid("gateEastLanding", (15 + run + land / 2, H - 0.2, Z0 + face + (inner + width / 2) / 2 - 0.1),
              (land, 0.4, inner + width / 2 + 0.2), "stone", nav="walk"),
        ramp("west", (X0 + inner, PAVE, 215), (X0 + inner, H, 215 + run), width, "stone"),
        solid("westLanding", (X0 + face + (inner + width / 2) / 2 - 0.1, H - 0.2, 215 + run + land / 2),
              (inner + width / 2 + 0.2, 0.4, land), "stone", nav="walk"),
        ramp("east", (X1 - inner, PAVE, 215), (X1 - inner, H, 215 + run), width, "stone"),
        solid("eastLanding", (X1 - face - (inner + width / 2) / 2 + 0.1, H - 0.2, 215 + run + land / 2),
              (inner + width / 2 + 0.2, 0.4, land), "stone", nav="walk"),
    ])


def courtyard():
    inner_w, inner_d = X1 - X0 - T, Z1 - Z0 - T
    cz = (Z0 + Z1) / 2
    parts = [solid("paving", (0, PAVE / 2, cz), (inner_w, PAVE, inner_d), "sand", nav="walk"),
             deco("path", (0, PAVE + 0.005, (Z0 + L.KEEP_CENTER[1]) / 2), (6, 0.01, L.KEEP_CENTER[1] - Z0 - 12), "stone")]
    parts.append(solid("well", (-20, 0.6, 230), (3, 1.2, 3), "stone", mesh="cylinder"))
    parts.append(deco("wellRoof", (-20, 3.2, 230), (3.6, 0.3, 3.6), "roof_tile"))
    for k, (x, z) in enumerate(((-30, 195), (26, 200), (-12, 245), (18, 240), (34, 226), (-36, 250))):
        parts.append(props.crate(f"crate{k}", (x, PAVE, z), 20 * k))
    for k, (x, z) in enumerate(((-28, 197), (24, 203), (36, 228))):
        parts.append(props.barrel(f"barrel{k}", (x, PAVE, z)))
    for k, (x, z, yaw) in enumerate(((-8, 205, 0), (8, 205, 0), (0, 228, 90))):
        parts.append(props.barrier(f"barrier{k}", (x, PAVE, z), yaw))
    return group("courtyard", parts)


def castle():
    g = L.GATE_HALF + 8  # where the gate towers end
    ts = L.TOWER_SIZE / 2
    walls = [
        wall_run("southWest", X0 + ts, -g, Z0, True, -1),
        wall_run("southEast", g, X1 - ts, Z0, True, -1),
        wall_run("north", X0 + ts, X1 - ts, Z1, True, 1),
        wall_run("west", Z0 + ts, Z1 - ts, X0, False, -1),
        wall_run("east", Z0 + ts, Z1 - ts, X1, False, 1),
    ]
    towers = [tower("towerSouthWest", X0, Z0), tower("towerSouthEast", X1, Z0),
              tower("towerNorthWest", X0, Z1), tower("towerNorthEast", X1, Z1)]
    return [group("walls", walls), group("towers", towers), gate(), stairs(), courtyard(), keep()]
