# Makes the Blender mesh and material fixtures of the FBX tests.
#   blender -b --factory-startup --python make_mesh_fixtures.py -- <output folder>
# Blender 3.4.1. Writes meshes.fbx (exported as the node fixtures are) with:
#   Cube      a cube whose six quads carry two materials by polygon ("Red", "Green")
#   Ngons     a pentagon and a concave hexagon, with UVs
#   Textured  a quad whose material "Painted" has images on Base Color, Normal and Alpha
#   ShareA/B  two quads sharing the material "Shared"
#   Smooth    a smooth-shaded cube; the cube above is flat-shaded
# the three images in textures/, and meshes_corners.txt: per polygon corner, the object,
# the polygon's material and the corner's evaluated world-space position (Blender's Z-up).
import math
import os
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
os.makedirs(os.path.join(out, "textures"), exist_ok=True)

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene


def material(name, colour):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    mat.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = colour
    return mat


def mesh_object(name, verts, faces, materials=(), smooth=False):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    uv = mesh.uv_layers.new(name="UVMap")
    for loop in mesh.loops:
        co = mesh.vertices[loop.vertex_index].co
        uv.data[loop.index].uv = (co.x * 0.25 + 0.5, co.y * 0.25 + 0.5)
    for poly in mesh.polygons:
        poly.use_smooth = smooth
    for mat in materials:
        mesh.materials.append(mat)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)
    return obj


def image(name):
    img = bpy.data.images.new(name, 4, 4)
    img.pixels = [0.5] * (4 * 4 * 4)
    img.filepath_raw = os.path.join(out, "textures", name + ".png")
    img.file_format = "PNG"
    img.save()
    return img


cube_verts = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
cube_faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
red = material("Red", (0.8, 0.1, 0.1, 1.0))
green = material("Green", (0.1, 0.8, 0.1, 1.0))
cube = mesh_object("Cube", cube_verts, cube_faces, (red, green))
for i, poly in enumerate(cube.data.polygons):
    poly.material_index = 0 if i in (0, 1, 4, 5) else 1
cube.location = (1.0, 2.0, 3.0)
cube.rotation_euler = (math.radians(20), math.radians(-35), math.radians(50))
cube.scale = (1.0, 2.0, 0.5)

pentagon = [(math.cos(2 * math.pi * k / 5), math.sin(2 * math.pi * k / 5), 0.0) for k in range(5)]
hexagon = [(3.0, 0.0, 0.0), (6.0, 0.0, 0.0), (6.0, 3.0, 0.0), (4.5, 1.0, 0.0), (3.0, 3.0, 0.0),
           (2.5, 1.5, 0.0)]
ngons = mesh_object("Ngons", pentagon + hexagon, [tuple(range(5)), tuple(range(5, 11))],
                    (material("Plain", (0.5, 0.5, 0.5, 1.0)),))
ngons.location = (-4.0, 0.0, 1.0)
ngons.rotation_euler = (math.radians(70), 0.0, math.radians(15))

painted = material("Painted", (1.0, 1.0, 1.0, 1.0))
nodes = painted.node_tree.nodes
links = painted.node_tree.links
bsdf = nodes["Principled BSDF"]
base = nodes.new("ShaderNodeTexImage")
base.image = image("base")
links.new(base.outputs["Color"], bsdf.inputs["Base Color"])
normal_tex = nodes.new("ShaderNodeTexImage")
normal_tex.image = image("normal")
normal_map = nodes.new("ShaderNodeNormalMap")
links.new(normal_tex.outputs["Color"], normal_map.inputs["Color"])
links.new(normal_map.outputs["Normal"], bsdf.inputs["Normal"])
alpha = nodes.new("ShaderNodeTexImage")
alpha.image = image("alpha")
links.new(alpha.outputs["Color"], bsdf.inputs["Alpha"])
quad = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
textured = mesh_object("Textured", quad, [(0, 1, 2, 3)], (painted,))
textured.location = (0.0, -5.0, 0.0)

shared = material("Shared", (0.2, 0.3, 0.9, 1.0))
share_a = mesh_object("ShareA", quad, [(0, 1, 2, 3)], (shared,))
share_a.location = (5.0, 5.0, 0.0)
share_b = mesh_object("ShareB", quad, [(0, 1, 2, 3)], (shared,))
share_b.location = (8.0, 5.0, 0.0)
share_b.rotation_euler = (0.0, math.radians(90), 0.0)

smooth = mesh_object("Smooth", cube_verts, cube_faces, smooth=True)
smooth.location = (-5.0, -5.0, 0.0)

bpy.context.view_layer.update()
depsgraph = bpy.context.evaluated_depsgraph_get()
with open(os.path.join(out, "meshes_corners.txt"), "w") as f:
    for obj in (cube, ngons, textured, share_a, share_b, smooth):
        evaluated = obj.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        for poly in mesh.polygons:
            mat = obj.material_slots[poly.material_index].material.name if obj.material_slots else "-"
            for loop_index in poly.loop_indices:
                co = obj.matrix_world @ mesh.vertices[mesh.loops[loop_index].vertex_index].co
                f.write("%s %s %.9g %.9g %.9g\n" % (obj.name, mat, co.x, co.y, co.z))
        evaluated.to_mesh_clear()

bpy.ops.export_scene.fbx(filepath=os.path.join(out, "meshes.fbx"), axis_forward="-Z", axis_up="Y",
                         apply_scale_options="FBX_SCALE_UNITS", add_leaf_bones=False,
                         bake_anim=False, path_mode="RELATIVE")
