"""Renders contact sheets of .glb files for a look by eye (not part of the build):

    blender -b --factory-startup -P scripts/models/preview.py -- OUT.png FILE.glb[:CLIP@SECONDS,...] ...

Each file is imported the way any glTF reader would see it and drawn in Blender's workbench
from the front, a little to the model's right and above; for a skinned file, each CLIP@SECONDS
draws that moment of that clip. PREVIEW_FROM=x,y,z sets the direction the camera looks from and
PREVIEW_BOX=x0,y0,z0,x1,y1,z1 the box it frames (glTF axes)."""

import math
import os
import sys

import bpy
import numpy
from mathutils import Vector

# Blender 3.4's glTF importer still says np.bool, which numpy 1.24 dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def clear():
    for coll in (bpy.data.objects, bpy.data.meshes, bpy.data.armatures, bpy.data.actions, bpy.data.materials,
                 bpy.data.cameras, bpy.data.lights, bpy.data.images):
        for b in list(coll):
            coll.remove(b)


def render(path, clip, seconds, out, view):
    clear()
    scene = bpy.context.scene
    scene.render.fps = 30  # the importer turns seconds into frames at the scene's rate
    bpy.ops.import_scene.gltf(filepath=path)
    arm = next((o for o in scene.objects if o.type == "ARMATURE"), None)
    if arm is not None and clip:
        act = next(a for a in bpy.data.actions if a.name == clip or a.name.startswith(clip + "_rig"))
        arm.animation_data_create()
        for t in list(arm.animation_data.nla_tracks):
            arm.animation_data.nla_tracks.remove(t)
        arm.animation_data.action = act
        scene.frame_set(int(round(seconds * 30)))
    bpy.context.view_layer.update()
    lo, hi = Vector((1e9,) * 3), Vector((-1e9,) * 3)
    deps = bpy.context.evaluated_depsgraph_get()
    for o in scene.objects:
        if o.type != "MESH":
            continue
        ev = o.evaluated_get(deps)
        me = ev.to_mesh()
        for v in me.vertices:
            p = ev.matrix_world @ v.co
            lo = Vector(map(min, lo, p))
            hi = Vector(map(max, hi, p))
        ev.to_mesh_clear()
    if view == "char":
        lo, hi = Vector((-0.7, -0.7, 0)), Vector((0.7, 0.7, 2.0))
        if clip and clip.startswith("death"):
            lo, hi = Vector((-1.0, -0.8, 0)), Vector((1.0, 3.0, 0.6))
    if os.environ.get("PREVIEW_BOX"):  # glTF axes: x0,y0,z0,x1,y1,z1
        b = [float(v) for v in os.environ["PREVIEW_BOX"].split(",")]
        lo, hi = Vector((b[0], -b[5], b[1])), Vector((b[3], -b[2], b[4]))
    centre, radius = (lo + hi) / 2, max((hi - lo).length / 2, 0.05)
    cam_data = bpy.data.cameras.new("cam")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = radius * 2.1
    cam = bpy.data.objects.new("cam", cam_data)
    scene.collection.objects.link(cam)
    # glTF +Z (front) is Blender -Y: look from the front-left, a little above
    g = [float(v) for v in os.environ.get("PREVIEW_FROM", "0.55,0.45,1").split(",")]  # glTF axes
    d = Vector((g[0], -g[2], g[1])).normalized()
    cam.location = centre + d * radius * 4
    cam.rotation_euler = (-d).to_track_quat("-Z", "Y").to_euler()
    cam_data.clip_end = radius * 10
    scene.camera = cam
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.rotation_euler = (math.radians(40), math.radians(10), math.radians(30))
    scene.collection.objects.link(sun)
    world = bpy.data.worlds.get("World") or bpy.data.worlds.new("World")
    scene.world = world
    world.color = (0.4, 0.45, 0.5)
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "STUDIO"
    scene.display.shading.color_type = "MATERIAL"
    scene.display.shading.show_shadows = False
    scene.render.resolution_x = scene.render.resolution_y = 256
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    out, items = args[0], args[1:]
    tiles = []
    for item in items:
        path, _, clips = item.partition(":")
        view = "char" if clips or "skin" in open(path, "rb").read(4096).decode("latin-1") else "obj"
        for c in (clips.split(",") if clips else [""]):
            clip, _, sec = c.partition("@")
            tile = "/tmp/preview_tile_%d.png" % len(tiles)
            render(path, clip, float(sec or 0), tile, view)
            tiles.append(tile)
    # stitch tiles into one sheet, 6 per row
    imgs = [bpy.data.images.load(t) for t in tiles]
    cols = min(6, len(imgs))
    rows = (len(imgs) + cols - 1) // cols
    W = H = 256
    sheet = bpy.data.images.new("sheet", W * cols, H * rows)
    px = [0.0] * (W * cols * H * rows * 4)
    for n, im in enumerate(imgs):
        src = list(im.pixels)
        cx, cy = n % cols, rows - 1 - n // cols
        for y in range(H):
            row = src[y * W * 4:(y + 1) * W * 4]
            start = ((cy * H + y) * W * cols + cx * W) * 4
            px[start:start + W * 4] = row
    sheet.pixels = px
    sheet.filepath_raw = out
    sheet.file_format = "PNG"
    sheet.save()


main()
