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

# name: (sRGB colour, roughness, metallic, emission strength). The names of the shared material
# list keep its meaning; the rest are the characters' own cloths and finishes.
PALETTE = {
    "asphalt": ("3a3a3c", 0.9, 0.0, 0),
    "road_line": ("e8e4d0", 0.8, 0.0, 0),
    "pavement": ("9a968e", 0.9, 0.0, 0),
    "kerb": ("b0aca4", 0.85, 0.0, 0),
    "grass": ("4f7a32", 0.95, 0.0, 0),
    "dirt": ("7a5a3a", 0.95, 0.0, 0),
    "sand": ("cdb883", 0.95, 0.0, 0),
    "concrete": ("a4a29c", 0.9, 0.0, 0),
    "plaster_white": ("e8e6e0", 0.85, 0.0, 0),
    "plaster_cream": ("e3d6b4", 0.85, 0.0, 0),
    "plaster_ochre": ("c99a4e", 0.85, 0.0, 0),
    "brick_red": ("9a3f2f", 0.9, 0.0, 0),
    "brick_brown": ("6e4a36", 0.9, 0.0, 0),
    "glass": ("6f95ad", 0.05, 0.0, 0),
    "window_dark": ("1e2530", 0.2, 0.0, 0),
    "wood": ("8a5a2b", 0.7, 0.0, 0),
    "wood_dark": ("5a3a1c", 0.7, 0.0, 0),
    "metal_dark": ("3a3e45", 0.45, 0.8, 0),
    "metal_light": ("9aa0a8", 0.35, 0.9, 0),
    "roof_tar": ("2c2c2e", 0.9, 0.0, 0),
    "roof_tile": ("8f4030", 0.8, 0.0, 0),
    "stone": ("8d8a82", 0.9, 0.0, 0),
    "stone_dark": ("5e5b55", 0.9, 0.0, 0),
    "marble": ("e6e2da", 0.2, 0.0, 0),
    "gold": ("d4a83a", 0.3, 1.0, 0),
    "water": ("2d5d7a", 0.1, 0.0, 0),
    "foliage": ("3f6b2a", 0.9, 0.0, 0),
    "bark": ("5a4030", 0.95, 0.0, 0),
    "cloth_red": ("a3202a", 0.85, 0.0, 0),
    "cloth_blue": ("24386e", 0.85, 0.0, 0),
    "canvas": ("b8a878", 0.9, 0.0, 0),
    "car_paint_yellow": ("e0b020", 0.35, 0.0, 0),
    "car_paint_red": ("b01c1c", 0.35, 0.0, 0),
    "car_paint_blue": ("1f4fa0", 0.35, 0.0, 0),
    "car_paint_black": ("141517", 0.3, 0.0, 0),
    "car_paint_white": ("e8e8e6", 0.35, 0.0, 0),
    "tyre": ("1a1a1a", 0.9, 0.0, 0),
    "chrome": ("d0d4d8", 0.15, 1.0, 0),
    "skin": ("d9a37f", 0.7, 0.0, 0),
    "lamp_glow": ("ffe8a0", 0.5, 0.0, 4),
    # characters' own
    "cloth_navy": ("18223f", 0.85, 0.0, 0),
    "cloth_black": ("1c1c20", 0.85, 0.0, 0),
    "cloth_grey": ("6f7378", 0.8, 0.0, 0),
    "cloth_white": ("e6e6e2", 0.85, 0.0, 0),
    "cloth_olive": ("5a6b2e", 0.85, 0.0, 0),
    "cloth_khaki": ("b9a67a", 0.85, 0.0, 0),
    "cloth_brown": ("5b4634", 0.85, 0.0, 0),
    "cloth_sky": ("86b4dc", 0.85, 0.0, 0),
    "cloth_coral": ("e0604e", 0.85, 0.0, 0),
    "cloth_yellow": ("e8b830", 0.85, 0.0, 0),
    "denim": ("34507a", 0.85, 0.0, 0),
    "coat_brown": ("3e2c24", 0.75, 0.0, 0),
    "leather_black": ("151517", 0.5, 0.0, 0),
    "leather_brown": ("5a3820", 0.6, 0.0, 0),
    "armour_bronze": ("8a6428", 0.4, 0.7, 0),
    "hair_dark": ("2a1e16", 0.8, 0.0, 0),
    "hair_blond": ("c8a25a", 0.8, 0.0, 0),
    "hair_grey": ("9a9692", 0.8, 0.0, 0),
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
    colour, roughness, metallic, emission = PALETTE[name]
    rgb = [srgb_to_linear(int(colour[i:i + 2], 16) / 255.0) for i in (0, 2, 4)]
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if emission:
        bsdf.inputs["Emission"].default_value = (*rgb, 1.0)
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
