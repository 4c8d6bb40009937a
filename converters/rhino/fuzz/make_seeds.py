#!/usr/bin/env python3
"""Writes the seeds of the Rhino conversion fuzzer: small version-4 3DM files whose blocks
place blocks. The layout follows the 3DM chunk format (chunk lengths of 4 bytes, CRC-32 over a
chunk's own bytes, nested chunks excluded).

    python3 make_seeds.py     (writes seeds/*.3dm beside this script)
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

MESH_CLASS = "4ED7D4E4-E947-11D3-BFE5-0010830122F0"
NURBS_SURFACE_CLASS = "4ED7D4DE-E947-11D3-BFE5-0010830122F0"
INSTANCE_REF_CLASS = "F9CFB638-B9D4-4340-87E3-C56E7865D96A"
IDEF_CLASS = "26F8BFF6-2618-417F-A158-153D64A94989"
LAYER_CLASS = "95809813-E985-11D3-BFE5-0010830122F0"


class Body:
    """The data of one chunk: raw fields (in its CRC) and nested chunks (not)."""

    def __init__(self):
        self.data = b""
        self.crc = 0

    def raw(self, more):
        self.data += more
        self.crc = zlib.crc32(more, self.crc)
        return self

    def u8(self, v):
        return self.raw(struct.pack("<B", v))

    def i32(self, v):
        return self.raw(struct.pack("<i", v))

    def u32(self, v):
        return self.raw(struct.pack("<I", v))

    def f32(self, v):
        return self.raw(struct.pack("<f", v))

    def f64(self, v):
        return self.raw(struct.pack("<d", v))

    def zeros(self, n):
        return self.raw(bytes(n))

    def uuid(self, text):
        h = bytes.fromhex(text.replace("-", ""))
        return self.raw(h[3::-1] + h[5:3:-1] + h[7:5:-1] + h[8:])

    def wstring(self, text):
        if not text:
            return self.u32(0)
        self.u32(len(text) + 1)
        for c in text:
            self.raw(struct.pack("<H", ord(c)))
        return self.raw(b"\0\0")

    def nest(self, chunk):
        self.data += chunk
        return self


def long_chunk(typecode, body):
    with_crc = typecode & 0x8000
    out = struct.pack("<II", typecode, len(body.data) + (4 if with_crc else 0)) + body.data
    return out + struct.pack("<I", body.crc) if with_crc else out


def short_chunk(typecode, value):
    return struct.pack("<Ii", typecode, value)


def table(typecode, records):
    body = Body()
    for record in records:
        body.nest(record)
    return long_chunk(typecode, body.nest(short_chunk(0xFFFFFFFF, 0)))


def class_record(class_uuid, data):
    outer = Body().nest(long_chunk(0x0002FFFB, Body().uuid(class_uuid)))
    outer.nest(long_chunk(0x0002FFFC, data)).nest(short_chunk(0x80027FFF, 0))
    return long_chunk(0x00027FFA, outer)


def attributes(uuid, mode):
    b = Body().u8(0x18).uuid(uuid).i32(0).i32(-1).u32(0).zeros(20)
    b.i32(1).u8(mode).u8(0).u8(0).u8(0).u8(0).wstring("").wstring("").i32(0).u8(1)
    return b


def object_record(class_chunk, uuid, mode, type_hint):
    b = Body().nest(short_chunk(0x82000071, type_hint)).nest(class_chunk)
    b.nest(long_chunk(0x02008072, attributes(uuid, mode))).nest(short_chunk(0x8200007F, 0))
    return long_chunk(0x20008070, b)


def triangle_mesh():
    b = Body().u8(0x10).i32(3).i32(1).zeros(80 + 64).i32(-1).u8(0).zeros(4).i32(4)
    for corner in (0, 1, 2, 2):
        b.i32(corner)
    b.i32(3)
    for v in ((0, 0, 0), (1, 0, 0), (0, 1, 0)):
        for c in v:
            b.f32(c)
    return b.i32(0).i32(0).i32(0).i32(0)


def nurbs_surface():
    """Degree 2 by 1, three by two control points, clamped."""
    b = Body().u8(0x10).i32(3).i32(0)
    b.i32(3).i32(2).i32(3).i32(2).i32(0).i32(0).zeros(48)
    for knots in ((0, 0, 1, 1), (0, 1)):
        b.i32(len(knots))
        for k in knots:
            b.f64(k)
    b.i32(6)
    for i in range(3):
        for j in range(2):
            b.f64(i).f64(j).f64(i * j * 0.5)
    return b


def instance_ref(idef_uuid, dx):
    b = Body().u8(0x10).uuid(idef_uuid)
    for i in range(16):
        b.f64(1.0 if i % 5 == 0 else (dx if i == 3 else 0.0))
    return b.zeros(48)


def idef(uuid, members, name):
    b = Body().u8(0x10).uuid(uuid).i32(len(members))
    for m in members:
        b.uuid(m)
    b.wstring(name).wstring("").wstring("").wstring("").zeros(48).u32(0).wstring("")
    return long_chunk(0x20008076, Body().nest(class_record(IDEF_CLASS, b)))


def layer():
    b = Body().u8(0x15).i32(0).i32(0).i32(0).i32(-1).i32(0)
    b.u8(90).u8(120).u8(200).u8(0).zeros(20).wstring("Default")
    b.u8(1).i32(-1).u32(0).f64(0).u8(0).uuid("AAAAAAAA-0000-0000-0000-000000000001")
    return long_chunk(0x20008050, Body().nest(class_record(LAYER_CLASS, b)))


def block_file(fan, levels):
    """A mesh and a surface in a block, `levels` blocks each placing the one below `fan`
    times, one placement of the top block."""
    uuid = lambda group, n: "%08X-0000-0000-0000-%012d" % (group, n)
    objects = [
        object_record(class_record(MESH_CLASS, triangle_mesh()), uuid(0xCCCCCCCC, 0), 3, 0x20),
        object_record(class_record(NURBS_SURFACE_CLASS, nurbs_surface()), uuid(0xCCCCCCCC, 1),
                      3, 0x08),
    ]
    idefs = [idef(uuid(0xDDDDDDDD, 0), [uuid(0xCCCCCCCC, 0), uuid(0xCCCCCCCC, 1)], "D0")]
    n = 0
    for level in range(1, levels + 1):
        members = []
        for i in range(fan):
            members.append(uuid(0xEEEEEEEE, n))
            objects.append(object_record(
                class_record(INSTANCE_REF_CLASS, instance_ref(uuid(0xDDDDDDDD, level - 1), i)),
                members[-1], 3, 0x1000))
            n += 1
        idefs.append(idef(uuid(0xDDDDDDDD, level), members, "D%d" % level))
    objects.append(object_record(
        class_record(INSTANCE_REF_CLASS, instance_ref(uuid(0xDDDDDDDD, levels), 0)),
        uuid(0xFFFFFFFF, 0), 0, 0x1000))

    out = b"3D Geometry File Format " + b"       4"
    out += long_chunk(0x00000001, Body().raw(b"seed\n\x1a\0"))
    out += table(0x10000014, [short_chunk(0xA0000026, 200612060)])
    out += table(0x10000015, [])
    out += table(0x10000010, [])
    out += table(0x10000011, [layer()])
    out += table(0x10000021, idefs)
    out += table(0x10000013, objects)
    return out + long_chunk(0x00007FFF, Body().u32(len(out) + 12))


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "seeds"), exist_ok=True)
    for name, fan, levels in (("blocks_3x3_v4.3dm", 3, 3), ("blocks_2x6_v4.3dm", 2, 6)):
        with open(os.path.join(HERE, "seeds", name), "wb") as f:
            f.write(block_file(fan, levels))
