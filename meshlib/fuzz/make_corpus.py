#!/usr/bin/env python3
"""Writes the seed inputs of the mesh file fuzzer into corpus/ beside this script."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def chunk(order, tag, payload):
    return struct.pack(order + "ii", tag, len(payload)) + payload


def current(order, swap_flag):
    vertices = struct.pack(order + "12f", 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
    triangles = struct.pack(order + "6i", 0, 2, 1, 0, 3, 2)
    head = b"kyvT" + bytes([swap_flag, 2, 0, 0]) + struct.pack(order + "ii6f", 4, 2, 0, 0, 0, 1, 1, 0)
    names = struct.pack(order + "5i", 2, 0, 0, 7, 4) + b"red\0blue\0"
    return (head + chunk(order, 1, vertices) + chunk(order, 2, triangles)
            + chunk(order, 13, struct.pack(order + "2H", 1, 2))
            + chunk(order, 3, struct.pack(order + "6f", 0, 0, 1, 0, 0, 1))
            + chunk(order, 12, struct.pack(order + "6i", 0, 0, 0, 1, 1, -1))
            + chunk(order, 4, struct.pack(order + "4f", 0, 0, 1, 1))
            + chunk(order, 11, struct.pack(order + "6i", 0, 1, 1, 0, 1, -2**31))
            + chunk(order, 10, struct.pack(order + "2i", 1, 2))
            + chunk(order, 8, names))


def old():
    head = b"kyvT" + bytes([0, 1, 1, 1]) + struct.pack("<i6fiii", 0, 0, 0, 0, 0, 0, 0, 3, 1, 1)
    body = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0) + struct.pack("<3i", 0, 2, 1) + b"\x05"
    body += struct.pack("<6f", 0, 0, 1, 0, 0, 1) + struct.pack("<9f", *([0, 0, 1] * 3)) + struct.pack("<9f", *([1] * 9))
    return head + body


for name, data in {"little.kyv": current("<", 0), "big.kyv": current(">", 1), "old.kyv": old()}.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
