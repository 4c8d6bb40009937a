/*
 * Loads the collections from an archive. Each Serialize reads a count, has the archive confirm
 * that the remaining bytes could hold that many elements, and only then allocates and reads.
 * Object elements come from ReadObject, so they may be null or shared, and reading one may load
 * further collections.
 */
#include "platform/mfc/Collections.h"

#include "platform/mfc/Archive.h"

namespace mfc
{

MFC_IMPLEMENT_SERIAL(CObArray, CObject, 0)
MFC_IMPLEMENT_SERIAL(CObList, CObject, 0)
MFC_IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
MFC_IMPLEMENT_SERIAL(CByteArray, CObject, 0)
MFC_IMPLEMENT_SERIAL(CMapWordToString, CObject, 0)

namespace
{
// Smallest stream form of one element, used to refuse counts the data cannot hold
// before anything is allocated for them.
constexpr std::uint64_t kObjectTagBytes = 2;      // a 16-bit tag
constexpr std::uint64_t kWordStringPairBytes = 3; // 16-bit key and a 1-byte length
} // namespace

std::size_t CObArray::Add(CObject* element)
{
    m_data.push_back(element);
    return m_data.size() - 1;
}

void CObArray::Serialize(CArchive& ar)
{
    const std::uint32_t count = ar.ReadCount();
    // With 10 bytes left at most 5 tags can follow, so a count of 6 throws here and the old
    // contents stay.
    ar.EnsureAvailable(count, kObjectTagBytes);
    m_data.clear();
    m_data.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        m_data.push_back(ar.ReadObject());
}

void CObList::Serialize(CArchive& ar)
{
    const std::uint32_t count = ar.ReadCount();
    ar.EnsureAvailable(count, kObjectTagBytes);
    // Elements are appended to those already in the list; nothing is cleared first, unlike in
    // CObArray.
    for (std::uint32_t i = 0; i < count; ++i)
        m_data.push_back(ar.ReadObject());
}

std::size_t CDWordArray::Add(std::uint32_t value)
{
    m_data.push_back(value);
    return m_data.size() - 1;
}

void CDWordArray::Serialize(CArchive& ar)
{
    const std::uint32_t count = ar.ReadCount();
    ar.EnsureAvailable(count, sizeof(std::uint32_t));
    m_data.resize(count);
    for (auto& value : m_data)
        value = ar.ReadValue<std::uint32_t>();
}

void CByteArray::Serialize(CArchive& ar)
{
    const std::uint32_t count = ar.ReadCount();
    ar.EnsureAvailable(count, 1);
    m_data.resize(count);
    // For a count of zero data() may be null, which is fine because Read then copies nothing.
    ar.Read(m_data.data(), count);
}

bool CMapWordToString::Lookup(std::uint16_t key, std::wstring& value) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return false;
    // Written only on a hit; after a miss the caller's value is unchanged.
    value = it->second;
    return true;
}

void CMapWordToString::Serialize(CArchive& ar)
{
    const std::uint32_t count = ar.ReadCount();
    ar.EnsureAvailable(count, kWordStringPairBytes);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto key = ar.ReadValue<std::uint16_t>();
        // The string is read before the map is touched, so a throw adds no entry for this key.
        m_map[key] = ar.ReadString();
    }
}

} // namespace mfc
