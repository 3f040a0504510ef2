"""What each level root holds, as its briefing promises, and where each level's player starts.

Positions are of the ground a character stands on; a character's pivot is 1 m above it. The
level setup moves the player to a spawn point but leaves the player's rotation alone, so every
level is laid out with its action to the north (+z) of its spawn: the player starts facing it.
Guards stand watch turned towards the ways the player comes; patrols walk waypoint groups
(a patrol notices the player only by hearing shots, so each level keeps watchers beside them)."""

from . import layout as L
from .objects import group, vec, num, yaw_towards, solid, deco

PLATE = L.KERB           # pavements and block plates
GARDEN = L.KERB + 0.04   # lawns, gardens, the square's paving
FLOOR = L.KERB + 0.1     # the bank's and the money house's floors
ROAD = 0.0               # the carriageway has no collider of its own: the ground is under it
COURT = 0.06             # the castle courtyard's paving
WALK = L.WALL_HEIGHT     # the castle walkways and tower platforms
PIVOT = 1.0


def at(x, ground, z):
    return (x, ground + PIVOT, z)


def facing(yaw_or_point, pos):
    if isinstance(yaw_or_point, (int, float)):
        return yaw_or_point
    return yaw_towards(pos, yaw_or_point)


def character(prefab, name, pos, face=0, overrides=None, active=None):
    obj = {"prefab": prefab, "name": name, "position": vec(pos), "rotation": [0, num(facing(face, pos)), 0]}
    if active is not None:
        obj["active"] = active
    if overrides:
        obj["override"] = overrides
    return obj


def enemy(name, pos, face, prefab="enemy", patrol=None, brain=None, attack=None, health=None):
    """A hostile character aimed at the player; with `patrol` it walks those ground points back
    and forth instead of standing watch."""
    ai = {"target": "/Player"}
    out = []
    if patrol:
        ai.update({"standWatch": False, "waypointGroup": f"../{name}Route"})
        out.append(waypoints(f"{name}Route", patrol))
    ai.update(brain or {})
    overrides = {"CivilionAI": ai}
    if attack:
        overrides["NpcAttack"] = attack
    if health:
        overrides["CharacterHealth"] = health
    out.insert(0, character(prefab, name, pos, face, overrides))
    return out


def civilian(name, path, look="civilian_a"):
    """A bystander walking `path` (ground points) back and forth, starting at its first point."""
    overrides = {"CivilionAI": {"waypointGroup": f"../{name}Path"}}
    if look != "civilian_a":
        overrides["model:SkinnedModel"] = {"mesh": f"models/{look}.glb"}
    return [character("civilian", name, path[0], path[1], overrides), waypoints(f"{name}Path", path)]


def waypoints(name, points):
    return group(name, [{"name": chr(ord("a") + k), "position": vec(p)} for k, p in enumerate(points)],
                 components=[{"type": "WaypointGroup"}])


def pointer(name, pos):
    """The objective pointer: a glowing marker that sinks a metre into place, on the minimap too."""
    return {"name": name, "position": vec(pos), "scale": [0.6, 1.4, 0.6], "components": [
        {"type": "ArrowPointing"},
        {"type": "Model", "mesh": "sphere", "material": "lamp_glow", "castShadows": False},
        {"type": "MapItem", "kind": "other", "color": [1, 0.85, 0.1, 1]},
    ]}


# Ranges for guards on roofs and walls, who look down over longer distances than the street's.
# They shoot from as far as they see: a guard that saw the player beyond its shooting range
# would leave its post to run after the player, down the stairs and out of sight.
LONG_SIGHT = {"shootRange": 65, "attackRange": 65, "listenRange": 70}
LONG_GUN = {"range": 90, "farDistance": 70, "farHitChance": 0.3}
WALL_SIGHT = {"shootRange": 45, "attackRange": 45, "listenRange": 60}


def level1():
    """Meet the companion in the park; the witness shows up north of it after the cut scene."""
    meet = (-75, -84)
    return [
        character("companion", "companion1", at(meet[0] + 1.5, GARDEN, meet[1] + 2.5), 200),
        {"name": "meetingPlace", "position": vec((meet[0], GARDEN + 1.5, meet[1])), "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [4, 3, 4]},
            {"type": "level1PlayerDetection", "cutScene": "/level1CutScene", "cutScenePos": "./cutScenePos",
             "compCharacter": "/Levels/level1/companion1"},
            {"type": "AimTarget"},
        ], "children": [
            {"name": "cutScenePos", "position": [1, -0.5, 1]},
            pointer("meetingPointer", (0, 4.5, 0)),
        ]},
        # The witness: the level's only enemy, switched on when the cut scene ends.
        character("enemy", "jasoos", at(-75, GARDEN, -38), 180,
                  {"CivilionAI": {"target": "/Player"}, "model:SkinnedModel": {"mesh": "models/gangster.glb"}},
                  active=False),
        # A road block north of the park, cleared when the cut scene ends.
        solid("playerStop", (-75, PLATE + 0.6, -56.5), (40, 1.2, 0.5), "metal_light", tint=(1, 0.3, 0.25, 1)),
    ] + civilian("civilian1", [at(-57, PLATE, -90), at(-57, PLATE, -70)]) \
      + civilian("civilian2", [at(-91, GARDEN, -90), at(-91, GARDEN, -62)], "civilian_b") \
      + civilian("civilian3", [at(-92, PLATE, -43.5), at(-58, PLATE, -43.5)], "civilian_c")


def level2():
    """The sniper on the tower roof; three guards on the roofs north of it. Two look north over
    the city and turn only when they hear the sniper; the middle one watches the tower, but
    from just out of sight range of the middle of its roof: step to the edge and it sees you."""
    sniper = (34.5, 0, -61)
    watcher = dict(LONG_SIGHT, shootRange=26, attackRange=26)
    return enemy("enemy1", at(15, 9.3, -36), 0, brain=LONG_SIGHT, attack=LONG_GUN) \
        + enemy("enemy2", at(35, 10.3, -37), sniper, brain=watcher, attack=LONG_GUN) \
        + enemy("enemy3", at(62, 8.3, -36), 0, brain=LONG_SIGHT, attack=LONG_GUN) \
        + civilian("civilian1", [at(10, PLATE, -43.5), at(40, PLATE, -43.5)]) \
        + civilian("civilian2", [at(6.5, PLATE, -60), at(6.5, PLATE, -90)], "civilian_b")


def level3():
    """Four guards round the square, the player and the companion at its south side."""
    out = [character("companion", "companion1", at(27.5, PLATE, -6.5), 0)]
    out += enemy("enemy1", at(12, GARDEN, 22), (25, 0, -7))
    out += enemy("enemy2", at(38, GARDEN, 22), (25, 0, -7))
    out += enemy("enemy3", at(15, GARDEN, 40), (25, 0, 10))
    out += enemy("enemy4", at(35, GARDEN, 40), (25, 0, 10))
    return out + civilian("civilian1", [at(6.5, PLATE, 10), at(6.5, PLATE, 40)], "civilian_b") \
        + civilian("civilian2", [at(43.5, PLATE, 40), at(43.5, PLATE, 10)])


def level4():
    """Four guards inside the bank: two in the hall, one behind the counters, one at the vault."""
    out = [pointer("bankPointer", (75, 6.5, 8))]
    out += enemy("enemy1", at(70, FLOOR, 19), (75, 0, 10))
    out += enemy("enemy2", at(79, FLOOR, 23), (75, 0, 10))
    out += enemy("enemy3", at(66, FLOOR, 31), (75, 0, 10))
    out += enemy("enemy4", at(75, FLOOR, 39), 180)
    clerk = character("civilian", "clerk", at(86, FLOOR, 31), 180, {"model:SkinnedModel": {"mesh": "models/civilian_c.glb"}})
    return out + [clerk] + civilian("civilian1", [at(60, PLATE, 6.5), at(90, PLATE, 6.5)]) \
        + civilian("civilian2", [at(88, PLATE, -6.5), at(60, PLATE, -6.5)], "civilian_b")


def level5():
    """Five enemies in the streets round the ring road: three posts, two patrols."""
    out = enemy("enemy1", at(-6.5, PLATE, -30), (-25, 0, -58))
    out += enemy("enemy2", at(-43.5, PLATE, -20), 180)
    out += enemy("enemy3", at(-40, PLATE, -43.5), 90, patrol=[at(-40, PLATE, -43.5), at(-10, PLATE, -43.5)])
    out += enemy("enemy4", at(-56.5, PLATE, -40), 0, patrol=[at(-56.5, PLATE, -40), at(-56.5, PLATE, -10)])
    out += enemy("enemy5", at(-25, PLATE, -6.5), 180)
    return out + civilian("civilian1", [at(-40, PLATE, -56.5), at(-10, PLATE, -56.5)], "civilian_c") \
        + civilian("civilian2", [at(-56.5, PLATE, -60), at(-56.5, PLATE, -90)])


def level6():
    """Five soldiers patrolling the walkways, a sentry over the courtyard, the companion at
    the player's side."""
    w = -L.CASTLE_X0 - 0.3   # walkway centre line, a little inside the wall's middle
    s, n = L.CASTLE_Z0 + 0.3, L.CASTLE_Z1 - 0.3
    soldier = "castle_soldier"
    out = [character("companion", "companion1", at(2, COURT, 186), 0),
           pointer("stairsPointer", (-16, 3.5, 174))]
    out += enemy("enemy1", at(-w, WALK, 195), 0, soldier, patrol=[at(-w, WALK, 195), at(-w, WALK, 270)], brain=WALL_SIGHT)
    out += enemy("enemy2", at(w, WALK, 270), 180, soldier, patrol=[at(w, WALK, 270), at(w, WALK, 195)], brain=WALL_SIGHT)
    out += enemy("enemy3", at(-40, WALK, n), 90, soldier, patrol=[at(-40, WALK, n), at(40, WALK, n)], brain=WALL_SIGHT)
    out += enemy("enemy4", at(-50, WALK, s), 90, soldier, patrol=[at(-50, WALK, s), at(-18, WALK, s)], brain=WALL_SIGHT)
    out += enemy("enemy5", at(50, WALK, s), 270, soldier, patrol=[at(50, WALK, s), at(18, WALK, s)], brain=WALL_SIGHT)
    out += enemy("sentry", at(-30, WALK, s), 0, soldier, brain={"shootRange": 30, "attackRange": 30, "listenRange": 60})
    return out


def level7():
    """The boss and his guards at the royal gate, two more on the walls beside it."""
    gate = (0, 0, 125)
    out = [pointer("gatePointer", (0, 8, 166))]
    out += enemy("boss", at(0, ROAD, 162), gate, "boss")
    out += enemy("enemy1", at(-7, ROAD, 158), gate)
    out += enemy("enemy2", at(7, ROAD, 158), gate)
    out += enemy("enemy3", at(-25, WALK, L.CASTLE_Z0 - 0.3), gate, "castle_soldier", brain=WALL_SIGHT)
    out += enemy("enemy4", at(25, WALK, L.CASTLE_Z0 - 0.3), gate, "castle_soldier", brain=WALL_SIGHT)
    out += enemy("enemy5", at(0, COURT, 180), 180, "castle_soldier")
    # Cover on the road up to the gate.
    out += [solid("barricadeWest", (-4, 0.55, 146), (3, 1.1, 0.6), "wood_dark"),
            solid("barricadeEast", (5, 0.55, 150), (3, 1.1, 0.6), "wood_dark"),
            solid("cart", (-6, 0.6, 154), (1.8, 1.2, 3), "wood")]
    return out


def level8():
    """The player's house with the money, six gangsters round it."""
    house = (-70, 80)
    g = "gangster"
    # None of them stands in line with the door: the player is seen on stepping out.
    out = enemy("enemy1", at(-64, GARDEN, 92), (house[0], 0, house[1]), g)
    out += enemy("enemy2", at(-58, GARDEN, 90), (house[0], 0, house[1]), g)
    out += enemy("enemy3", at(-82, GARDEN, 92), (house[0], 0, house[1]), g)
    out += enemy("enemy4", at(-57, GARDEN, 78), (house[0], 0, house[1]), g)
    out += enemy("enemy5", at(-87, GARDEN, 75), (house[0], 0, house[1]), g)
    out += enemy("enemy6", at(-75, GARDEN, 64), (house[0], 0, house[1]), g)
    return out + civilian("civilian1", [at(-93.5, PLATE, 60), at(-93.5, PLATE, 90)], "civilian_b") \
        + civilian("civilian2", [at(-56.5, PLATE, 60), at(-56.5, PLATE, 90)])


def level9():
    """Six enemies at the gate, on towers and walls, in the courtyard and at the keep."""
    s = "castle_soldier"
    out = [pointer("gatePointer", (0, 8, 166))]
    out += enemy("enemy1", at(3, ROAD, 163), (-20, 0, 120), s)
    out += enemy("enemy2", at(-63, WALK, 167), (0, 0, 140), s, brain=WALL_SIGHT)
    out += enemy("enemy3", at(L.CASTLE_X1 + 0.3, WALK, 215), 270, s, patrol=[at(60.3, WALK, 215), at(60.3, WALK, 260)],
                 brain=WALL_SIGHT)
    out += enemy("enemy4", at(20, COURT, 215), (0, 0, 172), s)
    out += enemy("enemy5", at(62, WALK, 292), (0, 0, 230), s, brain=WALL_SIGHT)
    out += enemy("enemy6", at(-6, COURT, 247), 180, s)
    return out


def level10():
    """The final soldier before the keep with his guard round the courtyard, and the two
    hunters who come for the player from the start."""
    s = "castle_soldier"
    spawn = (25, 0, 188)
    out = [pointer("keepPointer", (0, 8, 248))]
    out += enemy("finalSoldier", at(0, COURT, 246), 180, "final_soldier")
    posts = [(-12, COURT, 238), (12, COURT, 238), (-22, COURT, 222), (22, COURT, 222), (-30, COURT, 200),
             (-L.CASTLE_X1 - 0.3, WALK, 240), (L.CASTLE_X1 + 0.3, WALK, 240), (-25, WALK, L.CASTLE_Z1 - 0.3),
             (25, WALK, L.CASTLE_Z1 - 0.3)]
    for k, (x, y, z) in enumerate(posts):
        out += enemy(f"enemy{k + 1}", at(x, y, z), spawn, s, brain=WALL_SIGHT if y == WALK else None)
    out += enemy("enemy10", at(-35, COURT, 222), spawn, s, brain={"huntPlayer": True})
    out += enemy("enemy11", at(35, COURT, 222), spawn, s, brain={"huntPlayer": True})
    return out


LEVELS = [level1, level2, level3, level4, level5, level6, level7, level8, level9, level10]

# Spawn points 0..9 for levels 1..10, and 10: where level 1 goes on after its cut scene.
SPAWNS = [
    at(-62, ROAD, -112),
    at(34.5, 12.3, -66),
    at(25, PLATE, -7),
    at(75, PLATE, -7),
    at(-25, PLATE, -58),
    at(0, COURT, 185),
    at(0, ROAD, 125),
    at(-70, FLOOR, 78),
    at(-20, ROAD, 120),
    at(25, COURT, 188),
    at(-70, PLATE, -60),
]


def spawn_points():
    return [{"name": f"spawn{k}", "position": vec(p)} for k, p in enumerate(SPAWNS)]
