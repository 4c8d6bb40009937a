# Writes the Blender-made COLLADA fixtures into the folder given after "--".
# Run by make_fixtures.sh; needs Blender 3.4 (Debian "blender").
import bpy
import bmesh
import os
import sys

out = sys.argv[sys.argv.index("--") + 1]


def clear_scene():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    for block in (bpy.data.meshes, bpy.data.materials, bpy.data.armatures):
        for item in list(block):
            block.remove(item)


def material(name, rgb):
    mat = bpy.data.materials.new(name)
    mat.diffuse_color = (*rgb, 1.0)
    return mat


def export(name):
    bpy.ops.wm.collada_export(
        filepath=os.path.join(out, name),
        apply_modifiers=True,
        triangulate=False,
        use_texture_copies=False,
        selected=False,
    )


# Quads and n-gons with normals, UVs and two materials: a cube whose top face has the
# second material, and a hexagonal prism (two 6-corner caps) beside it.
clear_scene()
bpy.ops.mesh.primitive_cube_add(size=2.0, location=(0.0, 0.0, 0.0))
cube = bpy.context.active_object
cube.name = "Cube"
cube.data.materials.append(material("Red", (0.8, 0.1, 0.1)))
cube.data.materials.append(material("Blue", (0.1, 0.1, 0.8)))
for poly in cube.data.polygons:
    poly.material_index = 1 if poly.normal.z > 0.5 else 0
bpy.ops.mesh.primitive_cylinder_add(vertices=6, radius=1.0, depth=2.0, location=(4.0, 1.0, 0.5))
prism = bpy.context.active_object
prism.name = "Prism"
prism.data.materials.append(bpy.data.materials["Blue"])
bpy.ops.object.shade_smooth()
# Node transforms are read later; with the placement baked into the mesh, the geometry alone
# gives the world positions that assimp writes.
bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.transform_apply(location=True, rotation=True, scale=True)
export("blender_ngons.dae")
