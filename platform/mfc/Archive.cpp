/*
 * Decodes a byte stream in memory and rebuilds the object graph stored in it. ReadValue goes
 * through Read, which checks the bytes left before it moves the position. ReadObject gets a tag
 * through ReadClass, then returns null, an earlier object or a new one whose Serialize calls back
 * into the archive. Classes and objects take slots in one table in stream order, so a slot too
 * many or too few would shift later indexes. Failed checks throw CArchiveException.
 */
#include "platform/mfc/Archive.h"

#include "support/TextConversion.h"

#include <cstring>
#include <string_view>

namespace mfc
{
namespace
{

// Tags of the object protocol.
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// A 16-bit tag of this value announces a full 32-bit tag after it, for indexes that do not fit in
// 15 bits.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFE;

// Longest class name the format stores.
constexpr std::uint16_t kMaxClassNameLength = 63;

// Counts one level of object nesting for its lifetime. If the constructor throws, it has not
// counted yet and the destructor does not run, so the depth stays balanced.
class DepthGuard
{
public:
    DepthGuard(int& depth, const std::wstring& fileName) : m_depth(depth)
    {
        if (m_depth >= CArchive::kMaxObjectDepth)
            ThrowArchiveException(CArchiveException::genericException, fileName);
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

CArchive::CArchive(std::span<const std::uint8_t> data, const CClassRegistry& classes,
                   std::wstring fileName)
    : m_data(data), m_classes(classes), m_fileName(std::move(fileName))
{
    m_loadSlots.push_back(LoadSlot{}); // index 0 is the null reference
}

CArchive::~CArchive()
{
    // Later objects may point at earlier ones; take them down newest first.
    while (!m_loadedObjects.empty())
        m_loadedObjects.pop_back();
}

void CArchive::Read(void* destination, std::size_t byteCount)
{
    // Comparing with the bytes left, instead of adding to the position, cannot overflow for a huge
    // byteCount.
    if (byteCount > GetBytesLeft())
        ThrowArchiveException(CArchiveException::endOfFile, m_fileName);
    if (byteCount)
        std::memcpy(destination, m_data.data() + m_position, byteCount);
    m_position += byteCount;
}

void CArchive::Skip(std::size_t byteCount)
{
    if (byteCount > GetBytesLeft())
        ThrowArchiveException(CArchiveException::endOfFile, m_fileName);
    m_position += byteCount;
}

void CArchive::EnsureAvailable(std::uint64_t count, std::uint64_t elementSize) const
{
    const std::uint64_t left = GetBytesLeft();
    // Dividing avoids an overflow of count * elementSize. With 9 bytes left and 4-byte elements
    // the quotient is 2, so a count of 2 passes and 3 throws.
    if (elementSize != 0 && count > left / elementSize)
        ThrowArchiveException(CArchiveException::endOfFile, m_fileName);
}

std::uint32_t CArchive::ReadCount()
{
    const auto shortCount = ReadValue<std::uint16_t>();
    if (shortCount != 0xFFFF)
        return shortCount;
    return ReadValue<std::uint32_t>();
}

// Returns a length in characters, not bytes, and goes on to a wider field when the narrower one
// holds its escape value. The bytes FF 2C 01 give 300 one-byte characters; FF FE FF 03 gives 3
// two-byte ones.
std::uint64_t CArchive::ReadStringLength(unsigned& charSize)
{
    charSize = 1;
    auto byteLength = ReadValue<std::uint8_t>();
    if (byteLength < 0xFF)
        return byteLength;
    auto wordLength = ReadValue<std::uint16_t>();
    if (wordLength == 0xFFFE)
    {
        // FF FE FF announces 16-bit characters; the length prefix starts over after it.
        charSize = 2;
        byteLength = ReadValue<std::uint8_t>();
        if (byteLength < 0xFF)
            return byteLength;
        wordLength = ReadValue<std::uint16_t>();
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    return ReadValue<std::uint32_t>();
}

std::wstring CArchive::ReadString()
{
    unsigned charSize = 1;
    const std::uint64_t length = ReadStringLength(charSize);
    // This check has to come first: the code below takes the bytes directly, without Read and its
    // own test.
    EnsureAvailable(length, charSize);
    const std::size_t byteCount = static_cast<std::size_t>(length) * charSize;
    const std::uint8_t* bytes = m_data.data() + m_position;
    m_position += byteCount;
    if (charSize == 2)
        return support::utf16le_bytes_to_wide(bytes, byteCount);
    return support::cp1252_to_wide(
        std::string_view(reinterpret_cast<const char*>(bytes), byteCount));
}

void CArchive::AddSlot(const LoadSlot& slot)
{
    if (m_loadSlots.size() >= kMaxMapCount)
        ThrowArchiveException(CArchiveException::badIndex, m_fileName);
    m_loadSlots.push_back(slot);
}

const CRuntimeClass* CArchive::LoadClassName(unsigned& schema)
{
    schema = ReadValue<std::uint16_t>();
    const auto length = ReadValue<std::uint16_t>();
    if (length > kMaxClassNameLength)
        ThrowArchiveException(CArchiveException::badClass, m_fileName);
    char name[kMaxClassNameLength];
    Read(name, length);
    const CRuntimeClass* cls = m_classes.FromName(std::string_view(name, length));
    if (!cls)
        ThrowArchiveException(CArchiveException::badClass, m_fileName);
    return cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, unsigned* schemaOut,
                                         std::uint32_t* objectTag)
{
    const auto tag = ReadValue<std::uint16_t>();
    std::uint32_t fullTag;
    // A short tag is widened by moving its class bit to bit 31: 0x8003 becomes 0x80000003, class
    // slot 3, and 0x0005 stays object slot 5. 0xFFFF also ends up with the class bit set and so
    // reaches the new-class branch.
    if (tag == kBigObjectTag)
        fullTag = ReadValue<std::uint32_t>();
    else
        fullTag = (static_cast<std::uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);

    if (!(fullTag & kBigClassTag))
    {
        // An object tag (null or back-reference), not a class.
        if (!objectTag)
            ThrowArchiveException(CArchiveException::badIndex, m_fileName);
        *objectTag = fullTag;
        return nullptr;
    }

    const CRuntimeClass* cls = nullptr;
    unsigned schema = 0;
    if (tag == kNewClassTag)
    {
        cls = LoadClassName(schema);
        // A differing schema is accepted only for a versionable class, which can ask
        // GetObjectSchema for the stored one.
        if (cls->GetSchemaNumber() != schema && !cls->IsVersionable())
            ThrowArchiveException(CArchiveException::badSchema, m_fileName);
        AddSlot(LoadSlot{cls, nullptr, schema});
    }
    else
    {
        const std::uint32_t index = fullTag & ~kBigClassTag;
        // A class tag must name a class slot; an object's slot in its place is as bad as
        // an index past the table.
        if (index == 0 || index >= m_loadSlots.size() || !m_loadSlots[index].cls)
            ThrowArchiveException(CArchiveException::badIndex, m_fileName);
        cls = m_loadSlots[index].cls;
        schema = m_loadSlots[index].schema;
    }

    if (requested && !cls->IsDerivedFrom(requested))
        ThrowArchiveException(CArchiveException::badClass, m_fileName);

    // ReadObject takes the schema through schemaOut and sets the member itself just before
    // Serialize; without schemaOut it is left for GetObjectSchema.
    if (schemaOut)
        *schemaOut = schema;
    else
        m_objectSchema = schema;
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested)
{
    unsigned schema = 0;
    std::uint32_t objectTag = 0;
    const CRuntimeClass* cls = ReadClass(requested, &schema, &objectTag);

    if (!cls)
    {
        if (objectTag == kNullTag)
            return nullptr;
        // A back-reference must name an object slot; a class slot in its place is a bad
        // index, never an object.
        if (objectTag >= m_loadSlots.size() || !m_loadSlots[objectTag].object)
            ThrowArchiveException(CArchiveException::badIndex, m_fileName);
        CObject* object = m_loadSlots[objectTag].object;
        // ReadClass returned before its own class check because it met an object tag, so the check
        // is made here.
        if (requested && !object->IsKindOf(requested))
            ThrowArchiveException(CArchiveException::badClass, m_fileName);
        return object;
    }

    const DepthGuard depth(m_depth, m_fileName);
    std::unique_ptr<CObject> created = cls->CreateObject();
    if (!created)
        ThrowArchiveException(CArchiveException::badClass, m_fileName);
    CObject* object = created.get();
    // Ownership passes to the archive first, so the object stays alive even if AddSlot or
    // Serialize throws.
    m_loadedObjects.push_back(std::move(created));
    // The object takes its index before its fields are read.
    AddSlot(LoadSlot{nullptr, object, 0});

    // Serialize may read nested objects, which put their own schema in the member; restoring it
    // lets the outer object still ask for its own afterwards.
    const unsigned savedSchema = m_objectSchema;
    m_objectSchema = schema;
    object->Serialize(*this);
    m_objectSchema = savedSchema;
    return object;
}

unsigned CArchive::GetObjectSchema()
{
    const unsigned schema = m_objectSchema;
    m_objectSchema = ~0u;
    return schema;
}

} // namespace mfc
