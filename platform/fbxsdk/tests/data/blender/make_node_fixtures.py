# Makes the Blender node-tree fixtures of the FBX layer's tests.
#   blender -b --factory-startup --python make_node_fixtures.py -- <output folder>
# Blender 3.4.1. Writes nodes_<forward>_<up>.fbx for six axis settings of one scene (an
# empty with a mesh child and grandchild, and a camera), and nodes_world.txt with each
# object's matrix_world (row-major, Blender's Z-up axes), which the tests compare with the
# world matrices our layer computes.
import math
import os
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
os.makedirs(out, exist_ok=True)

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 30
scene.render.fps_base = 1.0

def mesh_object(name, verts, faces):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)
    return obj

root = bpy.data.objects.new("Root", None)
scene.collection.objects.link(root)
root.location = (1.0, 2.0, 3.0)
root.rotation_euler = (math.radians(10), math.radians(20), math.radians(30))
root.scale = (2.0, 1.0, 0.5)

cube_verts = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
cube_faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
child = mesh_object("Child", cube_verts, cube_faces)
child.parent = root
child.location = (0.5, -1.0, 2.0)
child.rotation_mode = "ZXY"
child.rotation_euler = (math.radians(-40), math.radians(15), math.radians(70))
child.scale = (1.0, 3.0, 1.0)

pentagon = [(math.cos(2 * math.pi * k / 5), math.sin(2 * math.pi * k / 5), 0.0) for k in range(5)]
grandchild = mesh_object("Grandchild", pentagon, [(0, 1, 2, 3, 4)])
grandchild.parent = child
grandchild.location = (0.0, 0.0, 1.5)
grandchild.rotation_euler = (math.radians(90), 0.0, math.radians(-25))
grandchild.scale = (0.5, 0.5, 0.5)

camera = bpy.data.objects.new("Cam", bpy.data.cameras.new("Cam"))
scene.collection.objects.link(camera)
camera.location = (7.0, -6.0, 5.0)
camera.rotation_euler = (math.radians(63), 0.0, math.radians(46))

bpy.context.view_layer.update()
with open(os.path.join(out, "nodes_world.txt"), "w") as f:
    for obj in (root, child, grandchild, camera):
        m = obj.matrix_world
        f.write(obj.name + " " + " ".join("%.9g" % m[r][c] for r in range(4) for c in range(4)) + "\n")

settings = [("-Z", "Y"), ("Y", "Z"), ("-Y", "Z"), ("Z", "Y"), ("X", "Z"), ("-X", "-Y")]
for forward, up in settings:
    name = "nodes_%s_%s.fbx" % (forward.replace("-", "m"), up.replace("-", "m"))
    bpy.ops.export_scene.fbx(filepath=os.path.join(out, name), axis_forward=forward, axis_up=up,
                             apply_scale_options="FBX_SCALE_UNITS", add_leaf_bones=False,
                             bake_anim=False)
