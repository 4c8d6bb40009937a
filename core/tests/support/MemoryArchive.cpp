/*
 * Writes append to one list and reads walk it from the front by a single position, so values
 * written between reads queue behind the unread ones.
 */
#include "core/tests/support/MemoryArchive.h"

namespace quorin::test
{

bool MemoryArchive::WriteInt(int value)
{
    m_values.emplace_back(value);
    return true;
}

bool MemoryArchive::WriteBool(bool value)
{
    m_values.emplace_back(value);
    return true;
}

bool MemoryArchive::WriteDouble(double value)
{
    m_values.emplace_back(value);
    return true;
}

bool MemoryArchive::WriteString(CQuorinString value)
{
    m_values.emplace_back(value.GetStdWString());
    return true;
}

// A failed read changes neither value nor the position: after WriteInt(5), ReadBool fails and
// ReadInt still gives 5.
template <class T> bool MemoryArchive::take(T& value)
{
    if (m_readPosition >= m_values.size())
        return false;
    const T* stored = std::get_if<T>(&m_values[m_readPosition]);
    if (!stored)
        return false;
    value = *stored;
    ++m_readPosition;
    return true;
}

bool MemoryArchive::ReadInt(int& value)
{
    return take(value);
}

bool MemoryArchive::ReadBool(bool& value)
{
    return take(value);
}

bool MemoryArchive::ReadDouble(double& value)
{
    return take(value);
}

bool MemoryArchive::ReadString(CQuorinString& value)
{
    // The list holds std::wstring, so take() needs that exact type before the conversion.
    std::wstring text;
    if (!take(text))
        return false;
    value = CQuorinString(std::move(text));
    return true;
}

} // namespace quorin::test
