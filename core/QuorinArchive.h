#pragma once
// The stream through which every entity writes and reads itself. The scene core only
// defines the order and kinds of the fields; a serialiser plugs in by implementing this.
#include "core/QuorinString.h"

class CQuorinArchive
{
public:
    virtual ~CQuorinArchive() = default;

    virtual bool WriteInt(int value) = 0;
    virtual bool WriteBool(bool value) = 0;
    virtual bool WriteDouble(double value) = 0;
    virtual bool WriteString(CQuorinString value) = 0;

    virtual bool ReadInt(int& value) = 0;
    virtual bool ReadBool(bool& value) = 0;
    virtual bool ReadDouble(double& value) = 0;
    virtual bool ReadString(CQuorinString& value) = 0;
};

// The archive version that writing produces; reading tests the version of the data being
// read against the thresholds at which fields were added.
inline constexpr int kQuorinArchiveVersion = 10015;

// Reads an element count. A negative count fails the read. Callers never reserve memory
// from a count: they append element by element, so an absurd count runs into the end of
// the data and fails there instead of allocating what the data cannot hold.
inline bool QuorinReadCount(CQuorinArchive& archive, int& count)
{
    if (!archive.ReadInt(count))
        return false;
    return count >= 0;
}
