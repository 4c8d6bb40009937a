#!/usr/bin/env python3
"""Writes the seed corpus of solidworks_archive_fuzzer.

Each seed is: the file version (u16 little-endian), then selector bytes, each followed by
the stream form of what it selects (0 object, 1 string, 2 dynamic array, 3 optional
object array, 4 DWORD array, 5 word-to-string map, 6 byte array, 7 object list, and the
display-list forms read in place: 8 transform, 9 raw transform, 10 box, 11 polyline,
12 polyline group, 13 display item, 14 display list, 15 bucket).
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
}

if __name__ == '__main__':
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(corpus, name), 'wb') as f:
            f.write(data)
