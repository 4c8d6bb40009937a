# Makes the Blender animation fixtures of the FBX tests.
#   blender -b --factory-startup --python make_animation_fixtures.py -- <output folder>
# Blender 3.4.1, 30 frames a second, frames 0 to 20, exported as the other fixtures are, with
# every frame baked (no simplification). Writes animated.fbx with:
#   Mover     a cube moved over frames 0-10 and turned over frames 10-20
#   Shaped    a quad grid whose shape key "Lift" goes from 0 % at frame 0 to 100 % at frame 10
#             (Bezier, so 50 % at frame 5) and back to 40 % at frame 20
#   Skinned   an eight-sided cylinder under the armature "Rig" (bones "Lower" and "Upper"),
#             the lower ring on "Lower", the upper ring on "Upper", the rings between shared
#             (one of them with weights adding up to 0.5); both bones turn over the take
# and animated_frames.txt: for every frame, each object's matrix_world ("M <frame> <object>"
# and 16 numbers row by row) and, for Shaped and Skinned, the evaluated world-space position
# of every polygon corner in polygon order ("V <frame> <object> x y z"), Blender's Z-up axes.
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
scene.frame_start = 0
scene.frame_end = 20


def mesh_object(name, verts, faces):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)
    return obj


cube_verts = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
cube_faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
mover = mesh_object("Mover", cube_verts, cube_faces)
mover.location = (0.0, 0.0, 0.0)
mover.keyframe_insert("location", frame=0)
mover.location = (3.0, -2.0, 1.5)
mover.keyframe_insert("location", frame=10)
mover.rotation_euler = (0.0, 0.0, 0.0)
mover.keyframe_insert("rotation_euler", frame=10)
mover.rotation_euler = (math.radians(30), math.radians(-20), math.radians(120))
mover.keyframe_insert("rotation_euler", frame=20)

grid_verts = [(x * 0.5, y * 0.5, 0.0) for y in range(3) for x in range(3)]
grid_faces = [(y * 3 + x, y * 3 + x + 1, y * 3 + x + 4, y * 3 + x + 3)
              for y in range(2) for x in range(2)]
shaped = mesh_object("Shaped", grid_verts, grid_faces)
shaped.location = (-3.0, 1.0, 0.5)
shaped.rotation_euler = (math.radians(15), 0.0, math.radians(40))
shaped.shape_key_add(name="Basis")
lift = shaped.shape_key_add(name="Lift")
for i, point in enumerate(lift.data):
    x, y, _ = grid_verts[i]
    point.co = (x + 0.25 * y, y, 2.0 * x + 1.0 if i != 0 else 0.0)
lift.value = 0.0
lift.keyframe_insert("value", frame=0)
lift.value = 1.0
lift.keyframe_insert("value", frame=10)
lift.value = 0.4
lift.keyframe_insert("value", frame=20)

rig_data = bpy.data.armatures.new("Rig")
rig = bpy.data.objects.new("Rig", rig_data)
scene.collection.objects.link(rig)
rig.location = (2.0, 3.0, 0.0)
rig.rotation_euler = (0.0, 0.0, math.radians(30))
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
lower = rig_data.edit_bones.new("Lower")
lower.head = (0.0, 0.0, 0.0)
lower.tail = (0.0, 0.0, 1.0)
upper = rig_data.edit_bones.new("Upper")
upper.head = (0.0, 0.0, 1.0)
upper.tail = (0.0, 0.0, 2.0)
upper.parent = lower
upper.use_connect = True
bpy.ops.object.mode_set(mode="OBJECT")

sides = 8
heights = (0.0, 0.5, 1.0, 1.5, 2.0)
cylinder_verts = [(0.3 * math.cos(2 * math.pi * k / sides), 0.3 * math.sin(2 * math.pi * k / sides), z)
                  for z in heights for k in range(sides)]
cylinder_faces = [(r * sides + k, r * sides + (k + 1) % sides, (r + 1) * sides + (k + 1) % sides,
                   (r + 1) * sides + k) for r in range(len(heights) - 1) for k in range(sides)]
skinned = mesh_object("Skinned", cylinder_verts, cylinder_faces)
skinned.parent = rig
lower_group = skinned.vertex_groups.new(name="Lower")
upper_group = skinned.vertex_groups.new(name="Upper")
ring_weights = ((1.0, 0.0), (0.8, 0.2), (0.25, 0.25), (0.2, 0.8), (0.0, 1.0))
for ring, (w_lower, w_upper) in enumerate(ring_weights):
    indices = [ring * sides + k for k in range(sides)]
    if w_lower > 0.0:
        lower_group.add(indices, w_lower, "REPLACE")
    if w_upper > 0.0:
        upper_group.add(indices, w_upper, "REPLACE")
modifier = skinned.modifiers.new("Armature", "ARMATURE")
modifier.object = rig

for frame, lower_angle, upper_angle in ((0, 0.0, 0.0), (10, 20.0, -45.0), (20, -15.0, 60.0)):
    rig.pose.bones["Lower"].rotation_mode = "XYZ"
    rig.pose.bones["Upper"].rotation_mode = "XYZ"
    rig.pose.bones["Lower"].rotation_euler = (math.radians(lower_angle), 0.0, 0.0)
    rig.pose.bones["Upper"].rotation_euler = (0.0, 0.0, math.radians(upper_angle))
    rig.pose.bones["Lower"].keyframe_insert("rotation_euler", frame=frame)
    rig.pose.bones["Upper"].keyframe_insert("rotation_euler", frame=frame)

with open(os.path.join(out, "animated_frames.txt"), "w") as f:
    for frame in range(scene.frame_start, scene.frame_end + 1):
        scene.frame_set(frame)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        for obj in (mover, shaped, skinned):
            m = obj.matrix_world
            f.write("M %d %s %s\n" % (frame, obj.name,
                                       " ".join("%.9g" % m[r][c] for r in range(4) for c in range(4))))
        for obj in (shaped, skinned):
            evaluated = obj.evaluated_get(depsgraph)
            mesh = evaluated.to_mesh()
            for poly in mesh.polygons:
                for loop_index in poly.loop_indices:
                    co = obj.matrix_world @ mesh.vertices[mesh.loops[loop_index].vertex_index].co
                    f.write("V %d %s %.9g %.9g %.9g\n" % (frame, obj.name, co.x, co.y, co.z))
            evaluated.to_mesh_clear()

scene.frame_set(0)
bpy.ops.export_scene.fbx(filepath=os.path.join(out, "animated.fbx"), axis_forward="-Z",
                         axis_up="Y", apply_scale_options="FBX_SCALE_UNITS", add_leaf_bones=False,
                         bake_anim=True, bake_anim_use_all_bones=True,
                         bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False,
                         bake_anim_force_startend_keying=True, bake_anim_step=1.0,
                         bake_anim_simplify_factor=0.0)
