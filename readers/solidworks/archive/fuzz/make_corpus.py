#!/usr/bin/env python3
"""Writes the seed corpus of solidworks_archive_fuzzer.

Each seed is: the file version (u16 little-endian), then selector bytes, each followed by
the stream form of what it selects (0 object, 1 string, 2 dynamic array, 3 optional
object array, 4 DWORD array, 5 word-to-string map, 6 byte array, 7 object list, and the
display-list forms read in place: 8 transform, 9 raw transform, 10 box, 11 polyline,
12 polyline group, 13 display item, 14 display list, 15 bucket, and the records the readers
start in place: 16 view bucket, 17 component data, 18 part record, 19 SHD array).

Seeds for selectors 16 to 19 and for the view, layer, line-font and tessellation records
are written with the test stream builder by solidworks_archive_seeds (fuzz/WriteSeeds.cpp,
built in fuzzing builds): solidworks_archive_seeds fuzz/corpus
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack('<H', v)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def i32(v):
    return struct.pack('<i', v)


def f64(*values):
    return b''.join(struct.pack('<d', v) for v in values)


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def transform(rotation=True):
    out = b'\x01' + f64(0, 1, 0, -1, 0, 0, 0, 0, 1) if rotation else b'\x00'
    return out + f64(1, 2, 3) + f64(2.0) + b'\x00'


def raw_transform():
    return f64(1, 0, 0, 0, 1, 0, 0, 0, 1) + i32(1) + i32(0) + f64(4, 5, 6, 1.0) + i32(1) + i32(0)


def polyline(version, points, two_d=False):
    out = i32(1) + i32(2) + i32(3) + i32(len(points))
    if not points:
        return out
    for p in points:
        out += f32(*(p[:2] if two_d else p))
    if version >= 761:
        out += b'\x01' + b'\x05SOLID'
        out += (u16(1) + f32(0.5)) if version >= 4100 else i32(2)
        out += i32(-1)
        if version >= 2688:
            out += i32(1)
    if version >= 916:
        out += i32(1) + i32(1) + bytes(range(8))
    for gate in (2079, 2102, 2749, 2771):
        if version >= gate:
            out += i32(gate)
    return out


def polyline_list(version, items, two_d=False):
    return i32(len(items)) + b''.join(polyline(version, p, two_d) for p in items)


def item(item_type, payload):
    return i32(8 + len(payload)) + i32(item_type) + payload


# Display items of a 4100 file: a point with two ints, a note with per-character widths,
# a text with a transform and per-character values, an unknown type skipped by its size.
ITEMS_4100 = [
    item(1, f64(1, 2, 3) + i32(4) + i32(5)),
    item(7, f64(0, 0, 0) + f64(1, 2) + i32(3) + i32(4) + b'\x02ab' + i32(5) + f64(6, 7)
         + u16(1) + u32(10) + u32(11)),
    item(18, f64(0, 0, 0) + i32(1) + transform() + f64(1.5) + i32(1) + b'\x02xy' + u16(1)
         + i32(2) + u32(1) + u32(2)),
    item(50, b'\xaa' * 8),
    item(16, b''),
]


def display_list(items):
    return u16(len(items)) + b''.join(items)


def bucket(version, two_d=False):
    out = f64(0, 0, 1) + i32(0) + i32(0) + f64(1.0) + i32(25)
    if version >= 1181:
        out += i32(1 if two_d else 0)
        if two_d:
            out += transform(False)
    lists = 1 + (version >= 1858) + 6 + 2 * (version >= 1876) + (version >= 2033)
    for n in range(lists):
        out += polyline_list(version, [[(1, 2, 3)], []] if n == 0 else [], two_d)
    if version < 2650:
        group = i32(-1) + i32(6) + i32(-1) + i32(1) + i32(0)
        if 1860 <= version <= 1866:
            group += i32(0)
        out += i32(1) + group + polyline_list(version, [[(4, 5, 6)]], two_d)
    if version >= 596:
        out += display_list(ITEMS_4100[:1] if version < 4100 else ITEMS_4100)
    if version >= 1216:
        out += display_list([])
    if version >= 1236:
        out += i32(1)
    if version >= 2650:
        out += u16(1) + u16(3) + b'\x01k'
    if version >= 2771:
        out += i32(1) + u16(0) + polyline_list(version, [[(7, 8, 9)]]) + i32(0) * 3
    return out


def user_properties():
    return i32(4) + i32(0) + f32(1.5) + i32(1) + i32(2) + i32(2) + b'\x01n' + i32(5)


def texture(version):
    out = f64(10, 10, *([0] * 10), 45) + b'\x08wood.png' + u16(0) + i32(1)
    return out + (f64(0.5, 0.25) if version >= 3870 else b'')


def material(version):
    out = b'\x05Steel' + b'\x00' + f64(1, 0.8, 0.7, 0.3125, 0, 0)
    if version >= 2360:
        out += i32(1) + texture(version)
    if version >= 2389:
        out += i32(1) + i32(0) + i32(1) + i32(1) + i32(1)
    if version >= 2566:
        out += b'\x00'
    if version >= 3508:
        out += i32(0)
    if version >= 3870:
        out += i32(1) + i32(0) + i32(0) + b'\x01e' + b'\x02' + i32(255) + f32(1, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    return out + user_properties()


def visual_properties(version):
    out = b''
    if version >= 145:
        out += i32(0x123456)
    if version >= 212:
        out += i32(1)
    if version >= 173:
        out += i32(0x654321)
    out += material(version)
    if version >= 2860:
        out += b'\x01a' + i32(2)
    if version >= 2900:
        out += i32(3)
    if version >= 2902:
        out += b'\x01b'
    if version >= 3506:
        out += i32(4)
    if version >= 3669:
        out += i32(5)
    return out


def spot_light(version):
    out = f64(0.5)
    if version >= 1064:
        out += f64(1, 2) + i32(0xFFFFFF) + i32(1) + i32(2) + i32(3)
        if version >= 1106:
            out += i32(1)
    else:
        out += f64(2, 1, 2, 0.5, 0.25, 1, 2, 3, 0, 0, -1, 0, 1, 0) + i32(0xFFFFFF) + i32(1)
    if version >= 381:
        out += b'\x04Lamp'
        if version < 1031 or version >= 1108:
            out += b'\x00'
    if version >= 3265:
        out += i32(0)
    if version >= 3330:
        out += i32(0)
    out += user_properties()
    if version >= 1064:
        out += f64(1, 2, 3, 1, 2, 0, 0.5, 0.25, 0, 0, 1, 3)
    return out


def edge_fields():
    return f64(1, 0, 0, 0, 1, 0) + i32(1) + f64(0, 0, 0, -1, -1, -1, 1, 1, 1, -2) + i32(2)


def new_class(name, schema=1):
    return b'\xff\xff' + u16(schema) + u16(len(name)) + name.encode('ascii')


def line_font(i, version):
    out = b'\x02F' + bytes([ord('a') + i])
    out += (u16(i) + struct.pack('<f', 1.5)) if version >= 4100 else u16(0xFFFE)
    if version >= 3231:
        out += u16(0xFFFD)
    return out


def component_property(version):
    out = b''.join(line_font(i, version) for i in range(15))
    out += u16(1) + u16(2) + b'\x03' + u32(4) + u16(5) + u16(6) + u32(7) + b'\xee'
    return out


SEEDS = {
    'holder_4100': u16(4100) + b'\x00' + new_class('moComponentPropertyHolder') + b'\x00\x00\x01h'
    + new_class('moComponentProperty') + component_property(4100) + u16(1) + u32(42),
    'holder_2138': u16(2138) + b'\x00' + new_class('moComponentPropertyHolder', 3) + b'\x02nm\x00\x00' + u32(5)
    + b'\x00\x02\x00',
    'object_arrays': u16(4100) + b'\x03' + u32(1) + u16(2) + new_class('suObArray') + u16(1) + b'\x02\x00'
    + b'\x00\x00' + b'\x07' + u16(2) + b'\x02\x00\x01\x80\x00\x00',
    'dynamic_arrays': u16(3000) + b'\x02' + u32(4) + u32(10) + u32(1) + u32(2) + u32(1) + u32(2)
    + b'\x02' + u32(2) + u32(4) + u32(2) + u32(1) + u16(0x1234) + b'\x02' + u32(0),
    'strings': u16(4100) + b'\x01' + b'\x03abc' + b'\x01' + b'\xff\xfe\xff\x02\x3d\xd8\x00\xde'
    + b'\x01' + b'\xff\x00\x01' + b'x' * 256,
    'collections': u16(4100) + b'\x04' + u16(2) + u32(1) + u32(2) + b'\x05' + u16(1) + u16(7) + b'\x01m'
    + b'\x06' + u16(3) + b'\x01\x02\x03' + b'\x04' + b'\xff\xff' + u32(1) + u32(9),
    'transforms': u16(4100) + b'\x08' + transform() + b'\x08' + transform(False) + b'\x09'
    + raw_transform() + b'\x0a' + f64(0, 0, 0, -1, -1, -1, 1, 1, 1, -2),
    'polylines_2771': u16(2771) + b'\x0b' + polyline(2771, [(1, 2, 3), (4, 5, 6)]) + b'\x0b'
    + polyline(2771, []),
    'polyline_group_1860': u16(1860) + b'\x0c' + i32(1) + i32(2) + i32(3) + i32(4) + i32(5)
    + i32(6) + polyline_list(1860, [[(1, 2, 3)]]),
    'display_items': u16(4100) + b''.join(b'\x0d' + it for it in ITEMS_4100) + b'\x0e'
    + display_list(ITEMS_4100),
    'bucket_4100': u16(4100) + b'\x0f' + bucket(4100),
    'bucket_2649_2d': u16(2649) + b'\x0f' + bucket(2649, True),
    'bucket_1863': u16(1863) + b'\x0f' + bucket(1863),
    # Registered records through the object reading (selector 0).
    'visual_properties_4100': u16(4100) + b'\x00' + new_class('moVisualProperties_c')
    + visual_properties(4100),
    'visual_properties_173': u16(173) + b'\x00' + new_class('moVisualProperties_c')
    + visual_properties(173),
    'spot_light_1063': u16(1063) + b'\x00' + new_class('moSpotLight_c') + spot_light(1063),
    'spot_light_4100': u16(4100) + b'\x00' + new_class('moSpotLight_c') + spot_light(4100)
    + b'\x00' + new_class('moLineStyle_c') + b'\x01D' + b'\x00' + u16(2) + f64(1, 0.5) + b'\x01',
    # A torus (class index 1, object 2) with a circle (3, 4) and a line (5, 6), then a plane
    # with a second circle (class by index 3, object 8).
    'surfaces': u16(4100) + b'\x00' + new_class('gcFCTorus_c') + u16(2) + new_class('gcFCCircle_c')
    + edge_fields() + f64(0, 0, 0, 2, 0, 0, 1) + new_class('gcFCLine_c') + edge_fields()
    + f64(0, 0, 0, 1, 0, 0) + f64(0, 0, 0, 5) + f64(0, 0, 1, 1) + b'\x00' + new_class('gcFCPlane_c')
    + u16(1) + u16(0x8003) + edge_fields() + f64(0, 0, 0, 1, 0, 0, 1) + f64(0, 0, 0, 0, 0, 1),
}

if __name__ == '__main__':
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(corpus, name), 'wb') as f:
            f.write(data)
