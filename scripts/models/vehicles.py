"""Traffic car and enemy car: about 4.2 m long (along +Z, the front), 1.8 m wide, 1.5 m high,
standing on y = 0, centred on the origin across and along."""

import math

import blend
from shapes import Shape


def wheels(s, x, zs, r, width):
    rim = r / math.cos(math.pi / 12)  # a flat of the twelve-sided tyre rests on y = 0
    for side in (1, -1):
        for z in zs:
            c = (side * x, r, z)
            s.cylinder(c, rim, width, "tyre", axis="x", sides=12)
            s.cylinder((side * (x + width / 2), r, z), r * 0.55, 0.02, "chrome", axis="x", sides=8)


def saloon():
    s = Shape()
    paint = "car_paint_white"
    s.span((-0.88, 0.3, -2.08), (0.88, 0.78, 2.08), paint)  # lower body
    s.wedge((-0.86, 0.78, 0.9), (0.86, 0.9, 2.05), paint)  # bonnet sloping to the nose
    s.span((-0.86, 0.78, -2.05), (0.86, 0.9, -1.3), paint)  # boot
    s.prism(0.78, 1.38, (1.7, 2.2), (1.44, 1.35), "car_glass", center=(0, -0.2), shift=(0, -0.1))  # glasshouse
    s.prism(1.38, 1.46, (1.46, 1.38), (1.4, 1.25), paint, center=(0, -0.3))  # roof
    for x in (0.85, -0.85):
        s.span((x - 0.02, 0.85, -0.3), (x + 0.02, 1.33, -0.18), paint)  # B pillars
    s.span((-0.9, 0.28, 2.05), (0.9, 0.45, 2.14), "metal_dark")  # bumpers
    s.span((-0.9, 0.28, -2.14), (0.9, 0.45, -2.05), "metal_dark")
    for x in (0.62, -0.62):
        s.span((x - 0.16, 0.62, 2.06), (x + 0.16, 0.72, 2.1), "lamp_glow")  # headlights
        s.span((x - 0.14, 0.64, -2.1), (x + 0.14, 0.74, -2.06), "car_paint_red")  # tail lights
    s.span((-0.3, 0.34, 2.14), (0.3, 0.42, 2.15), "metal_light")  # plates
    s.span((-0.3, 0.5, -2.09), (0.3, 0.58, -2.08), "metal_light")
    wheels(s, 0.8, (1.3, -1.3), 0.33, 0.22)
    return s


def suv():
    s = Shape()
    paint = "car_paint_black"
    s.span((-0.9, 0.42, -2.05), (0.9, 1.0, 2.0), paint)  # body
    s.wedge((-0.88, 1.0, 1.2), (0.88, 1.08, 2.0), paint)
    s.prism(1.0, 1.52, (1.78, 2.9), (1.66, 2.6), "window_dark", center=(0, -0.55), shift=(0, -0.05))
    s.prism(1.52, 1.58, (1.7, 2.62), (1.66, 2.55), paint, center=(0, -0.6))
    for x in (0.75, -0.75):
        s.span((x - 0.03, 1.58, -1.8), (x + 0.03, 1.63, 0.6), "metal_dark")  # roof rails
    for z in (-1.5, -0.5, 0.4):
        s.span((-0.75, 1.6, z), (0.75, 1.63, z + 0.06), "metal_dark")
    for x in (0.9, -0.9):
        s.span((x - 0.04, 1.05, -0.62), (x + 0.04, 1.5, -0.5), paint)  # pillars
        s.span((x - 0.06, 0.36, -1.2), (x + 0.06, 0.42, 1.2), "metal_dark")  # side steps
    s.span((-0.92, 0.32, 1.98), (0.92, 0.58, 2.12), "metal_dark")  # bumper
    s.span((-0.7, 0.58, 2.06), (0.7, 0.64, 2.12), "metal_dark")  # bull bar
    for x in (0.65, -0.65, 0.25, -0.25):
        s.span((x - 0.03, 0.58, 2.07), (x + 0.03, 0.98, 2.11), "metal_dark")
    s.span((-0.7, 0.94, 2.07), (0.7, 0.98, 2.11), "metal_dark")
    s.span((-0.92, 0.32, -2.12), (0.92, 0.55, -2.02), "metal_dark")
    for x in (0.66, -0.66):
        s.span((x - 0.14, 0.82, 2.0), (x + 0.14, 0.92, 2.04), "lamp_glow")
        s.span((x - 0.1, 0.8, -2.07), (x + 0.1, 0.95, -2.04), "car_paint_red")
    s.cylinder((0, 0.9, -2.17), 0.34, 0.2, "tyre", axis="z", sides=12)  # spare wheel
    wheels(s, 0.79, (1.3, -1.3), 0.38, 0.26)
    return s


VEHICLES = {"traffic_car": saloon, "enemy_car": suv}


def build(name):
    shape = VEHICLES[name]()
    blend.mesh_object(name, shape)
    return shape
