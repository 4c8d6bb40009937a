#pragma once
// A loading archive over bytes in memory, following MFC's persistent-object format:
// little-endian primitives, element counts, counted strings and the tagged object
// protocol (classes and objects share one index table; an object takes its index before
// its fields are read, so it can be referred to from inside itself).
//
// Every object the archive creates is owned by the archive for as long as it lives
// (the load session). Records keep plain pointers to the objects they read, so one
// object may be reached from several places of a stream without any of them deleting
// it; the pointers are valid until the archive is destroyed.
#include "platform/mfc/ClassRegistry.h"
#include "platform/mfc/Exceptions.h"
#include "platform/mfc/Object.h"
#include "support/ByteReader.h"

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mfc
{

class CArchive
{
public:
    // Nesting depth of objects read inside objects beyond which the stream is rejected;
    // far deeper than any real record tree, and well inside the thread's stack.
    static constexpr int kMaxObjectDepth = 400;

    // The bytes must outlive the archive. fileName only labels exceptions.
    CArchive(std::span<const std::uint8_t> data, const CClassRegistry& classes,
             std::wstring fileName = {});
    ~CArchive();

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return true; }
    bool IsStoring() const { return false; }
    const std::wstring& GetFileName() const { return m_fileName; }

    std::size_t GetPosition() const { return m_position; }
    std::size_t GetBytesLeft() const { return m_data.size() - m_position; }

    // Reads exactly byteCount bytes or throws endOfFile without consuming anything.
    void Read(void* destination, std::size_t byteCount);
    void Skip(std::size_t byteCount);

    // Throws endOfFile unless count elements of elementSize bytes each can still follow.
    // Callers check a count read from the stream with it before they allocate for it.
    void EnsureAvailable(std::uint64_t count, std::uint64_t elementSize) const;

    template <typename T>
    requires std::is_arithmetic_v<T> T ReadValue()
    {
        using Bits = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        static_assert(sizeof(Bits) == sizeof(T));
        std::uint8_t bytes[sizeof(T)];
        Read(bytes, sizeof(T));
        const Bits bits = support::load<Bits>(bytes, std::endian::little);
        if constexpr (std::is_same_v<T, bool>)
            return bits != 0;
        else
            return std::bit_cast<T>(bits);
    }

    template <typename T>
    requires std::is_arithmetic_v<T> CArchive& operator>>(T& value)
    {
        value = ReadValue<T>();
        return *this;
    }

    // Element count: a 16-bit value, or 0xFFFF followed by a 32-bit value.
    std::uint32_t ReadCount();

    // Counted string: 8-bit text is Windows-1252, 16-bit text UTF-16 little-endian.
    std::wstring ReadString();
    CArchive& operator>>(std::wstring& value)
    {
        value = ReadString();
        return *this;
    }

    // A time value: signed 64-bit count of seconds.
    std::int64_t ReadTime() { return ReadValue<std::int64_t>(); }

    // Reads an object reference: null, a back-reference or a new object (after its class,
    // either new or already seen). With a requested class the object must be of that
    // class or one registered as derived from it, else badClass.
    CObject* ReadObject(const CRuntimeClass* requested = nullptr);

    // Reads a class tag. An object tag in its place is badIndex unless objectTag is given,
    // in which case it is stored there and the result is null.
    const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr,
                                   unsigned* schema = nullptr, std::uint32_t* objectTag = nullptr);

    // The schema stored with the object being read (versionable classes), then forgets it.
    unsigned GetObjectSchema();

    // Number of objects created by this archive so far.
    std::size_t GetLoadedObjectCount() const { return m_loadedObjects.size(); }

private:
    struct LoadSlot
    {
        const CRuntimeClass* cls = nullptr; // set for a class slot
        CObject* object = nullptr;          // set for an object slot; both null for slot 0
        unsigned schema = 0;
    };

    std::uint64_t ReadStringLength(unsigned& charSize);
    const CRuntimeClass* LoadClassName(unsigned& schema);
    void AddSlot(const LoadSlot& slot);

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    const CClassRegistry& m_classes;
    std::wstring m_fileName;
    std::vector<LoadSlot> m_loadSlots;
    std::vector<std::unique_ptr<CObject>> m_loadedObjects;
    unsigned m_objectSchema = ~0u;
    int m_depth = 0;
};

// ReadObject with the class of T requested, cast to T.
template <typename T> T* ReadObjectOf(CArchive& ar)
{
    return static_cast<T*>(ar.ReadObject(T::GetThisClass()));
}

} // namespace mfc
