"""Where things are: the street grid, the blocks and what stands on each, the castle's walls.
Levels and traffic read these numbers, so a street that moves takes its routes along."""

# Street centre lines of the city, both ways (x for the north-south streets, z for east-west).
STREETS = [-100, -50, 0, 50, 100]
ROAD_HALF = 5.0         # half the carriageway: two lanes of 5 m
LANE = 2.5              # a lane's centre from the street's centre line
BLOCK_EDGE = 5.0        # blocks (pavement included) start at the carriageway's edge
PAVEMENT = 3.0          # the pavement band of a block before its lots begin
KERB = 0.15             # pavement height above the road
CITY_EDGE = 108.0       # where the outer streets end

# The lots of a block of buildings: four corners, each 15 m square, 4 m alleys between.
LOT_NEAR, LOT_FAR = 2.0, 17.0

# What each block (by its centre) holds.
BLOCKS = {
    (-75, -75): "park",
    (-25, -75): "buildings",
    (25, -75): "buildings",
    (75, -75): "buildings",
    (-75, -25): "houses",
    (-25, -25): "buildings",
    (25, -25): "buildings",
    (75, -25): "buildings",
    (-75, 25): "buildings",
    (-25, 25): "buildings",
    (25, 25): "square",
    (75, 25): "bank",
    (-75, 75): "houses",
    (-25, 75): "park",
    (25, 75): "buildings",
    (75, 75): "buildings",
}

# Buildings with a walkable roof and stairs up to it: the lot (block centre, corner signs), the
# height, and the stairs' side and direction. Level 2 uses all four.
ROOF_BUILDINGS = {
    # The sniper's roof, looking north over the street at the three roofs below.
    ((25, -75), (1, 1)): {"height": 12, "stairs": "east", "rise": "north", "name": "sniperTower"},
    ((25, -25), (-1, -1)): {"height": 9, "stairs": "west", "rise": "south", "name": "guardRoofWest"},
    ((25, -25), (1, -1)): {"height": 10, "stairs": "east", "rise": "south", "name": "guardRoofMiddle"},
    ((75, -25), (-1, -1)): {"height": 8, "stairs": "west", "rise": "south", "name": "guardRoofEast"},
}
# The navigation mesh treats a slope as a ledge once neighbouring cells differ by more than the
# agents' climb, so stairs stay at 20 degrees and run along the pavement beside their building.
STAIR_SLOPE_DEG = 20.0
STAIR_WIDTH = 2.2

# The castle north of the city, joined to it by the road up the middle street (x = 0).
CASTLE_X0, CASTLE_X1 = -60.0, 60.0
CASTLE_Z0, CASTLE_Z1 = 170.0, 290.0
WALL_HEIGHT = 10.0
WALL_THICK = 4.0
GATE_HALF = 5.0          # the royal gate's opening, either side of x = 0 in the south wall
GATE_CLEAR = 6.0         # headroom under the gate's lintel
TOWER_SIZE = 12.0
KEEP_CENTER = (0.0, 262.0)
KEEP_SIZE = (26.0, 20.0, 18.0)   # x, height, z

# The bank's footprint in its block, its height, and the market halls on the square.
BANK = {"x0": 57.0, "x1": 93.0, "z0": 10.0, "z1": 42.0, "height": 9.0, "door": 4.0}
HALL = {"center": (25.0, 30.0), "size": (16.0, 10.0), "lower": 5.0, "upper": 4.0}

# Level 8's house, in the north-west block, front door to the north.
MONEY_HOUSE = {"center": (-70.0, 80.0), "size": (12.0, 10.0), "height": 6.0}


def block_bounds(center):
    cx, cz = center
    h = 25.0 - BLOCK_EDGE
    return cx - h, cx + h, cz - h, cz + h


def lot_bounds(center, signs):
    cx, cz = center
    sx, sz = signs
    xs = sorted((cx + sx * LOT_NEAR, cx + sx * LOT_FAR))
    zs = sorted((cz + sz * LOT_NEAR, cz + sz * LOT_FAR))
    return xs[0], xs[1], zs[0], zs[1]
