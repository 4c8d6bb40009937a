# Writes the Blender-made COLLADA fixtures into the folder given after "--".
# Run by make_fixtures.sh; needs Blender 3.4 (Debian "blender").
import bpy
import bmesh
import json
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


def export(name, transforms="matrix", apply_modifiers=True):
    bpy.context.view_layer.update()
    bpy.ops.wm.collada_export(
        filepath=os.path.join(out, name),
        apply_modifiers=apply_modifiers,
        triangulate=False,
        use_texture_copies=False,
        selected=False,
        export_object_transformation_type_selection=transforms,
    )


def dump(name, skinned=None):
    """Every object's matrix_world (row by row) and, for a skinned mesh, its evaluated
    vertices in world space, in the pose the file holds."""
    bpy.context.view_layer.update()
    data = {"matrix_world": {}}
    for obj in bpy.context.scene.objects:
        data["matrix_world"][obj.name] = [list(row) for row in obj.matrix_world]
    if skinned is not None:
        graph = bpy.context.evaluated_depsgraph_get()
        evaluated = skinned.evaluated_get(graph)
        mesh = evaluated.to_mesh()
        data["skinned_world_vertices"] = [list(evaluated.matrix_world @ v.co) for v in mesh.vertices]
        evaluated.to_mesh_clear()
    with open(os.path.join(out, name), "w") as file:
        json.dump(data, file, indent=1)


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


# A node hierarchy: a cube, a cone under it, and a second placement of the cube's mesh under
# the cone.
def hierarchy(transforms):
    clear_scene()
    bpy.ops.mesh.primitive_cube_add(size=1.0)
    parent = bpy.context.active_object
    parent.name = "Parent"
    parent.location = (1.0, 2.0, 3.0)
    parent.rotation_euler = (0.3, 0.2, 0.5)
    parent.scale = (1.0, 2.0, 1.0)
    bpy.ops.mesh.primitive_cone_add(vertices=5)
    child = bpy.context.active_object
    child.name = "Child"
    child.parent = parent
    child.location = (0.0, 1.0, 0.5)
    child.rotation_euler = (0.0, 0.7, 0.0)
    twin = bpy.data.objects.new("Twin", parent.data)
    bpy.context.scene.collection.objects.link(twin)
    twin.parent = child
    twin.location = (-3.0, 0.0, 0.0)
    twin.rotation_euler = (0.5, 0.0, 0.0)
    export("blender_%s_nodes.dae" % transforms, transforms=transforms)
    dump("blender_%s_nodes.json" % transforms)


# Blender 3.4 writes matrix elements whatever its transformation-type option says, so only
# the matrix form is made.
hierarchy("matrix")

# An armature of two bones and a column skinned to it with automatic weights.
clear_scene()
bpy.ops.object.armature_add(location=(0.0, 0.0, 0.0))
armature = bpy.context.active_object
armature.name = "Armature"
bpy.ops.object.mode_set(mode="EDIT")
root = armature.data.edit_bones[0]
root.name = "Root"
root.head = (0.0, 0.0, 0.0)
root.tail = (0.0, 0.0, 1.0)
tip = armature.data.edit_bones.new("Tip")
tip.head = (0.0, 0.0, 1.0)
tip.tail = (0.0, 0.0, 2.0)
tip.parent = root
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.mesh.primitive_cylinder_add(vertices=8, radius=0.3, depth=2.0, location=(0.0, 0.0, 1.0))
column = bpy.context.active_object
column.name = "Column"
mesh = bmesh.new()
mesh.from_mesh(column.data)
vertical = [e for e in mesh.edges if abs(e.verts[0].co.z - e.verts[1].co.z) > 1.0]
bmesh.ops.subdivide_edges(mesh, edges=vertical, cuts=5, use_grid_fill=True)
mesh.to_mesh(column.data)
mesh.free()
bpy.ops.object.select_all(action="DESELECT")
column.select_set(True)
armature.select_set(True)
bpy.context.view_layer.objects.active = armature
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
# Blender 3.4 writes the joints' rest matrices, so the armature stays at rest: the file's pose.
export("blender_skin.dae", apply_modifiers=False)
dump("blender_skin.json", skinned=column)
