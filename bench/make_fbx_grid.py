# The FBX benchmark's grid as Blender 3.4.1 exports it (the test fixtures' exporter): 708 x 708
# vertices (about a million triangles) with UVs and two materials by polygon, about 23 MB, not
# committed. fbx_bench writes the same grid itself at start (FbxGrid.h); this file checks that
# one against a real exporter's:
#   blender -b --factory-startup --python make_fbx_grid.py -- <output.fbx>
#   QUORIN_FBX_BENCH_FILE=<output.fbx> build/default/bench/fbx_bench
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
side = 708
verts = [(x * 0.01, y * 0.01, ((x * y) % 97) * 0.001) for y in range(side) for x in range(side)]
faces = [(y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x)
         for y in range(side - 1) for x in range(side - 1)]
mesh = bpy.data.meshes.new("Grid")
mesh.from_pydata(verts, [], faces)
uv = mesh.uv_layers.new(name="UVMap")
for loop in mesh.loops:
    co = mesh.vertices[loop.vertex_index].co
    uv.data[loop.index].uv = (co.x / 7.07, co.y / 7.07)
for name in ("Left", "Right"):
    mesh.materials.append(bpy.data.materials.new(name))
for poly in mesh.polygons:
    poly.material_index = 0 if poly.center.x < 3.5 else 1
mesh.update()
obj = bpy.data.objects.new("Grid", mesh)
bpy.context.scene.collection.objects.link(obj)
bpy.ops.export_scene.fbx(filepath=out, axis_forward="-Z", axis_up="Y",
                         apply_scale_options="FBX_SCALE_UNITS", add_leaf_bones=False,
                         bake_anim=False)
