"""The city: ground, streets with lanes, kerbs and crossings, sixteen blocks of buildings,
houses and parks, the bank with its hall, counters and vault, and the two market halls that
level setup switches off for the levels that need the square clear."""

import math

from . import layout as L
from .objects import solid, deco, group, ramp, piece, num
from . import props

FACADES = ["plaster_white", "plaster_cream", "plaster_ochre", "brick_red", "brick_brown", "concrete"]
HEIGHTS = [7, 10, 14, 18, 9, 12, 22, 8, 16, 11]
ROOF_Y = 0.2  # roof slab thickness


def variety(*keys):
    """A small deterministic spread, so neighbouring lots differ without a random generator."""
    h = 17
    for k in keys:
        h = (h * 31 + int(k) * 7 + 3) % 10007
    return h


def ground():
    # One walkable plate under city and castle; everything else stands on it.
    return solid("ground", (0, -0.5, 60), (380, 1, 520), "grass", nav="walk")


def streets():
    roads, marks = [], []
    edge = L.CITY_EDGE
    cuts = [-edge] + [s for s in L.STREETS] + [edge]
    for line in L.STREETS:
        # East-west street at z = line, cut at the crossings; north-south at x = line.
        for a, b in zip(cuts[:-1], cuts[1:]):
            a0 = a + (L.ROAD_HALF if a in L.STREETS else 0)
            b0 = b - (L.ROAD_HALF if b in L.STREETS else 0)
            if b0 - a0 < 0.5:
                continue
            mid, length = (a0 + b0) / 2, b0 - a0
            roads.append(deco(f"ew_{line}_{num(mid)}", (mid, 0.01, line), (length, 0.02, 2 * L.ROAD_HALF), "asphalt"))
            roads.append(deco(f"ns_{line}_{num(mid)}", (line, 0.01, mid), (2 * L.ROAD_HALF, 0.02, length), "asphalt"))
            marks.append(deco(f"ewLine_{line}_{num(mid)}", (mid, 0.025, line), (length - 2, 0.01, 0.2), "road_line"))
            marks.append(deco(f"nsLine_{line}_{num(mid)}", (line, 0.025, mid), (0.2, 0.01, length - 2), "road_line"))
    for x in L.STREETS:
        for z in L.STREETS:
            roads.append(deco(f"crossing_{x}_{z}", (x, 0.01, z), (2 * L.ROAD_HALF, 0.02, 2 * L.ROAD_HALF), "asphalt"))
            if abs(x) < 100 and abs(z) < 100:
                marks.extend(zebras(x, z))
    # The road north to the royal gate.
    north0, north1 = edge, L.CASTLE_Z0 - L.WALL_THICK / 2
    roads.append(deco("castleRoad", (0, 0.01, (north0 + north1) / 2), (2 * L.ROAD_HALF, 0.02, north1 - north0), "asphalt"))
    marks.append(deco("castleRoadLine", (0, 0.025, (north0 + north1) / 2), (0.2, 0.01, north1 - north0 - 2), "road_line"))
    return [group("roads", roads), group("markings", marks)]


def zebras(x, z):
    out = []
    off = L.ROAD_HALF + 1.6
    for side, (dx, dz) in (("e", (1, 0)), ("w", (-1, 0)), ("n", (0, 1)), ("s", (0, -1))):
        for k in range(5):
            across = -3.6 + k * 1.8
            if dx:
                pos, size = (x + dx * off, 0.025, z + across), (2.4, 0.01, 0.8)
            else:
                pos, size = (x + across, 0.025, z + dz * off), (0.8, 0.01, 2.4)
            out.append(deco(f"zebra_{x}_{z}_{side}{k}", pos, size, "road_line"))
    return out


def plate(center, material="pavement"):
    x0, x1, z0, z1 = L.block_bounds(center)
    cx, cz = center
    return solid(f"plate_{cx}_{cz}", (cx, L.KERB / 2, cz), (x1 - x0, L.KERB, z1 - z0), material, nav="walk")


def building(name, x0, x1, z0, z1, height, facade, door_side="south"):
    """A block of flats or offices: body, flat roof, a dark window band per storey, a door."""
    w, d = x1 - x0, z1 - z0
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    base = L.KERB
    parts = [
        solid("body", (0, height / 2, 0), (w, height, d), facade, nav="walk"),
        solid("roof", (0, height + ROOF_Y / 2 - 0.05, 0), (w + 0.3, ROOF_Y, d + 0.3), "roof_tar", nav="walk"),
    ]
    storeys = max(1, int(height // 3.2))
    for s in range(storeys):
        y = 1.7 + 3.2 * s
        if y + 0.7 > height:
            break
        parts.append(deco(f"windows{s}", (0, y, 0), (w + 0.06, 1.3, d + 0.06), "window_dark"))
    dz = {"south": -d / 2, "north": d / 2}.get(door_side, 0)
    dx = {"west": -w / 2, "east": w / 2}.get(door_side, 0)
    door_size = (1.6, 2.4, 0.12) if door_side in ("south", "north") else (0.12, 2.4, 1.6)
    parts.append(deco("door", (dx, 1.2, dz), door_size, "wood_dark"))
    return group(name, parts, pos=(cx, base, cz))


def roof_stairs(roof, x0, x1, z0, z1):
    h = roof["height"] + ROOF_Y - 0.05 + L.KERB
    run = (h - L.KERB) / math.tan(math.radians(L.STAIR_SLOPE_DEG))
    x = x1 + L.STAIR_WIDTH / 2 + 0.1 if roof["stairs"] == "east" else x0 - L.STAIR_WIDTH / 2 - 0.1
    if roof["rise"] == "north":
        top_z = z1 - 1.5
        bottom_z = top_z - run
    else:
        top_z = z0 + 1.5
        bottom_z = top_z + run
    return ramp("stairs", (x, L.KERB, bottom_z), (x, h, top_z), L.STAIR_WIDTH, "concrete")


def buildings_block(center, index):
    out = []
    for k, signs in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        x0, x1, z0, z1 = L.lot_bounds(center, signs)
        roof = L.ROOF_BUILDINGS.get((center, signs))
        v = variety(index, k)
        height = roof["height"] if roof else HEIGHTS[v % len(HEIGHTS)]
        facade = FACADES[(v // 7) % len(FACADES)]
        name = roof["name"] if roof else f"building{k}"
        door = "south" if signs[1] < 0 else "north"
        b = building(name, x0, x1, z0, z1, height, facade, door)
        if roof:
            # The stairs are placed in world space; the building's group sits at its centre.
            st = roof_stairs(roof, x0, x1, z0, z1)
            cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
            st["position"] = [num(st["position"][0] - cx), num(st["position"][1] - L.KERB), num(st["position"][2] - cz)]
            b["children"].append(st)
        out.append(b)
    # Street furniture on the pavement: lamps at the corners, a bin or crates in an alley.
    cx, cz = center
    has_stairs = any(c == center for c, _ in L.ROOF_BUILDINGS)
    for k, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        if has_stairs:
            break  # the stairs run along the pavements where the lamps would stand
        out.append(props.lamp(f"lamp{k}", (cx + sx * 18.5, L.KERB, cz + sz * 18.5)))
    if variety(index, 9) % 2 == 0:
        out.append(props.crate("crate0", (cx + 0.8, L.KERB, cz + 6), 15))
        out.append(props.barrel("barrel0", (cx - 0.8, L.KERB, cz - 7)))
    return out


def park_block(center, index):
    cx, cz = center
    x0, x1, z0, z1 = L.block_bounds(center)
    inner = (x1 - x0) - 2 * L.PAVEMENT
    out = [solid("lawn", (cx, L.KERB + 0.02, cz), (inner, 0.04, inner), "grass", nav="walk")]
    # Two crossing paths and a fountain where they meet.
    out.append(deco("pathNS", (cx, L.KERB + 0.045, cz), (3, 0.01, inner), "dirt"))
    out.append(deco("pathEW", (cx, L.KERB + 0.045, cz), (inner, 0.01, 3), "dirt"))
    out.append(solid("fountain", (cx, L.KERB + 0.4, cz), (4, 0.8, 4), "stone", mesh="cylinder"))
    out.append(deco("fountainWater", (cx, L.KERB + 0.81, cz), (3.4, 0.02, 3.4), "water", mesh="cylinder"))
    spots = [(-12, -12), (12, -12), (-12, 12), (12, 12), (-5, -14), (14, 4), (-14, 5), (6, 14), (-8, 8), (9, -6)]
    for k, (dx, dz) in enumerate(spots):
        out.append(props.tree(f"tree{k}", (cx + dx, L.KERB, cz + dz), 0.8 + (variety(index, k) % 5) * 0.1))
    for k, (dx, dz, yaw) in enumerate(((-4, -6, 0), (4, 6, 180), (-6, 4, 90), (6, -4, 270))):
        out.append(props.bench(f"bench{k}", (cx + dx, L.KERB + 0.04, cz + dz), yaw))
    for k, (dx, dz) in enumerate(((-9, 3), (10, -10), (-3, 11))):
        out.append(props.bush(f"bush{k}", (cx + dx, L.KERB + 0.04, cz + dz)))
    return out


def house(name, cx, cz, w, d, height, facade, door="north"):
    parts = [
        solid("walls", (0, height / 2, 0), (w, height, d), facade),
        solid("roof", (0, height + 0.9, 0), (w + 0.8, 1.8, d + 0.8), "roof_tile"),
        deco("windows", (0, height * 0.55, 0), (w + 0.06, 1.1, d + 0.06), "window_dark"),
    ]
    dz = d / 2 if door == "north" else -d / 2
    parts.append(deco("door", (0, 1.1, dz), (1.4, 2.2, 0.12), "wood_dark"))
    return group(name, parts, pos=(cx, L.KERB, cz))


def houses_block(center, index):
    cx, cz = center
    out = [solid("gardens", (cx, L.KERB + 0.02, cz), (34, 0.04, 34), "grass", nav="walk")]
    spots = [(-10, -10, "south"), (10, -10, "south"), (-10, 10, "north"), (10, 10, "north")]
    for k, (dx, dz, door) in enumerate(spots):
        x, z = cx + dx, cz + dz
        if center == (-75, 75) and k == 3:
            continue  # that lot is level 8's house, built with its inside below
        out.append(house(f"house{k}", x, z, 9, 8, 4.5 + (variety(index, k) % 3), FACADES[variety(index, k) % 3], door))
        # A garden fence on the side away from the street.
        out.append(props.fence(f"fence{k}", (x, L.KERB, z - (5.5 if door == "north" else -5.5)), 0))
    if center == (-75, 75):
        out.append(money_house())
    return out


def money_house():
    """Level 8's house: walls round a room the player starts at, the money on a table inside."""
    cx, cz = L.MONEY_HOUSE["center"]
    w, d = L.MONEY_HOUSE["size"]
    h = L.MONEY_HOUSE["height"]
    t = 0.3
    door = 2.0
    parts = [
        solid("floor", (0, 0.05, 0), (w, 0.1, d), "wood", nav="walk"),
        solid("wallSouth", (0, h / 2, -d / 2 + t / 2), (w, h, t), "plaster_cream"),
        solid("wallWest", (-w / 2 + t / 2, h / 2, 0), (t, h, d), "plaster_cream"),
        solid("wallEast", (w / 2 - t / 2, h / 2, 0), (t, h, d), "plaster_cream"),
        solid("wallNorthL", (-(w + door) / 4, h / 2, d / 2 - t / 2), ((w - door) / 2, h, t), "plaster_cream"),
        solid("wallNorthR", ((w + door) / 4, h / 2, d / 2 - t / 2), ((w - door) / 2, h, t), "plaster_cream"),
        solid("lintel", (0, h - 0.5, d / 2 - t / 2), (door, 1.0, t), "plaster_cream", nav=None),
        solid("roof", (0, h + 0.15, 0), (w + 0.6, 0.3, d + 0.6), "roof_tile"),
        deco("windows", (0, 2.2, 0), (w + 0.06, 1.0, d + 0.06), "window_dark"),
        solid("table", (2, 0.45, -2), (1.6, 0.9, 1.0), "wood_dark"),
        solid("money", (2, 1.05, -2), (0.8, 0.3, 0.5), "gold", nav=None),
    ]
    return group("moneyHouse", parts, pos=(cx, L.KERB, cz))


def square_block(center, index):
    cx, cz = center
    out = [solid("paving", (cx, L.KERB + 0.02, cz), (34, 0.04, 34), "stone", nav="walk")]
    out.append(solid("monument", (cx, L.KERB + 1.5, cz - 9), (2, 3, 2), "marble"))
    out.append(solid("monumentTop", (cx, L.KERB + 3.5, cz - 9), (1.2, 1.0, 1.2), "gold", mesh="sphere", nav=None))
    for k, (dx, dz, yaw) in enumerate(((-12, -12, 45), (12, -12, -45), (-14, 14, 135), (14, 14, -135))):
        out.append(props.bench(f"bench{k}", (cx + dx, L.KERB + 0.04, cz + dz), yaw))
    for k, (dx, dz) in enumerate(((-16, -16), (16, -16), (-16, 16), (16, 16))):
        out.append(props.lamp(f"lamp{k}", (cx + dx, L.KERB, cz + dz)))
    # Cover for the square's fight: crates and barriers at the guards' posts and along the way in.
    out.append(props.barrier("barrier0", (cx - 8, L.KERB + 0.04, cz - 14), 0))
    out.append(props.barrier("barrier1", (cx + 8, L.KERB + 0.04, cz - 14), 0))
    out.append(props.crate("crate0", (cx - 14, L.KERB + 0.04, cz + 2), 10))
    out.append(props.crate("crate1", (cx + 14, L.KERB + 0.04, cz + 4), -20))
    out.append(props.crate("crate2", (cx + 5, L.KERB + 0.04, cz + 13), 30))
    return out


def halls():
    """The market halls on the square: the lower an open arcade on pillars, the upper a closed
    storey on its roof."""
    cx, cz = L.HALL["center"]
    w, d = L.HALL["size"]
    lo, up = L.HALL["lower"], L.HALL["upper"]
    base = L.KERB + 0.04
    pillars = []
    for k, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1), (0, -1), (0, 1))):
        pillars.append(solid(f"pillar{k}", (sx * (w / 2 - 0.5), lo / 2, sz * (d / 2 - 0.5)), (0.8, lo, 0.8), "stone", mesh="cylinder"))
    lower = group("lowerHall", pillars + [
        solid("ceiling", (0, lo + 0.2, 0), (w, 0.4, d), "concrete", nav=None),
        solid("stall0", (-3, 0.5, 0), (3, 1.0, 1.5), "wood"),
        deco("awning0", (-3, 2.4, 0), (3.4, 0.1, 2.2), "canvas"),
        solid("stall1", (3, 0.5, 0), (3, 1.0, 1.5), "wood"),
        deco("awning1", (3, 2.4, 0), (3.4, 0.1, 2.2), "cloth_red"),
    ], pos=(cx, base, cz))
    upper = group("uperHall", [
        solid("walls", (0, up / 2, 0), (w, up, d), "plaster_ochre", nav=None),
        deco("windows", (0, up * 0.55, 0), (w + 0.06, 1.2, d + 0.06), "window_dark"),
        solid("roof", (0, up + 0.2, 0), (w + 0.4, 0.4, d + 0.4), "roof_tile", nav=None),
    ], pos=(cx, base + lo + 0.4, cz))
    return lower, upper


def bank():
    """The bank: a hall behind a door in its south front, counters across it, and the vault
    at the back behind its own door."""
    b = L.BANK
    x0, x1, z0, z1, h = b["x0"], b["x1"], b["z0"], b["z1"], b["height"]
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    w, d = x1 - x0, z1 - z0
    t = 0.5
    door = b["door"]
    side = (w - door) / 2
    vault_z = d / 2 - 8  # the vault's front wall, in the bank's own frame
    parts = [
        solid("floor", (0, 0.05, 0), (w, 0.1, d), "marble", nav="walk"),
        solid("frontWest", (-(door / 2 + side / 2), h / 2, -d / 2 + t / 2), (side, h, t), "stone"),
        solid("frontEast", (door / 2 + side / 2, h / 2, -d / 2 + t / 2), (side, h, t), "stone"),
        solid("frontOver", (0, (h + 4) / 2, -d / 2 + t / 2), (door, h - 4, t), "stone", nav=None),
        solid("back", (0, h / 2, d / 2 - t / 2), (w, h, t), "stone"),
        solid("west", (-w / 2 + t / 2, h / 2, 0), (t, h, d), "stone"),
        solid("east", (w / 2 - t / 2, h / 2, 0), (t, h, d), "stone"),
        solid("roof", (0, h + 0.3, 0), (w + 0.6, 0.6, d + 0.6), "roof_tar", nav=None),
        deco("cornice", (0, h - 0.6, 0), (w + 0.4, 0.6, d + 0.4), "marble"),
        deco("windows", (0, 4.5, 0), (w + 0.06, 2.0, d + 0.06), "window_dark"),
        deco("sign", (0, 6.2, -d / 2 - 0.1), (8, 1.2, 0.1), "gold"),
        # Columns either side of the door.
        solid("columnWest", (-door / 2 - 1.2, 3.5, -d / 2 - 0.8), (1.0, 7, 1.0), "marble", mesh="cylinder"),
        solid("columnEast", (door / 2 + 1.2, 3.5, -d / 2 - 0.8), (1.0, 7, 1.0), "marble", mesh="cylinder"),
        # The counters: a long desk with a gap to walk through at its east end.
        deco("counterGlass", (-5, 1.5, 2.2), (21, 0.9, 0.06), "glass"),
        # The vault: its wall across the back with a door in the middle, the safe's gold inside.
        solid("vaultWallWest", (-(1.5 + (w / 2 - 1.5) / 2), h / 2, vault_z), (w / 2 - 1.5, h, 0.8), "stone_dark"),
        solid("vaultWallEast", (1.5 + (w / 2 - 1.5) / 2, h / 2, vault_z), (w / 2 - 1.5, h, 0.8), "stone_dark"),
        solid("vaultOver", (0, (h + 3) / 2, vault_z), (3, h - 3, 0.8), "stone_dark", nav=None),
        props.vault_door("vaultDoor", (3.2, 0.1, vault_z - 1.6), 110),
        solid("goldStack0", (-4, 0.45, vault_z + 4), (2, 0.7, 1.2), "gold"),
        solid("goldStack1", (4, 0.45, vault_z + 4), (2, 0.7, 1.2), "gold"),
        # Cover in the hall.
        solid("pillarWest", (-8, h / 2, -5), (1.2, h, 1.2), "marble", mesh="cylinder"),
        solid("pillarEast", (8, h / 2, -5), (1.2, h, 1.2), "marble", mesh="cylinder"),
        solid("planter", (0, 0.5, -7), (3, 1.0, 1.2), "stone"),
    ]
    # Ten counters in a row, their customer side to the door, a gap at the east end.
    parts += [props.counter(f"counter{k}", (-14.5 + 2.08 * k, 0.1, 2), 180) for k in range(11)]
    return group("bankBuilding", parts, pos=(cx, L.KERB, cz))


def parked_cars():
    """Cars at the kerbs of the streets no route runs along."""
    spots = []
    for k, z in enumerate((-88, -70, -30, 30, 62, 88)):
        spots.append((100 - 3.6 if k % 2 else 100 + 3.6, z, 0 if k % 2 else 180))
    for k, x in enumerate((-88, -62, 30, 62, 88)):
        spots.append((x, -100 + (3.6 if k % 2 else -3.6), 90 if k % 2 else 270))
    for k, x in enumerate((-88, -30, 35, 82)):
        spots.append((x, 100 + (3.6 if k % 2 else -3.6), 90))
    for k, z in enumerate((-85, -62, 62, 85)):
        spots.append((-100 + (3.6 if k % 2 else -3.6), z, 0))
    return [props.parked_car(f"parkedCar{k}", (x, 0.02, z), yaw, k) for k, (x, z, yaw) in enumerate(spots)]


def city():
    blocks = []
    for index, (center, kind) in enumerate(sorted(L.BLOCKS.items())):
        contents = {"park": park_block, "buildings": buildings_block, "houses": houses_block, "square": square_block}
        children = [plate(center)]
        if kind in contents:
            children += contents[kind](center, index)
        blocks.append(group(f"block_{center[0]}_{center[1]}", children))
    lower, upper = halls()
    return [ground()] + streets() + [group("blocks", blocks), group("parkedCars", parked_cars()), bank(), upper, lower]
