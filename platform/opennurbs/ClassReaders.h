#pragma once
// The classes a 3DM class record can hold, known by their class UUIDs, and the readers of
// their data.
#include "platform/opennurbs/ArchiveReader.h"

#include <vector>

namespace quorin::opennurbs
{

enum class ClassKind
{
    Unknown,
    Mesh,
    Brep,
    InstanceRef,
    InstanceDefinition,
    Layer,
    Material,
    Texture,
    NurbsSurface,
    PlaneSurface,
    RevSurface,
    SumSurface,
    NurbsCurve,
    LineCurve,
    ArcCurve,
    PolylineCurve,
    PolyCurve,
    Extrusion,
};

// The class a class UUID (or one of its older aliases) stands for.
ClassKind ClassKindOf(const ON_UUID& classId);

// Reads the data chunk of a class record. Null (with a line in the log) when it cannot.
std::unique_ptr<ON_Object> ReadClassData(ClassKind kind, ChunkCursor& data,
                                         ArchiveContext& context);

// Reads one user-data chunk attached to `object`; only data this layer uses is kept.
void ReadUserData(ChunkCursor& data, ArchiveContext& context, ON_Object& object);

// A compressed buffer: its decoded bytes, exactly as many as it states.
std::vector<std::uint8_t> ReadCompressedBuffer(ChunkCursor& data, ArchiveContext& context);

} // namespace quorin::opennurbs
