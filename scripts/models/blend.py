"""The Blender side: an empty scene, materials by name, Shapes turned into objects, and the
export to .glb with everything that would differ between runs taken out."""

import os

import bmesh
import bpy
from mathutils import Matrix, Vector

import glb

GENERATOR = "Gatebreak scripts/models/make_models.py"

# glTF axes to Blender's: glTF (x, y, z) is Blender (x, -z, y); the exporter turns it back.
TO_BLENDER = Matrix(((1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1)))

# The shared material names with the looks assets/materials.json gives them (linear colour,
# roughness, metallic, emission), so that a file shows in any viewer as the game draws it; the
# game looks these up by name. OWN are names of this set alone (sRGB hex): the characters'
# cloths, hair and armour, and an opaque car glass, drawn with the file's own colours.
LIBRARY = {
    "asphalt": ((0.09, 0.09, 0.1), 0.95, 0, 0),
    "road_line": ((0.85, 0.82, 0.7), 0.8, 0, 0),
    "pavement": ((0.42, 0.41, 0.39), 0.9, 0, 0),
    "kerb": ((0.55, 0.54, 0.52), 0.85, 0, 0),
    "grass": ((0.16, 0.32, 0.08), 0.95, 0, 0),
    "dirt": ((0.3, 0.21, 0.12), 1, 0, 0),
    "sand": ((0.7, 0.6, 0.4), 0.95, 0, 0),
    "concrete": ((0.5, 0.5, 0.48), 0.9, 0, 0),
    "plaster_white": ((0.8, 0.79, 0.76), 0.85, 0, 0),
    "plaster_cream": ((0.8, 0.72, 0.55), 0.85, 0, 0),
    "plaster_ochre": ((0.72, 0.5, 0.22), 0.85, 0, 0),
    "brick_red": ((0.5, 0.18, 0.11), 0.9, 0, 0),
    "brick_brown": ((0.36, 0.22, 0.14), 0.9, 0, 0),
    "glass": ((0.55, 0.7, 0.78), 0.05, 0, 0),
    "window_dark": ((0.06, 0.08, 0.11), 0.15, 0.2, 0),
    "wood": ((0.45, 0.29, 0.15), 0.75, 0, 0),
    "wood_dark": ((0.22, 0.13, 0.07), 0.75, 0, 0),
    "metal_dark": ((0.14, 0.14, 0.15), 0.45, 1, 0),
    "metal_light": ((0.6, 0.61, 0.63), 0.35, 1, 0),
    "roof_tar": ((0.12, 0.12, 0.12), 0.95, 0, 0),
    "roof_tile": ((0.52, 0.2, 0.12), 0.8, 0, 0),
    "stone": ((0.48, 0.46, 0.42), 0.9, 0, 0),
    "stone_dark": ((0.26, 0.25, 0.24), 0.9, 0, 0),
    "marble": ((0.86, 0.85, 0.82), 0.2, 0, 0),
    "gold": ((1, 0.77, 0.34), 0.25, 1, 0),
    "water": ((0.05, 0.2, 0.28), 0.05, 0, 0),
    "foliage": ((0.1, 0.28, 0.06), 0.9, 0, 0),
    "bark": ((0.24, 0.16, 0.09), 0.95, 0, 0),
    "cloth_red": ((0.55, 0.06, 0.05), 0.9, 0, 0),
    "cloth_blue": ((0.06, 0.12, 0.45), 0.9, 0, 0),
    "canvas": ((0.55, 0.5, 0.38), 0.95, 0, 0),
    "car_paint_yellow": ((0.9, 0.62, 0.02), 0.3, 0, 0),
    "car_paint_red": ((0.6, 0.03, 0.03), 0.3, 0, 0),
    "car_paint_blue": ((0.04, 0.12, 0.55), 0.3, 0, 0),
    "car_paint_black": ((0.02, 0.02, 0.02), 0.25, 0, 0),
    "car_paint_white": ((0.85, 0.85, 0.85), 0.3, 0, 0),
    "tyre": ((0.03, 0.03, 0.03), 0.9, 0, 0),
    "chrome": ((0.9, 0.9, 0.92), 0.08, 1, 0),
    "skin": ((0.72, 0.5, 0.38), 0.7, 0, 0),
    "lamp_glow": ((1, 0.9, 0.65), 0.5, 0, 4, (1, 0.85, 0.55)),
}

OWN = {  # name: (sRGB colour, roughness, metallic)
    "cloth_navy": ("18223f", 0.85, 0.0),
    "cloth_black": ("1c1c20", 0.85, 0.0),
    "cloth_grey": ("6f7378", 0.8, 0.0),
    "cloth_white": ("e6e6e2", 0.85, 0.0),
    "cloth_olive": ("5a6b2e", 0.85, 0.0),
    "cloth_khaki": ("b9a67a", 0.85, 0.0),
    "cloth_brown": ("5b4634", 0.85, 0.0),
    "cloth_sky": ("86b4dc", 0.85, 0.0),
    "cloth_coral": ("e0604e", 0.85, 0.0),
    "cloth_yellow": ("e8b830", 0.85, 0.0),
    "denim": ("34507a", 0.85, 0.0),
    "coat_brown": ("3e2c24", 0.75, 0.0),
    "leather_black": ("151517", 0.5, 0.0),
    "leather_brown": ("5a3820", 0.6, 0.0),
    "armour_bronze": ("8a6428", 0.4, 0.7),
    "hair_dark": ("2a1e16", 0.8, 0.0),
    "hair_blond": ("c8a25a", 0.8, 0.0),
    "hair_grey": ("9a9692", 0.8, 0.0),
    "car_glass": ("7d98a8", 0.1, 0.0),
}


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def reset():
    """An empty scene at 30 frames a second; data blocks of the previous file are purged too,
    so names never pick up a '.001'."""
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.armatures, bpy.data.actions,
                       bpy.data.materials, bpy.data.cameras, bpy.data.lights, bpy.data.images):
        for block in list(collection):
            collection.remove(block)
    scene = bpy.context.scene
    scene.render.fps = 30
    scene.frame_start = 0
    scene.frame_end = 0


def material(name):
    found = bpy.data.materials.get(name)
    if found is not None:
        return found
    if name in LIBRARY:
        rgb, roughness, metallic, emission, *glow = LIBRARY[name]
    else:
        colour, roughness, metallic = OWN[name]
        rgb, emission, glow = [srgb_to_linear(int(colour[i:i + 2], 16) / 255.0) for i in (0, 2, 4)], 0, ()
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if emission:
        bsdf.inputs["Emission"].default_value = (*glow[0], 1.0)
        bsdf.inputs["Emission Strength"].default_value = float(emission)
    mat.diffuse_color = (*rgb, 1.0)
    mat.use_backface_culling = True  # every solid is closed: exported as single-sided
    return mat


def mesh_object(name, shape, parent=None):
    """One object holding `shape`, flat shaded, its materials in first-use order."""
    mesh = bpy.data.meshes.new(name)
    verts = [tuple(TO_BLENDER @ v) for v in shape.verts]
    mesh.from_pydata(verts, [], [f for f, _ in shape.faces])
    names = []
    for _, m in shape.faces:
        if m not in names:
            names.append(m)
    for m in names:
        mesh.materials.append(material(m))
    for poly, (_, m) in zip(mesh.polygons, shape.faces):
        poly.material_index = names.index(m)
        poly.use_smooth = False
    bm = bmesh.new()
    bm.from_mesh(mesh)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(mesh)
    bm.free()
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


def empty(name, position, parent=None):
    """A marker node (no mesh) at a point given in glTF axes."""
    obj = bpy.data.objects.new(name, None)
    obj.location = TO_BLENDER.to_3x3() @ Vector(position)
    bpy.context.scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


def export(path, animations=False):
    bpy.context.view_layer.update()
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", export_yup=True, export_apply=False,
        export_texcoords=False, export_normals=True, export_colors=False, export_cameras=False,
        export_lights=False, export_extras=False, export_materials="EXPORT",
        export_animations=animations, export_frame_range=False, export_force_sampling=True,
        export_nla_strips=True, export_optimize_animation_size=True, export_skins=animations,
        export_def_bones=False, export_reset_pose_bones=True, export_morph=False,
        use_selection=False)
    scrub(path)


def scrub(path):
    """Puts our own name in place of the exporter's version string, so that a point release of
    Blender alone does not change every file; the rest of the order follows the scene, which
    is built in a fixed order."""
    doc, binary = glb.read(path)
    doc["asset"] = {"generator": GENERATOR, "version": "2.0"}
    glb.write(path, doc, binary)
