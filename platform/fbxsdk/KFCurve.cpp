/*
 * Reads animation curves from the record tree and gives their value at a time. ReadCurveRecord
 * takes the 7.x layout of parallel arrays, ReadChannelRecord the flat 6.1 key list; both clear
 * m_keys first, fill it with times that never go back, and leave it empty on failure. Evaluate
 * relies on that order for its binary search and asks RightSlope and LeftSlope for the tangents of
 * a cubic segment. A segment is described by the key that starts it, including the user slope and
 * the weight that arrive at its far end. Times are ticks, slopes are per second.
 */
#include "platform/fbxsdk/KFCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using fbxsdk::Record;
using fbxsdk::Value;

namespace
{

// Key attribute flag bits of 7.x curves.
constexpr std::int64_t kConstant = 0x2;
constexpr std::int64_t kCubic = 0x8;
constexpr std::int64_t kConstantNext = 0x100; // with kConstant; TangeantAuto with kCubic
constexpr std::int64_t kTangentTcb = 0x200;
constexpr std::int64_t kTangentUser = 0x400;
constexpr std::int64_t kTangentBreak = 0x800;
constexpr std::int64_t kClamp = 0x1000;
constexpr std::int64_t kTimeIndependent = 0x2000;
constexpr std::int64_t kClampProgressive = 0x4000;
// Without these two bits the packed weights of a key are ignored and its weight fields keep their
// defaults.
constexpr std::int64_t kWeightedRight = 0x01000000;
constexpr std::int64_t kWeightedNextLeft = 0x02000000;

// An absolute difference in the curve's own value units, not relative to its range.
constexpr double kClampThreshold = 1e-9;

double Seconds(std::int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(KTime::kTicksPerSecond);
}

// A handle length must stay within its segment, or the time of the cubic would not rise.
double HandleWeight(double weight)
{
    // A weight is a fraction of the segment's length. A NaN or infinite one becomes a third, which
    // makes time run evenly along the cubic.
    return std::isfinite(weight) ? std::clamp(weight, 0.0, 1.0) : 1.0 / 3.0;
}

// A 7.x data word: a float's bit pattern, stored as the float (binary) or as the integer of
// its bits (ASCII).
std::uint32_t WordBits(double word, bool asciiWords)
{
    // An ASCII word such as 1065353216 is 0x3F800000, the bits of 1.0f. The bound lies just above
    // 2^32, so the unsigned 32-bit patterns pass, and the step through int64 lets a negative
    // integer wrap to its bits: -1 gives 0xFFFFFFFF. Other words are taken as the float itself.
    if (asciiWords && std::isfinite(word) && word == std::floor(word) && std::fabs(word) < 4.3e9)
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(word));
    const float single = static_cast<float>(word);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}

float WordFloat(double word, bool asciiWords)
{
    const std::uint32_t bits = WordBits(word, asciiWords);
    float single = 0.0f;
    std::memcpy(&single, &bits, sizeof single);
    return single;
}

// The x of a cubic Bezier in [0, 1] with inner control x values x1 and x2.
double BezierX(double s, double x1, double x2)
{
    // The outer controls have x 0 and 1, so the r cubed term vanishes and the last one is s cubed
    // alone.
    const double r = 1.0 - s;
    return 3.0 * r * r * s * x1 + 3.0 * r * s * s * x2 + s * s * s;
}

} // namespace

void KTime::SetSecondDouble(double seconds)
{
    const double ticks = seconds * static_cast<double>(kTicksPerSecond);
    // The limits lie just inside int64, so the cast is defined. NaN fails both comparisons and,
    // like a time out of range, gives 0 ticks. The fraction of a tick is cut toward zero.
    m_ticks = ticks > -9.2e18 && ticks < 9.2e18 ? static_cast<std::int64_t>(ticks) : 0;
}

double KTime::GetSecondDouble() const
{
    return Seconds(m_ticks);
}

int KTime::GetFrame(bool) const
{
    // One tick is added so that a time which came out a tick short of a frame still counts as that
    // frame: 2 * kTicksPerFrame - 1 gives 2. The largest time is left alone, as adding to it would
    // overflow.
    const std::int64_t ticks =
        m_ticks == std::numeric_limits<std::int64_t>::max() ? m_ticks : m_ticks + 1;
    std::int64_t frame = ticks / kTicksPerFrame;
    // Division cuts toward zero, so a negative time inside a frame is moved down to the frame
    // before it. A time of -1 becomes 0 above and stays in frame 0, while -2 lands in frame -1.
    if (ticks % kTicksPerFrame != 0 && ticks < 0)
        --frame;
    return static_cast<int>(std::clamp<std::int64_t>(frame, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

KTime KFCurve::KeyGetTime(int index) const
{
    // An index outside the keys gives a default KTime rather than a failure.
    return index >= 0 && index < KeyGetCount() ? KTime(m_keys[static_cast<std::size_t>(index)].time)
                                               : KTime();
}

double KFCurve::KeyGetValue(int index) const
{
    // An index outside the keys gives the curve's default value, the same one Evaluate returns for
    // a curve without keys.
    return index >= 0 && index < KeyGetCount() ? m_keys[static_cast<std::size_t>(index)].value
                                               : m_default;
}

namespace
{

// A key between two others: the spans to them in seconds and the slopes of the two segments.
struct InnerKey
{
    double leftSpan = 0.0;
    double rightSpan = 0.0;
    double leftSlope = 0.0;
    double rightSlope = 0.0;
};

// Returns false for the first and last key and for a key that shares its time with a neighbour,
// where a slope would divide by zero. On false the contents of inner are not to be used.
bool GetInnerKey(const std::vector<KFCurveKey>& keys, std::size_t k, InnerKey& inner)
{
    if (k == 0 || k + 1 >= keys.size())
        return false;
    // The ticks are subtracted as integers before the conversion, so a short span between two late
    // keys loses no precision.
    inner.leftSpan = Seconds(keys[k].time - keys[k - 1].time);
    inner.rightSpan = Seconds(keys[k + 1].time - keys[k].time);
    if (inner.leftSpan <= 0.0 || inner.rightSpan <= 0.0)
        return false;
    inner.leftSlope = (keys[k].value - keys[k - 1].value) / inner.leftSpan;
    inner.rightSlope = (keys[k + 1].value - keys[k].value) / inner.rightSpan;
    return true;
}

} // namespace

// The automatic tangent of a key, used for both of its sides. It is flat when GetInnerKey finds no
// proper neighbours. Otherwise it starts from the slope between the two neighbours, and the key's
// flags then adjust or limit it.
double KFCurve::AutoSlope(std::size_t k) const
{
    InnerKey inner;
    if (!GetInnerKey(m_keys, k, inner))
        return 0.0;
    const KFCurveKey& prev = m_keys[k - 1];
    const KFCurveKey& key = m_keys[k];
    const KFCurveKey& next = m_keys[k + 1];
    const double leftSpan = inner.leftSpan, rightSpan = inner.rightSpan;
    // A key level with either neighbour gets a flat tangent, so the curve does not swing past a
    // plateau.
    if (key.clamp && (std::fabs(key.value - prev.value) < kClampThreshold ||
                      std::fabs(next.value - key.value) < kClampThreshold))
        return 0.0;
    const double central = (next.value - prev.value) / (leftSpan + rightSpan);
    double slope = central;
    if (!key.timeIndependent)
    {
        // The segment beside the nearer neighbour counts more.
        const double mixed =
            (inner.leftSlope * rightSpan + inner.rightSlope * leftSpan) / (leftSpan + rightSpan);
        // With spans 1 and 3 and values 0, 2, 5 the segment slopes are 2 and 1. The central slope
        // is 5/4 = 1.25, the mixed one (2*3 + 1*1)/4 = 1.75, and the result is 1.5. With equal
        // spans both halves agree.
        slope = 0.5 * central + 0.5 * mixed;
    }
    if (key.clampProgressive && slope != 0.0)
    {
        // Neither handle may pass its neighbour's value.
        const double sign = slope > 0.0 ? 1.0 : -1.0;
        // The weight of the handle on the left is stored with the previous key. Both weights go
        // through HandleWeight as in Evaluate, so the limit is worked out for the handles that are
        // really drawn.
        const double leftWeight = HandleWeight(prev.nextLeftWeight);
        const double rightWeight = HandleWeight(key.rightWeight);
        double limit = std::numeric_limits<double>::infinity();
        if (leftWeight > 0.0)
            limit = std::min(
                limit, std::max(0.0, (key.value - prev.value) * sign / (leftWeight * leftSpan)));
        if (rightWeight > 0.0)
            limit = std::min(
                limit, std::max(0.0, (next.value - key.value) * sign / (rightWeight * rightSpan)));
        // A handle rises by weight * span * slope, so the limit is the gap to the neighbour over
        // weight * span: a gap of 0.1, weight 1/3 and span 1 allow at most 0.3. At a peak or
        // valley one gap runs against the sign, its limit is 0 and the tangent is flat.
        slope = sign * std::min(std::fabs(slope), limit);
    }
    return slope;
}

void KFCurve::TcbSlopes(std::size_t k, double& left, double& right) const
{
    // Set before the test so that end keys and keys sharing a time come out flat.
    left = right = 0.0;
    InnerKey inner;
    if (!GetInnerKey(m_keys, k, inner))
        return;
    const KFCurveKey& key = m_keys[k];
    const double in = inner.leftSlope;
    const double out = inner.rightSlope;
    const double t = key.tension, c = key.continuity, b = key.bias;
    // With all three parameters 0 both sides are the mean of the segment slopes: 2 and 4 give 3.
    // Tension 1 flattens both sides. Continuity -1 leaves each side the slope of its own segment,
    // which makes a corner, and the two formulas differ only in the sign of c.
    right = (1 - t) * (1 + c) * (1 + b) / 2 * in + (1 - t) * (1 - c) * (1 - b) / 2 * out;
    left = (1 - t) * (1 - c) * (1 + b) / 2 * in + (1 - t) * (1 + c) * (1 - b) / 2 * out;
}

double KFCurve::RightSlope(std::size_t k) const
{
    // The slope leaving key k. A user slope is returned as stored; the other kinds are worked out
    // from the neighbours at each call, so nothing has to be refreshed when keys change.
    const KFCurveKey& key = m_keys[k];
    if (key.tangent == KFCurveKey::eUSER)
        return key.rightSlope;
    if (key.tangent == KFCurveKey::eTCB)
    {
        double left = 0.0, right = 0.0;
        TcbSlopes(k, left, right);
        return right;
    }
    return AutoSlope(k);
}

double KFCurve::LeftSlope(std::size_t k) const
{
    // The slope arriving at key k, which must be at least 1 because the previous key is read. A
    // user tangent on either key selects the stored slope, but the tangent of key k counts only if
    // its own segment is cubic.
    const KFCurveKey& prev = m_keys[k - 1];
    const KFCurveKey& key = m_keys[k];
    // A user slope arriving at the key is stored with the key before it.
    if (prev.tangent == KFCurveKey::eUSER ||
        (key.interpolation == KFCurveKey::eCUBIC && key.tangent == KFCurveKey::eUSER))
        return prev.nextLeftSlope;
    if (key.interpolation == KFCurveKey::eCUBIC && key.tangent == KFCurveKey::eTCB)
    {
        double left = 0.0, right = 0.0;
        TcbSlopes(k, left, right);
        return left;
    }
    return AutoSlope(k);
}

double KFCurve::Evaluate(KTime time) const
{
    if (m_keys.empty())
        return m_default;
    const std::int64_t t = time.Get();
    // Outside the keys the curve holds its end values. These two returns also ensure that the
    // search below has a key on both sides, so b - 1 is a valid index and the span is not zero.
    if (t <= m_keys.front().time)
        return m_keys.front().value;
    if (t >= m_keys.back().time)
        return m_keys.back().value;
    // The last key at or before t: with two keys at one time, the later one leads on.
    const auto after =
        std::upper_bound(m_keys.begin(), m_keys.end(), t,
                         [](std::int64_t time, const KFCurveKey& key) { return time < key.time; });
    const std::size_t b = static_cast<std::size_t>(after - m_keys.begin());
    const std::size_t a = b - 1;
    const KFCurveKey& from = m_keys[a];
    const KFCurveKey& to = m_keys[b];
    // Exactly on a key the key's own value counts. Without this test a segment of kind
    // eCONSTANT_NEXT would already give the next value at its first key.
    if (t == from.time)
        return from.value;
    const double span = static_cast<double>(to.time - from.time);
    const double u = static_cast<double>(t - from.time) / span;
    switch (from.interpolation)
    {
    case KFCurveKey::eCONSTANT:
        return from.value;
    case KFCurveKey::eCONSTANT_NEXT:
        return to.value;
    case KFCurveKey::eLINEAR:
        return from.value + (to.value - from.value) * u;
    case KFCurveKey::eCUBIC:
        break;
    }
    const double seconds = Seconds(to.time - from.time);
    const double rightWeight = HandleWeight(from.rightWeight);
    const double leftWeight = HandleWeight(from.nextLeftWeight);
    const double y0 = from.value;
    // The inner controls lie weight * span along the tangent from their keys. The span has to be
    // in seconds here because the slopes are per second, while x1 and x2 are fractions of the
    // segment like u.
    const double y1 = from.value + rightWeight * seconds * RightSlope(a);
    const double y2 = to.value - leftWeight * seconds * LeftSlope(b);
    const double y3 = to.value;
    const double x1 = rightWeight;
    const double x2 = 1.0 - leftWeight;
    // x rises from 0 to 1 with weights in [0, 1]: bisection finds s, Newton refines it.
    double lo = 0.0, hi = 1.0, s = u;
    // The search starts at s = u, which is already the answer when both weights are a third: x1 =
    // 1/3 and x2 = 2/3 make x equal to s. Otherwise each pass halves the interval that holds the
    // answer, and the count of 60 bounds the work when rounding keeps x from coming within the
    // tolerance.
    for (int i = 0; i < 60; ++i)
    {
        const double x = BezierX(s, x1, x2);
        if (std::fabs(x - u) < 1e-14)
            break;
        if (x < u)
            lo = s;
        else
            hi = s;
        s = 0.5 * (lo + hi);
    }
    const double r = 1.0 - s;
    return r * r * r * y0 + 3.0 * r * r * s * y1 + 3.0 * r * s * s * y2 + s * s * s * y3;
}

bool KFCurve::ReadCurveRecord(const Record& curve, bool asciiWords, std::string& error)
{
    m_keys.clear();
    // Without a Default record the earlier m_default stays. It is set before the keys are checked,
    // so it changes even when reading the keys then fails.
    if (const Record* value = curve.Find("Default"))
        m_default = value->GetDouble();
    const Record* timesRecord = curve.Find("KeyTime");
    const Record* valuesRecord = curve.Find("KeyValueFloat");
    // Neither list means a curve that is only its default value, which is valid.
    if (!timesRecord && !valuesRecord)
        return true;
    if (!timesRecord || !valuesRecord)
    {
        error = "an animation curve has key times or values but not both";
        return false;
    }
    std::vector<std::int64_t> times, flags, refCounts;
    try
    {
        // GetInts throws for a number that is not whole, and the catch turns that into the same
        // false and error text as the other faults.
        times = timesRecord->GetInts();
        if (const Record* record = curve.Find("KeyAttrFlags"))
            flags = record->GetInts();
        if (const Record* record = curve.Find("KeyAttrRefCount"))
            refCounts = record->GetInts();
    }
    catch (const fbxsdk::FormatError& fault)
    {
        // A time or count that is no whole number damages the curve, as in a 6.1 key list.
        error = std::string("an animation curve cannot be read: ") + fault.what();
        return false;
    }
    const std::vector<double> values = valuesRecord->GetReals();
    if (times.size() != values.size())
    {
        error = "an animation curve has " + std::to_string(times.size()) + " key times and " +
                std::to_string(values.size()) + " values";
        return false;
    }
    std::vector<double> data;
    if (const Record* record = curve.Find("KeyAttrDataFloat"))
        data = record->GetReals();
    // Attributes are stored once per run of equal keys: one flag word, one reference count and
    // four data words. The indexing further down depends on these sizes agreeing.
    if (flags.size() != refCounts.size() || data.size() != 4 * flags.size())
    {
        error = "the key attributes of an animation curve do not agree in number";
        return false;
    }
    std::size_t covered = 0;
    for (std::int64_t count : refCounts)
    {
        // The count is compared with the keys still uncovered instead of being added first, so a
        // huge count cannot overflow the sum. With 10 keys and 7 covered, a count of 4 exceeds the
        // remaining 3 and is refused. The negative test must come before the cast.
        if (count < 0 || static_cast<std::uint64_t>(count) > times.size() - covered)
        {
            error = "the key attributes of an animation curve do not cover its keys";
            return false;
        }
        covered += static_cast<std::size_t>(count);
    }
    // Curves without attributes are accepted, and their keys keep the defaults of KFCurveKey.
    if (!flags.empty() && covered != times.size())
    {
        error = "the key attributes of an animation curve do not cover its keys";
        return false;
    }
    m_keys.resize(times.size());
    std::size_t run = 0, left = flags.empty() ? times.size() : 0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        // Equal times are allowed and make a jump; only a step back is refused, since the search
        // in Evaluate needs sorted keys.
        if (i > 0 && times[i] < times[i - 1])
        {
            error = "the key times of an animation curve go back";
            m_keys.clear();
            return false;
        }
        KFCurveKey& key = m_keys[i];
        key.time = times[i];
        key.value = values[i];
        if (flags.empty())
            continue;
        // Run is the index of the next run, so the current one is run - 1. Counts 2, 0, 3 give
        // keys 0 and 1 the first run and keys 2 to 4 the third, the loop stepping over the empty
        // one. It cannot pass the end because the counts were checked to add up to the number of
        // keys.
        while (left == 0)
            left = static_cast<std::size_t>(refCounts[run++]);
        --left;
        const std::int64_t flag = flags[run - 1];
        const double* words = &data[4 * (run - 1)];
        // The interpolation bits are tested first because 0x100 has a meaning of its own for
        // constant keys.
        if (flag & kConstant)
            key.interpolation =
                flag & kConstantNext ? KFCurveKey::eCONSTANT_NEXT : KFCurveKey::eCONSTANT;
        else if (flag & kCubic)
            key.interpolation = KFCurveKey::eCUBIC;
        else // Linear (0x4), and keys that state no kind
            key.interpolation = KFCurveKey::eLINEAR;
        // The data words describe tangents and weights, which matter only for a cubic segment.
        if (key.interpolation != KFCurveKey::eCUBIC)
            continue;
        // A broken tangent is read like a user one: both state their two slopes outright, and the
        // second belongs to the left side of the next key.
        if (flag & (kTangentUser | kTangentBreak))
        {
            key.tangent = KFCurveKey::eUSER;
            key.rightSlope = WordFloat(words[0], asciiWords);
            key.nextLeftSlope = WordFloat(words[1], asciiWords);
        }
        else if (flag & kTangentTcb)
        {
            key.tangent = KFCurveKey::eTCB;
            key.tension = WordFloat(words[0], asciiWords);
            key.continuity = WordFloat(words[1], asciiWords);
            key.bias = WordFloat(words[2], asciiWords);
        }
        else
        {
            key.tangent = KFCurveKey::eAUTO;
            key.clamp = (flag & kClamp) != 0;
            key.timeIndependent = (flag & kTimeIndependent) != 0;
            key.clampProgressive = (flag & kClampProgressive) != 0;
        }
        if (key.tangent != KFCurveKey::eTCB)
        {
            // Two weights share this word in units of 1/10000, the right one in the low half. The
            // bits 0x0D050D05 hold 3333 twice, so both weights are 0.3333. TCB keys are left out
            // because their third word is the bias.
            const std::uint32_t weights = WordBits(words[2], asciiWords);
            if (flag & kWeightedRight)
                key.rightWeight = static_cast<double>(weights & 0xFFFFu) / 10000.0;
            if (flag & kWeightedNextLeft)
                key.nextLeftWeight = static_cast<double>(weights >> 16) / 10000.0;
        }
    }
    return true;
}

namespace
{

// Walks the flat 6.1 key list.
class KeyListCursor
{
public:
    explicit KeyListCursor(const std::vector<Value>& values) : m_values(values) {}
    bool AtEnd() const { return m_next >= m_values.size(); }
    // Leaves the cursor in place when the next value is not a number, and steps past it otherwise.
    bool Number(double& number)
    {
        if (AtEnd() || !m_values[m_next].IsNumber())
            return false;
        number = m_values[m_next++].AsDouble();
        return true;
    }
    bool Time(std::int64_t& time)
    {
        if (AtEnd() || !m_values[m_next].IsNumber())
            return false;
        // A time between two ticks, or beyond them all, damages the list.
        const std::optional<std::int64_t> whole = m_values[m_next++].AsInt();
        if (!whole)
            return false;
        time = *whole;
        return true;
    }
    bool Letter(char& letter)
    {
        if (AtEnd())
            return false;
        const Value& value = m_values[m_next];
        // A letter may be a character value or a string of exactly one character; a longer string
        // is refused.
        if (value.type != 'C' && !(value.IsString() && value.text.size() == 1))
            return false;
        letter = value.type == 'C' ? static_cast<char>(value.integer) : value.text[0];
        ++m_next;
        return true;
    }

private:
    // Held by reference, so the record must outlive the cursor.
    const std::vector<Value>& m_values;
    std::size_t m_next = 0;
};

} // namespace

bool KFCurve::ReadChannelRecord(const Record& channel, std::string& error)
{
    m_keys.clear();
    if (const Record* value = channel.Find("Default"))
        m_default = value->GetDouble();
    const Record* list = channel.Find("Key");
    if (!list)
        return true;
    const Record* versionRecord = channel.Find("KeyVer");
    // The version decides which letters follow a key, so a wrong one would shift the reading of
    // all that comes after. A missing or unusable version counts as 4005.
    const std::int64_t version = versionRecord ? versionRecord->GetInt(4005) : 4005;
    KeyListCursor cursor(list->values);
    // Drops the keys read so far, so that a damaged list does not leave half a curve.
    auto fail = [&](const char* reason)
    {
        error = std::string("a take's key list ") + reason;
        m_keys.clear();
        return false;
    };
    // The optional weights after a cubic key's tangent.
    auto weights = [&](KFCurveKey& key)
    {
        char letter = 0;
        if (!cursor.Letter(letter))
            return false;
        double first = 0.0, second = 0.0;
        switch (letter)
        {
        // These letters carry no numbers, and the weight fields stay as they are.
        case 'n':
        case 'c':
            return true;
        case 'a':
            if (!cursor.Number(first) || !cursor.Number(second))
                return false;
            // Weights are plain fractions in this layout, not the packed ten-thousandths of 7.x;
            // HandleWeight brings them into range when the curve is evaluated.
            key.rightWeight = first;
            key.nextLeftWeight = second;
            return true;
        case 'r':
            if (!cursor.Number(first))
                return false;
            key.rightWeight = first;
            return true;
        case 'l':
            if (!cursor.Number(first))
                return false;
            key.nextLeftWeight = first;
            return true;
        default:
            return false;
        }
    };
    while (!cursor.AtEnd())
    {
        // A fresh key for each round, so no tangent or weight carries over from the one before.
        KFCurveKey key;
        char kind = 0;
        // Every key opens with time, value and a kind letter. For version 4005 an automatic cubic
        // key continues with "a" and a weight letter, so time, value, "U", "a", "n" is a complete
        // one.
        if (!cursor.Time(key.time) || !cursor.Number(key.value) || !cursor.Letter(kind))
            return fail("is cut short");
        if (!m_keys.empty() && key.time < m_keys.back().time)
            return fail("goes back in time");
        if (kind == 'C')
        {
            key.interpolation = KFCurveKey::eCONSTANT;
            // Versions before 4004 write no hold letter, and this start value makes such a key
            // hold its own value.
            char hold = 's';
            if (version >= 4004 && !cursor.Letter(hold))
                return fail("is cut short");
            if (hold == 'n')
                key.interpolation = KFCurveKey::eCONSTANT_NEXT;
            else if (hold != 's')
                return fail("holds an unknown constant kind");
        }
        else if (kind == 'L')
        {
            key.interpolation = KFCurveKey::eLINEAR;
        }
        else if (kind == 'U')
        {
            key.interpolation = KFCurveKey::eCUBIC;
            char tangent = 0;
            if (!cursor.Letter(tangent))
                return fail("is cut short");
            double a = 0.0, b = 0.0, c = 0.0;
            bool ok = true;
            switch (tangent)
            {
            case 's':
            case 'b':
                key.tangent = KFCurveKey::eUSER;
                // The order of the tests is the order in the list: right slope, next left slope,
                // then the weights, which version 4003 does not write.
                ok = cursor.Number(key.rightSlope) && cursor.Number(key.nextLeftSlope) &&
                     (version == 4003 || weights(key));
                break;
            case 'a':
                key.tangent = KFCurveKey::eAUTO;
                // The weight letter follows an automatic tangent only from version 4005 on.
                ok = version < 4005 || weights(key);
                break;
            case 'p':
            case 'q':
                // Tangents of a kind whose numbers are not understood: taken as auto.
                key.tangent = KFCurveKey::eAUTO;
                // The two numbers are read only to move the cursor past them. Above version 4004 a
                // second weight group follows, and the weights it states replace those of the
                // first.
                ok = cursor.Number(a) && cursor.Number(b) && weights(key) &&
                     (version <= 4004 || weights(key));
                break;
            case 't':
                key.tangent = KFCurveKey::eTCB;
                ok = cursor.Number(a) && cursor.Number(b) && cursor.Number(c);
                // Copied before ok is tested, which does no harm because a failed key is never
                // added.
                key.tension = a;
                key.continuity = b;
                key.bias = c;
                break;
            case 'd':
                key.tangent = KFCurveKey::eAUTO;
                ok = cursor.Number(a) && weights(key);
                break;
            default:
                return fail("holds an unknown tangent kind");
            }
            if (!ok)
                return fail("is cut short or holds an unknown weight kind");
        }
        else
        {
            return fail("holds an unknown interpolation kind");
        }
        m_keys.push_back(key);
    }
    return true;
}
