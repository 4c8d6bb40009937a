#pragma once
// Whole display-list streams of parts, assemblies and drawings, as the files lay them down,
// from descriptions of what they hold: the header objects are nulls unless given.
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace swtest
{

inline constexpr std::uint32_t kNewestVersion = 4100;

struct PartStreamDesc
{
    std::uint32_t version = kNewestVersion;
    std::int32_t present = 1;
    std::int32_t headerEntries = 1;
    ObjectWriter headerProperties; // only read
    PartRecordDesc part;
    bool trailingInt = true;
};
StreamBuilder PartStream(const PartStreamDesc& d);

struct AssemblyStreamDesc
{
    std::uint32_t version = kNewestVersion;
    std::int32_t components = 1;
    std::vector<ObjectWriter> records;
    bool cutInsideRecords = false; // the array claims one record more than it holds
    bool trailingInt = true;
};
StreamBuilder AssemblyStream(const AssemblyStreamDesc& d);

struct DrawingStreamDesc
{
    std::uint32_t version = kNewestVersion;
    std::int32_t present = 1;
    std::vector<ObjectWriter> lineStyles{ObjectWriter{}, ObjectWriter{}}; // from 2608
    ObjectWriter layers;                                                  // from 3160
    std::int32_t modelsFlag = 1;
    bool cutSecondList = false; // the second list claims one entry more than it holds
};
// Two sheets of view buckets; with models, a part and an assembly of one face each.
StreamBuilder DrawingStream(const DrawingStreamDesc& d);

// One body of one face: a strip of three vertices at (k, 2k, 3k), normals (0, 1, 0).
PartRecordDesc OneFacePart(ObjectWriter faceProperties = {}, std::uint32_t v = kNewestVersion);

// A new part record; index, when given, receives its object index for back-references.
ObjectWriter PartObject(PartRecordDesc d, std::shared_ptr<std::uint32_t> index = nullptr,
                        std::uint32_t v = kNewestVersion);
ObjectWriter BackReferenceTo(std::shared_ptr<std::uint32_t> index);

// A new shaded assembly record of the class given.
ObjectWriter ShdObject(ShdDesc d, const char* className = "uoTempAssemblySHDData_c",
                       std::uint32_t v = kNewestVersion);
ShdDesc ComponentShd(ObjectWriter part, TransformDesc transform = {}, std::int32_t visible = 1,
                     ObjectWriter properties = {});

} // namespace swtest
