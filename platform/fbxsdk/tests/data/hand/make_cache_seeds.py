# Writes small vertex caches that seed the FBX fuzz target's cache readers, from the file
# layouts (PC2; Maya cache data as MCC and MCX; a Maya cache description).
#   python3 make_cache_seeds.py
import struct

points = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]

with open("seed.pc2", "wb") as f:
    f.write(b"POINTCACHE2\0" + struct.pack("<iiffi", 1, 3, 0.0, 1.0, 2))
    for sample in range(2):
        for x, y, z in points:
            f.write(struct.pack("<fff", x + sample, y, z))


def chunk(mcx, tag, data):
    header = tag + (b"\0" * 4 + struct.pack(">Q", len(data)) if mcx else struct.pack(">I", len(data)))
    alignment = 8 if mcx else 4
    return header + data + b"\0" * (-len(data) % alignment)


def group(mcx, kind, content):
    body = kind + content
    if mcx:
        return b"FOR8" + b"\0" * 4 + struct.pack(">Q", len(body)) + body
    return b"FOR4" + struct.pack(">I", len(body)) + body


for mcx, name in ((False, "seed.mc"), (True, "seed.mcx")):
    data = group(mcx, b"CACH", chunk(mcx, b"VRSN", b"0.1\0") + chunk(mcx, b"STIM", struct.pack(">I", 0))
                 + chunk(mcx, b"ETIM", struct.pack(">I", 200)))
    for tick in (0, 200):
        values = b"".join(struct.pack(">fff", x, y, z + tick / 200.0) for x, y, z in points)
        content = (chunk(mcx, b"TIME", struct.pack(">I", tick)) + chunk(mcx, b"CHNM", b"seedShape\0")
                   + chunk(mcx, b"SIZE", struct.pack(">I", 3)) + chunk(mcx, b"FVCA", values))
        data += group(mcx, b"MYCH", content)
    with open(name, "wb") as f:
        f.write(data)

with open("seed.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<Autodesk_Cache_File>\n'
            '  <cacheType Type="OneFile" Format="mcc"/>\n  <time Range="0-200"/>\n'
            '  <cacheTimePerFrame TimePerFrame="200"/>\n  <Channels>\n'
            '    <channel0 ChannelName="seedShape" ChannelType="FloatVectorArray" '
            'ChannelInterpretation="positions" SamplingType="Regular" SamplingRate="200" '
            'StartTime="0" EndTime="200"/>\n  </Channels>\n</Autodesk_Cache_File>\n')
