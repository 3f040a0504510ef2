"""Low-poly solids in glTF axes (+Y up, +Z the model's front, +X the model's left), gathered
into one Shape per exported node. Every solid is closed and convex; the Blender side fixes the
winding, so the builders here only list corners and faces."""

import math

from mathutils import Matrix, Quaternion, Vector

UP = Vector((0.0, 1.0, 0.0))


def rotation_between(a, b):
    a, b = Vector(a).normalized(), Vector(b).normalized()
    return a.rotation_difference(b)


class Shape:
    """Corners, faces with a material name each, and the bone each corner follows."""

    def __init__(self):
        self.verts = []
        self.faces = []  # (corner indices, material)
        self.groups = []  # bone name or None, per corner

    def add(self, verts, faces, material, group=None, matrix=None):
        base = len(self.verts)
        for v in verts:
            v = Vector(v)
            if matrix is not None:
                v = matrix @ v
            self.verts.append(v)
            self.groups.append(group)
        for f in faces:
            self.faces.append((tuple(base + i for i in f), material))

    def extend(self, other, matrix=None, group=None):
        base = len(self.verts)
        for v, g in zip(other.verts, other.groups):
            self.verts.append(matrix @ v if matrix is not None else v.copy())
            self.groups.append(group if group is not None else g)
        for f, m in other.faces:
            self.faces.append((tuple(base + i for i in f), m))

    def triangles(self):
        return sum(len(f) - 2 for f, _ in self.faces)

    # --- solids -------------------------------------------------------------------------------

    def box(self, center, size, material, group=None, rotation=None):
        """An axis-aligned box (optionally turned about its centre)."""
        sx, sy, sz = (s / 2 for s in size)
        corners = [(x * sx, y * sy, z * sz) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
        faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
        m = Matrix.Translation(Vector(center))
        if rotation is not None:
            m = m @ rotation.to_matrix().to_4x4()
        self.add(corners, faces, material, group, m)

    def span(self, lo, hi, material, group=None):
        """A box between two opposite corners."""
        lo, hi = Vector(lo), Vector(hi)
        self.box((lo + hi) / 2, hi - lo, material, group)

    def prism(self, y0, y1, bottom, top, material, group=None, center=(0.0, 0.0), shift=(0.0, 0.0)):
        """A four-sided frustum standing on the XZ plane: `bottom` and `top` are (width, depth);
        `shift` moves the top face relative to the bottom (a lean)."""
        cx, cz = center
        verts = []
        for (w, d), y, (ox, oz) in ((bottom, y0, (0.0, 0.0)), (top, y1, shift)):
            for x, z in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                verts.append((cx + ox + x * w / 2, y, cz + oz + z * d / 2))
        faces = [(0, 1, 2, 3), (4, 5, 6, 7)] + [(i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i) for i in range(4)]
        self.add(verts, faces, material, group)

    def limb(self, p0, p1, r0, r1, material, group=None, sides=8, angle=0.0):
        """A tapered n-sided cylinder from p0 to p1."""
        p0, p1 = Vector(p0), Vector(p1)
        axis = p1 - p0
        turn = rotation_between(UP, axis) if axis.length > 1e-9 else Quaternion()
        m = Matrix.Translation(p0) @ turn.to_matrix().to_4x4()
        length = axis.length
        verts = []
        for y, r in ((0.0, r0), (length, r1)):
            for i in range(sides):
                a = angle + 2 * math.pi * i / sides
                verts.append((r * math.cos(a), y, r * math.sin(a)))
        faces = [tuple(range(sides)), tuple(range(sides, 2 * sides))]
        faces += [(i, (i + 1) % sides, sides + (i + 1) % sides, sides + i) for i in range(sides)]
        self.add(verts, faces, material, group, m)

    def cylinder(self, center, radius, height, material, group=None, sides=8, axis="y", angle=None):
        """A cylinder centred on `center` along a main axis."""
        c = Vector(center)
        d = Vector({"x": (1, 0, 0), "y": (0, 1, 0), "z": (0, 0, 1)}[axis]) * (height / 2)
        self.limb(c - d, c + d, radius, radius, material, group, sides,
                  math.pi / sides if angle is None else angle)

    def ball(self, center, radii, material, group=None, segments=8, rings=5, rotation=None):
        """A UV sphere with flat poles cut off: `rings` bands between two small caps."""
        rx, ry, rz = radii
        verts = []
        for j in range(1, rings + 1):
            t = math.pi * j / (rings + 1)
            y, s = math.cos(t), math.sin(t)
            for i in range(segments):
                a = 2 * math.pi * (i + 0.5) / segments
                verts.append((rx * s * math.cos(a), ry * y, rz * s * math.sin(a)))
        verts.append((0.0, ry, 0.0))
        verts.append((0.0, -ry, 0.0))
        top, bottom = len(verts) - 2, len(verts) - 1
        faces = []
        for i in range(segments):
            n = (i + 1) % segments
            faces.append((top, n, i))
            faces.append((bottom, (rings - 1) * segments + i, (rings - 1) * segments + n))
            for j in range(rings - 1):
                a, b = j * segments, (j + 1) * segments
                faces.append((a + i, a + n, b + n, b + i))
        m = Matrix.Translation(Vector(center))
        if rotation is not None:
            m = m @ rotation.to_matrix().to_4x4()
        self.add(verts, faces, material, group, m)

    def wedge(self, lo, hi, material, group=None):
        """A ramp between two corners: full height at -Z, zero at +Z (a slope rising to -Z)."""
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        verts = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1), (x0, y1, z0), (x1, y1, z0)]
        faces = [(0, 1, 2, 3), (0, 4, 5, 1), (3, 2, 5, 4), (0, 3, 4), (1, 5, 2)]
        self.add(verts, faces, material, group)

    def polygon_prism(self, points, y0, y1, material, group=None):
        """A convex polygon in XZ extruded from y0 to y1."""
        n = len(points)
        verts = [(x, y0, z) for x, z in points] + [(x, y1, z) for x, z in points]
        faces = [tuple(range(n)), tuple(range(n, 2 * n))]
        faces += [(i, (i + 1) % n, n + (i + 1) % n, n + i) for i in range(n)]
        self.add(verts, faces, material, group)


def turn_x(deg):
    return Quaternion((1.0, 0.0, 0.0), math.radians(deg))


def turn_y(deg):
    return Quaternion((0.0, 1.0, 0.0), math.radians(deg))


def turn_z(deg):
    return Quaternion((0.0, 0.0, 1.0), math.radians(deg))
