#!/usr/bin/env python3
"""Writes the seed corpus of solidworks_archive_fuzzer.

Each seed is: the file version (u16 little-endian), then selector bytes, each followed by
the stream form of what it selects (0 object, 1 string, 2 dynamic array, 3 optional
object array, 4 DWORD array, 5 word-to-string map, 6 byte array, 7 object list).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack('<H', v)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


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
}

if __name__ == '__main__':
    corpus = os.path.join(HERE, 'corpus')
    os.makedirs(corpus, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(corpus, name), 'wb') as f:
            f.write(data)
