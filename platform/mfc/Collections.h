#pragma once
// The collections that records hold, each loading itself in the archive's own form:
// a count (CArchive::ReadCount) followed by the elements.
#include "platform/mfc/Object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mfc
{

// Array of objects read through the archive; the elements belong to the archive's load
// session, the array only points at them.
class CObArray : public CObject
{
    MFC_DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;

    std::size_t GetSize() const { return m_data.size(); }
    CObject* GetAt(std::size_t index) const { return m_data.at(index); }
    std::size_t Add(CObject* element);
    void RemoveAll() { m_data.clear(); }

    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

protected:
    std::vector<CObject*> m_data;
};

// List of objects read through the archive (not owned, as for CObArray).
class CObList : public CObject
{
    MFC_DECLARE_SERIAL(CObList)
public:
    void Serialize(CArchive& ar) override;

    std::size_t GetCount() const { return m_data.size(); }
    void AddTail(CObject* element) { m_data.push_back(element); }
    void RemoveAll() { m_data.clear(); }

    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

private:
    std::vector<CObject*> m_data;
};

class CDWordArray : public CObject
{
    MFC_DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;

    std::size_t GetSize() const { return m_data.size(); }
    std::uint32_t GetAt(std::size_t index) const { return m_data.at(index); }
    std::size_t Add(std::uint32_t value);
    const std::vector<std::uint32_t>& Values() const { return m_data; }

private:
    std::vector<std::uint32_t> m_data;
};

class CByteArray : public CObject
{
    MFC_DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;

    std::size_t GetSize() const { return m_data.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

// Map from 16-bit keys to strings; a later pair with a key already present replaces it.
class CMapWordToString : public CObject
{
    MFC_DECLARE_SERIAL(CMapWordToString)
public:
    void Serialize(CArchive& ar) override;

    std::size_t GetCount() const { return m_map.size(); }
    bool Lookup(std::uint16_t key, std::wstring& value) const;
    void SetAt(std::uint16_t key, std::wstring value) { m_map[key] = std::move(value); }

private:
    std::map<std::uint16_t, std::wstring> m_map;
};

} // namespace mfc
