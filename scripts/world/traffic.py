"""The traffic: a clockwise ring of ordinary cars round the block south-west of the centre, one
car each on the rings round the park in the south-west corner and the houses in the north-west
corner, and the car that never halts on a longer clockwise loop round the two blocks north-east
of the centre. Route points run on the right-hand lane, about 9 m apart, in driving order."""

import math

from . import layout as L
from .objects import group, num, vec, yaw_towards


def loop(x0, x1, z0, z1, step):
    """Corners of the lane loop (clockwise seen from above: north on the west side, east along
    the north side, ...) and points between them at most `step` apart."""
    lane = L.LANE
    corners = [(x0 + lane, z0 + lane), (x0 + lane, z1 - lane), (x1 - lane, z1 - lane), (x1 - lane, z0 + lane)]
    points = []
    for (ax, az), (bx, bz) in zip(corners, corners[1:] + corners[:1]):
        length = math.hypot(bx - ax, bz - az)
        n = max(1, math.ceil(length / step))
        for k in range(n):
            t = k / n
            points.append((ax + (bx - ax) * t, 0, az + (bz - az) * t))
    return points


RING = loop(-50, 0, -50, 0, 9.0)
PARK_RING = loop(-100, -50, -100, -50, 9.0)
HOUSES_RING = loop(-100, -50, 50, 100, 9.0)
OUTER = loop(0, 100, 0, 50, 10.0)


def route(name, points):
    return group(name, [{"name": f"point{k}", "position": vec(p)} for k, p in enumerate(points)])


def car(prefab, name, route_name, points, spawn):
    here, ahead = points[spawn], points[(spawn + 1) % len(points)]
    return {
        "prefab": prefab, "name": name, "rotation": [0, num(yaw_towards(here, ahead)), 0],
        "override": {"NavMeshTrafficAI": {"wpp": f"/Traffic/{route_name}", "spawnIndex": spawn,
                                          "waypoints": [None] * len(points)}},
    }


def traffic():
    return [
        route("ringRoute", RING),
        route("outerRoute", OUTER),
        route("parkRoute", PARK_RING),
        route("housesRoute", HOUSES_RING),
        group("cars", [
            car("traffic_car", "carA", "ringRoute", RING, 2),
            car("traffic_car", "carB", "ringRoute", RING, 0),
            car("traffic_car", "carC", "ringRoute", RING, 11),
            car("enemy_car", "enemyCar", "outerRoute", OUTER, 0),
            car("traffic_car", "carD", "parkRoute", PARK_RING, 7),
            car("traffic_car", "carE", "housesRoute", HOUSES_RING, 13),
        ]),
    ]
