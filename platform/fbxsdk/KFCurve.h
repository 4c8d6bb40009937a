#pragma once
// Animation curves: the keys of one channel of an animated property, read from a 7.x
// AnimationCurve or a 6.1 take's Key list, and their evaluation at any time.
#include "platform/fbxsdk/FbxRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// A time in the SDK's ticks (46 186 158 000 per second).
class KTime
{
public:
    static constexpr std::int64_t kTicksPerSecond = 46186158000LL;
    // The SDK's default time mode: 30 frames a second.
    static constexpr std::int64_t kTicksPerFrame = kTicksPerSecond / 30;

    KTime() = default;
    explicit KTime(std::int64_t ticks) : m_ticks(ticks) {}
    std::int64_t Get() const { return m_ticks; }
    void Set(std::int64_t ticks) { m_ticks = ticks; }
    void SetSecondDouble(double seconds);
    double GetSecondDouble() const;
    // The frame number at 30 frames a second. Writers round frame times to whole ticks and
    // some land one tick early, so one tick is added before the frames are counted (down).
    int GetFrame(bool cumulative = true) const;

private:
    std::int64_t m_ticks = 0;
};

struct KFCurveKey
{
    enum EInterpolation
    {
        eCONSTANT,
        eCONSTANT_NEXT,
        eLINEAR,
        eCUBIC,
    };
    enum ETangent
    {
        eUSER,
        eAUTO,
        eTCB,
    };

    std::int64_t time = 0;
    double value = 0.0;
    EInterpolation interpolation = eLINEAR;
    ETangent tangent = eAUTO;
    // Slopes in value units per second, for user tangents.
    double rightSlope = 0.0;
    double nextLeftSlope = 0.0;
    // Handle lengths as parts of the segment.
    double rightWeight = 1.0 / 3.0;
    double nextLeftWeight = 1.0 / 3.0;
    // Auto tangents: the clamp rules that shape them.
    bool clamp = false;
    bool timeIndependent = false;
    bool clampProgressive = false;
    // TCB tangents: tension, continuity, bias.
    double tension = 0.0;
    double continuity = 0.0;
    double bias = 0.0;
};

class KFCurve
{
public:
    int KeyGetCount() const { return static_cast<int>(m_keys.size()); }
    KTime KeyGetTime(int index) const;
    double KeyGetValue(int index) const;
    const std::vector<KFCurveKey>& GetKeys() const { return m_keys; }
    // The value used when the curve has no keys.
    double GetValue() const { return m_default; }
    void SetValue(double value) { m_default = value; }

    // The value at the time: a key's own value at its time, the first or last key's value
    // outside the keys, the segment's interpolation in between.
    double Evaluate(KTime time) const;

    // Keys of a 7.x AnimationCurve record (KeyTime, KeyValueFloat and the attribute runs).
    // The data words are float bit patterns; asciiWords says they were written as integers.
    // False, with the reason, when the arrays do not agree.
    bool ReadCurveRecord(const fbxsdk::Record& curve, bool asciiWords, std::string& error);
    // Keys of a 6.1 leaf channel (Default, KeyVer, Key). False, with the reason, when the key
    // list is cut short or holds an unknown letter.
    bool ReadChannelRecord(const fbxsdk::Record& channel, std::string& error);

private:
    // The slope that arrives at key k from the left and the one that leaves it to the right.
    double LeftSlope(std::size_t k) const;
    double RightSlope(std::size_t k) const;
    double AutoSlope(std::size_t k) const;
    void TcbSlopes(std::size_t k, double& left, double& right) const;

    std::vector<KFCurveKey> m_keys;
    double m_default = 0.0;
};
