"""World pieces: one file per family, one mesh node per piece, every node at the file's origin
(untransformed) so a piece looks the same whether its node's place is applied or not.

Pieces stand on y = 0 and face +Z (their outside); the ones that tile are whole metres:
a building wall is 4 m wide, 3 m high and 0.2 m thick, centred on x and z, its opening filled
by `window` or `door` placed at the same spot."""

import math

import blend
from shapes import Shape, turn_y

# --- buildings ----------------------------------------------------------------------------

WALL_W, WALL_H, WALL_T = 4.0, 3.0, 0.2
WIN = (-0.6, 0.9, 0.6, 2.3)  # x0, y0, x1, y1 of the window hole
DOOR = (-0.6, 0.0, 0.6, 2.2)


def wall_with_hole(hole, mat="plaster_cream"):
    s = Shape()
    x0, y0, x1, y1 = hole
    t = WALL_T / 2
    s.span((-WALL_W / 2, 0, -t), (x0, WALL_H, t), mat)
    s.span((x1, 0, -t), (WALL_W / 2, WALL_H, t), mat)
    s.span((x0, y1, -t), (x1, WALL_H, t), mat)
    if y0 > 0:
        s.span((x0, 0, -t), (x1, y0, t), mat)
    return s


def wall_plain():
    s = Shape()
    s.span((-WALL_W / 2, 0, -WALL_T / 2), (WALL_W / 2, WALL_H, WALL_T / 2), "plaster_cream")
    return s


def window():
    s = Shape()
    x0, y0, x1, y1 = WIN
    f = 0.07
    t = 0.06
    s.span((x0, y0, -t), (x1, y0 + f, t), "wood")
    s.span((x0, y1 - f, -t), (x1, y1, t), "wood")
    s.span((x0, y0, -t), (x0 + f, y1, t), "wood")
    s.span((x1 - f, y0, -t), (x1, y1, t), "wood")
    s.span((-0.025, y0, -0.03), (0.025, y1, 0.03), "wood")  # mullion
    s.span((x0, 1.75, -0.03), (x1, 1.8, 0.03), "wood")  # transom
    s.span((x0 + f, y0 + f, -0.01), (x1 - f, y1 - f, 0.01), "window_dark")
    s.span((x0 - 0.08, y0 - 0.06, -0.1), (x1 + 0.08, y0, 0.2), "stone")  # sill
    return s


def door():
    s = Shape()
    x0, y0, x1, y1 = DOOR
    s.span((x0, y0, -0.035), (x1, y1, 0.035), "wood_dark")
    for y in (0.3, 1.25):
        s.span((x0 + 0.12, y, 0.035), (x1 - 0.12, y + 0.75, 0.05), "wood")  # panels
    s.limb((0.42, 1.0, 0.05), (0.42, 1.0, 0.11), 0.025, 0.025, "metal_light", sides=6)  # handle
    s.span((x0 - 0.1, y1, -0.1), (x1 + 0.1, y1 + 0.15, 0.16), "stone")  # lintel
    return s


def roof_edge():
    """Sits on top of a wall (y = 3): a 4 m parapet with a cornice standing out at the front."""
    s = Shape()
    s.span((-2.0, 0.0, -0.1), (2.0, 0.5, 0.1), "concrete")
    s.span((-2.0, 0.0, 0.1), (2.0, 0.14, 0.25), "concrete")
    s.span((-2.0, 0.5, -0.14), (2.0, 0.58, 0.16), "concrete")
    return s


def stairs():
    """Six steps climbing 1 m towards -Z over 2 m, 2 m wide: flights chain 2 m back and 1 m up."""
    s = Shape()
    n = 6
    for i in range(n):
        s.span((-1.0, 0.0, -2.0 + i * 2.0 / n), (1.0, (n - i) / n, -2.0 + (i + 1) * 2.0 / n), "concrete")
    return s


# --- castle -------------------------------------------------------------------------------

def castle_wall():
    """A 4 m module of curtain wall, 6 m high and 2 m thick, with a battered foot."""
    s = Shape()
    s.span((-2.0, 0.0, -1.0), (2.0, 6.0, 1.0), "stone")
    s.span((-2.0, 0.0, -1.2), (2.0, 0.6, 1.2), "stone_dark")
    s.span((-2.0, 5.8, -1.05), (2.0, 6.0, 1.05), "stone_dark")
    return s


def battlement():
    """Sits on top of a castle wall (y = 6): parapet and two merlons on the outer (+Z) edge,
    merlons 1 m wide with 1 m gaps when modules are put side by side."""
    s = Shape()
    s.span((-2.0, 0.0, 0.6), (2.0, 0.6, 1.0), "stone")
    for x in (-1.0, 1.0):
        s.span((x - 0.5, 0.6, 0.6), (x + 0.5, 1.5, 1.0), "stone")
    s.span((-2.0, 0.0, -1.0), (2.0, 0.3, -0.7), "stone")  # low inner kerb of the wall walk
    return s


def octagon(r):
    return [(r * math.cos(math.pi / 8 + i * math.pi / 4), r * math.sin(math.pi / 8 + i * math.pi / 4))
            for i in range(8)]


def castle_tower():
    """An eight-sided tower 6 m across and 10 m high to the wall walk, crenellated."""
    s = Shape()
    s.polygon_prism(octagon(3.25), 0.0, 0.8, "stone_dark")
    s.polygon_prism(octagon(3.0), 0.8, 10.0, "stone")
    s.polygon_prism(octagon(3.35), 10.0, 10.8, "stone")
    for i in range(8):
        a = i * math.pi / 4 + math.pi / 8
        s.box((3.1 * math.cos(a), 11.3, 3.1 * math.sin(a)), (1.1, 1.0, 0.45), "stone",
              rotation=turn_y(-math.degrees(a) + 90))
    for y in (3.5, 7.0):
        s.span((-0.15, y, 2.7), (0.15, y + 1.2, 2.95), "window_dark")  # arrow slits, facing +Z
    return s


def castle_gate():
    """A gatehouse 8 m wide, 9 m high and 4 m deep with a 4 x 5 m passage through it along Z,
    the portcullis raised into its top."""
    s = Shape()
    s.span((-4.0, 0.0, -2.0), (-2.0, 8.0, 2.0), "stone")
    s.span((2.0, 0.0, -2.0), (4.0, 8.0, 2.0), "stone")
    s.span((-2.0, 5.6, -2.0), (2.0, 8.0, 2.0), "stone")
    s.span((-2.0, 5.0, -2.0), (-1.5, 5.6, 2.0), "stone")  # corners of the arch
    s.span((1.5, 5.0, -2.0), (2.0, 5.6, 2.0), "stone")
    s.span((-4.3, 0.0, 1.9), (-3.6, 8.4, 2.4), "stone_dark")  # buttresses
    s.span((3.6, 0.0, 1.9), (4.3, 8.4, 2.4), "stone_dark")
    s.span((-4.0, 8.0, 1.6), (4.0, 8.4, 2.1), "stone")
    for x in (-3.25, -1.25, 1.25, 3.25):
        s.span((x - 0.5, 8.4, 1.6), (x + 0.5, 9.2, 2.1), "stone")
    for x in (-1.4, -0.7, 0.0, 0.7, 1.4):
        s.span((x - 0.05, 5.0, 1.3), (x + 0.05, 5.6, 1.4), "metal_dark")  # portcullis teeth
    s.span((-1.5, 5.45, 1.3), (1.5, 5.55, 1.4), "metal_dark")
    s.span((-0.5, 6.2, 2.0), (0.5, 7.2, 2.06), "cloth_red")  # banner
    return s


def keep():
    """The great tower: 12 x 12 m, 14 m to its roof, a door facing +Z."""
    s = Shape()
    s.span((-6.0, 0.0, -6.0), (6.0, 14.0, 6.0), "stone")
    s.span((-6.3, 0.0, -6.3), (6.3, 1.0, 6.3), "stone_dark")
    for sx, sz in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
        s.span((sx * 5.2 - 1.0, 0.0, sz * 5.2 - 1.0), (sx * 5.2 + 1.0, 15.0, sz * 5.2 + 1.0), "stone")
    for i in range(5):  # merlons along each side
        x = -3.2 + i * 1.6
        s.span((x - 0.4, 14.0, 5.6), (x + 0.4, 15.0, 6.0), "stone")
        s.span((x - 0.4, 14.0, -6.0), (x + 0.4, 15.0, -5.6), "stone")
        s.span((5.6, 14.0, x - 0.4), (6.0, 15.0, x + 0.4), "stone")
        s.span((-6.0, 14.0, x - 0.4), (-5.6, 15.0, x + 0.4), "stone")
    s.span((-1.0, 0.0, 6.0), (1.0, 3.2, 6.05), "wood_dark")  # door
    s.span((-1.3, 3.2, 6.0), (1.3, 3.6, 6.2), "stone_dark")
    for x in (-3.0, 3.0):
        for y in (5.0, 9.5):
            s.span((x - 0.4, y, 6.0), (x + 0.4, y + 1.6, 6.05), "window_dark")
    for x in (-2.0, 2.0):
        s.span((x - 0.4, 9.5, 6.0), (x + 0.4, 11.1, 6.05), "window_dark")
    return s


# --- props --------------------------------------------------------------------------------

def crate():
    s = Shape()
    s.span((-0.5, 0.0, -0.5), (0.5, 1.0, 0.5), "wood")
    for y in (0.0, 0.9):
        for z in (-0.52, 0.44):
            s.span((-0.52, y, z), (0.52, y + 0.1, z + 0.08), "wood_dark")
        for x in (-0.52, 0.44):
            s.span((x, y, -0.52), (x + 0.08, y + 0.1, 0.52), "wood_dark")
    return s


def barrier():
    """A concrete road barrier 2 m long (along X), 0.8 m high, 0.6 m across at the foot."""
    s = Shape()
    s.prism(0.0, 0.25, (2.0, 0.6), (2.0, 0.5), "concrete")
    s.prism(0.25, 0.8, (2.0, 0.5), (2.0, 0.2), "concrete")
    s.span((-0.6, 0.45, -0.2), (0.6, 0.6, 0.2), "car_paint_red")
    return s


def bench():
    s = Shape()
    for x in (-0.7, 0.7):
        s.span((x - 0.04, 0.0, -0.22), (x + 0.04, 0.45, 0.18), "metal_dark")
        s.span((x - 0.04, 0.45, -0.24), (x + 0.04, 0.9, -0.18), "metal_dark")
    for z in (-0.18, -0.06, 0.06):
        s.span((-0.9, 0.42, z), (0.9, 0.46, z + 0.1), "wood")
    for y in (0.6, 0.74):
        s.span((-0.9, y, -0.27), (0.9, y + 0.1, -0.23), "wood")
    return s


def lamp_post():
    """4.5 m street lamp, the arm reaching 0.9 m towards +Z."""
    s = Shape()
    s.cylinder((0, 0.15, 0), 0.14, 0.3, "metal_dark", sides=8)
    s.limb((0, 0.3, 0), (0, 4.4, 0), 0.07, 0.05, "metal_dark", sides=8)
    s.limb((0, 4.3, 0), (0, 4.42, 0.9), 0.035, 0.035, "metal_dark", sides=6)
    s.prism(4.22, 4.42, (0.3, 0.4), (0.24, 0.34), "metal_dark", center=(0, 0.9))
    s.span((-0.13, 4.18, 0.72), (0.13, 4.22, 1.08), "lamp_glow")
    return s


def tree():
    s = Shape()
    s.limb((0, 0, 0), (0, 2.6, 0), 0.22, 0.14, "bark", sides=7)
    s.limb((0, 1.9, 0), (0.7, 2.9, 0.2), 0.08, 0.05, "bark", sides=5)
    s.ball((0, 3.6, 0), (1.6, 1.5, 1.6), "foliage", segments=8, rings=4)
    s.ball((0.6, 4.5, -0.3), (1.1, 1.0, 1.1), "foliage", segments=7, rings=3)
    s.ball((-0.7, 3.1, 0.5), (1.0, 0.9, 1.0), "foliage", segments=7, rings=3)
    return s


def bush():
    s = Shape()
    s.ball((0, 0.45, 0), (0.65, 0.48, 0.6), "foliage", segments=7, rings=3)
    s.ball((0.35, 0.55, 0.15), (0.42, 0.38, 0.4), "foliage", segments=6, rings=3)
    return s


def barrel():
    s = Shape()
    s.cylinder((0, 0.45, 0), 0.3, 0.9, "car_paint_blue", sides=10)
    for y in (0.02, 0.3, 0.6, 0.88):
        s.cylinder((0, y, 0), 0.31, 0.04, "metal_dark", sides=10)
    return s


def counter():
    """A bank or shop counter 2 m long, 1.05 m high, its customer side facing +Z."""
    s = Shape()
    s.span((-1.0, 0.0, -0.3), (1.0, 1.0, 0.3), "wood_dark")
    s.span((-1.04, 1.0, -0.34), (1.04, 1.05, 0.34), "marble")
    s.span((-1.0, 0.0, 0.3), (1.0, 0.1, 0.32), "stone_dark")
    for x in (-0.5, 0.5):
        s.span((x - 0.4, 0.25, 0.3), (x + 0.4, 0.85, 0.33), "wood")
    return s


def vault_door():
    """A round vault door 2.4 m across in a 3 x 3 m steel frame, its face towards +Z, the
    bottom of the frame on y = 0."""
    s = Shape()
    s.span((-1.5, 0.0, -0.25), (1.5, 0.25, 0.25), "metal_dark")
    s.span((-1.5, 2.75, -0.25), (1.5, 3.0, 0.25), "metal_dark")
    s.span((-1.5, 0.25, -0.25), (-1.25, 2.75, 0.25), "metal_dark")
    s.span((1.25, 0.25, -0.25), (1.5, 2.75, 0.25), "metal_dark")
    s.cylinder((0, 1.5, 0.05), 1.2, 0.4, "metal_light", axis="z", sides=16)
    s.cylinder((0, 1.5, 0.28), 0.9, 0.06, "chrome", axis="z", sides=16)
    s.cylinder((0, 1.5, 0.35), 0.18, 0.1, "metal_dark", axis="z", sides=10)
    for a in range(0, 360, 60):
        r = math.radians(a)
        s.limb((0.18 * math.cos(r), 1.5 + 0.18 * math.sin(r), 0.36), (0.6 * math.cos(r), 1.5 + 0.6 * math.sin(r), 0.36),
               0.03, 0.03, "chrome", sides=6)
    s.span((1.2, 1.2, -0.1), (1.35, 1.8, 0.3), "metal_dark")  # hinge
    return s


def fence():
    """A 2 m fence panel along X, 1.2 m high, posts at both ends (shared when chained)."""
    s = Shape()
    for x in (-1.0, 1.0):
        s.span((x - 0.04, 0.0, -0.04), (x + 0.04, 1.25, 0.04), "metal_dark")
    for y in (0.15, 1.1):
        s.span((-1.0, y, -0.02), (1.0, y + 0.05, 0.02), "metal_dark")
    for i in range(9):
        x = -0.8 + i * 0.2
        s.span((x - 0.012, 0.15, -0.012), (x + 0.012, 1.2, 0.012), "metal_dark")
    return s


FILES = {
    "buildings": {"wall_plain": wall_plain, "wall_window": lambda: wall_with_hole(WIN),
                  "wall_door": lambda: wall_with_hole(DOOR), "roof_edge": roof_edge, "window": window,
                  "door": door, "stairs": stairs},
    "castle": {"castle_wall": castle_wall, "castle_tower": castle_tower, "castle_gate": castle_gate,
               "battlement": battlement, "keep": keep},
    "props": {"crate": crate, "barrier": barrier, "bench": bench, "lamp_post": lamp_post, "tree": tree,
              "bush": bush, "barrel": barrel, "counter": counter, "vault_door": vault_door, "fence": fence},
}


def build(name):
    shapes = {}
    for node, make in FILES[name].items():
        shapes[node] = make()
        blend.mesh_object(node, shapes[node])
    return shapes
