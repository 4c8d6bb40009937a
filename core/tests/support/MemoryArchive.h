#pragma once
// Test archives: an in-memory archive that remembers the kind of every value, so that a read
// in the wrong order or of the wrong kind fails, and a wrapper that fails from its Nth call on.
#include "core/QuorinArchive.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace quorin::test
{

class MemoryArchive : public CQuorinArchive
{
public:
    using Value = std::variant<int, bool, double, std::wstring>;

    bool WriteInt(int value) override;
    bool WriteBool(bool value) override;
    bool WriteDouble(double value) override;
    bool WriteString(CQuorinString value) override;

    bool ReadInt(int& value) override;
    bool ReadBool(bool& value) override;
    bool ReadDouble(double& value) override;
    bool ReadString(CQuorinString& value) override;

    const std::vector<Value>& values() const { return m_values; }
    std::vector<Value>& values() { return m_values; }
    std::size_t readPosition() const { return m_readPosition; }
    bool fullyRead() const { return m_readPosition == m_values.size(); }
    void rewind() { m_readPosition = 0; }

private:
    template <class T> bool take(T& value);

    std::vector<Value> m_values;
    std::size_t m_readPosition = 0;
};

// Forwards to another archive and answers false from call number failAt on (counting from
// 1, reads and writes alike); calls() tells how many calls were made.
class FailingArchive : public CQuorinArchive
{
public:
    FailingArchive(CQuorinArchive& inner, int failAt) : m_inner(inner), m_failAt(failAt) {}

    bool WriteInt(int value) override { return next() && m_inner.WriteInt(value); }
    bool WriteBool(bool value) override { return next() && m_inner.WriteBool(value); }
    bool WriteDouble(double value) override { return next() && m_inner.WriteDouble(value); }
    bool WriteString(CQuorinString value) override { return next() && m_inner.WriteString(value); }
    bool ReadInt(int& value) override { return next() && m_inner.ReadInt(value); }
    bool ReadBool(bool& value) override { return next() && m_inner.ReadBool(value); }
    bool ReadDouble(double& value) override { return next() && m_inner.ReadDouble(value); }
    bool ReadString(CQuorinString& value) override { return next() && m_inner.ReadString(value); }

    int calls() const { return m_calls; }
    // Calls made after the first failure: a correct user stops at the first false.
    int callsAfterFailure() const { return m_calls > m_failAt ? m_calls - m_failAt : 0; }

private:
    bool next() { return ++m_calls < m_failAt; }

    CQuorinArchive& m_inner;
    int m_failAt;
    int m_calls = 0;
};

// Counts the archive calls of an operation by running it on a throw-away archive.
template <class Operation> int countArchiveCalls(Operation&& operation)
{
    MemoryArchive sink;
    FailingArchive counter(sink, 1 << 30);
    operation(counter);
    return counter.calls();
}

} // namespace quorin::test
