// Animations: reading sources, samplers and channels, building curves and evaluating them.

#include "CrtAnimation.h"

#include "CrtDom.h"
#include "CrtDriver.h"
#include "CrtMatrix.h"
#include "CrtNode.h"
#include "CrtScene.h"

#include <algorithm>
#include <cctype>

using namespace quorin::collada;

namespace
{

// Turns the animation elements of a COLLADA document into per-component key curves and samples
// those curves into transforms or single values. ReadAnimation drives the load: sources, then
// samplers, then channels, each step looking up by id what the one before stored in the animation.
// ReadChannel gives a channel a numeric target kind, which fixes how many curves GenerateKeys
// builds for it and which branch Evaluate or EvaluateValue takes. Samplers and channels hold plain
// pointers into the maps of their animation, so they must not outlive it.
bool StartsWithDigit(const std::string& text)
{
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

// Gives the number of curves, and so the number of output values per key, for a target kind. It
// has to agree with the curve indices Evaluate reads: kind 19 reads curves 0 to 15, kinds 3, 13
// and 17 read 0 to 2.
int ComponentsOf(int kind)
{
    switch (kind)
    {
    case 3:
    case 13:
    case 17:
        return 3;
    case 9:
        return 4;
    case 19:
        return 16;
    case 5:
        return 0;
    default:
        return 1;
    }
}

// The position of the first of the characters in order of preference, or npos.
// The target as the DOM's resolver is given it. The resolver reads the value a named member
// stands for (X, ANGLE, ...) without checking that the element holds that many values: a
// rotate of two values targeted with ".ANGLE" stopped the program. The same value by its
// index, "(3)", is checked and resolves to nothing when the element holds fewer.
std::string ResolvableTarget(const std::string& target)
{
    // Names from several naming schemes share an index, so "box/rotateX.ANGLE" becomes
    // "box/rotateX(3)" and "box/pos.X" becomes "box/pos(0)".
    static const std::pair<const char*, int> kNamedMembers[] = {
        {"X", 0}, {"Y", 1}, {"Z", 2}, {"W", 3}, {"R", 0}, {"G", 1}, {"B", 2},    {"A", 3},
        {"U", 0}, {"V", 1}, {"S", 0}, {"T", 1}, {"P", 2}, {"Q", 3}, {"ANGLE", 3}};
    // The resolver takes the member after the last dot (ids may hold dots of their own).
    const std::size_t slash = target.rfind('/');
    const std::size_t member = target.rfind('.');
    if (member == std::string::npos || (slash != std::string::npos && member < slash))
        return target;
    const std::string name = target.substr(member + 1);
    for (const auto& [named, index] : kNamedMembers)
        if (name == named)
            return target.substr(0, member) + "(" + std::to_string(index) + ")";
    return target;
}

// Preference beats position, unlike std::string::find_first_of: for "a.b/c" with "/(." the result
// is 3, the slash, although the dot at 1 comes earlier.
std::size_t FindFirstOf(const std::string& text, const char* preferred)
{
    for (const char* c = preferred; *c; ++c)
    {
        const std::size_t at = text.find(*c);
        if (at != std::string::npos)
            return at;
    }
    return std::string::npos;
}

} // namespace

// The position in the table is the returned kind, so reordering the names changes what callers
// receive. These numbers are separate from the channel target kinds: 0 is a rotate here but a lone
// X component in Evaluate.
int CrtTransformKind(const std::string& elementName)
{
    static const char* const kNames[] = {"rotate", "translate", "lookat",
                                         "matrix", "scale",     "skew"};
    for (int kind = 0; kind < 6; ++kind)
    {
        if (CrtEqualNoCase(elementName, kNames[kind]))
            return kind;
    }
    return CrtTransform::kUnknown;
}

// Reads digits up to the first other character: "12)(3)" gives 12, and text that is empty or
// starts with a non-digit gives 0.
int CrtLeadingNumber(const std::string& text)
{
    long long value = 0;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // Capping at 2^40 on each step keeps the next multiplication by ten inside long long
        // however many digits follow; the return then clamps to the largest int.
        value = std::min<long long>(value * 10 + (c - '0'), 1LL << 40);
    }
    return static_cast<int>(std::min<long long>(value, 0x7fffffff));
}

// Lays the curves of all channels end to end in one vector and notes where each channel starts. It
// uses both sources of each channel unchecked, relying on ReadChannel to have dropped channels
// without them or with too few output values.
void CrtAnimation::GenerateKeys()
{
    CrtPrint("Generating Keys for Animation Channel %s \n", m_id.c_str());
    std::size_t total = 0;
    for (const auto& channel : m_channels)
        total += static_cast<std::size_t>(channel->m_componentCount);
    m_curves.assign(total, CrtAnimCurve());
    std::size_t next = 0;
    m_endTime = 0.0f;
    for (auto& channel : m_channels)
    {
        channel->m_firstCurve = static_cast<int>(next);
        const std::size_t components = static_cast<std::size_t>(channel->m_componentCount);
        const std::vector<float>& times = channel->m_inputSource->m_values;
        const std::vector<float>& values = channel->m_outputSource->m_values;
        for (std::size_t j = 0; j < components; ++j)
        {
            CrtAnimCurve& curve = m_curves[next + j];
            curve.m_keyCount = static_cast<int>(times.size());
            curve.m_times = times;
            curve.m_values.resize(times.size());
            // Output values are interleaved by key. For a translate with two keys and values 1 2 3
            // 4 5 6, component j = 1 takes indices 1 and 4, so its curve holds 2 and 5.
            for (std::size_t i = 0; i < times.size(); ++i)
                curve.m_values[i] = values[i * components + j];
            for (float time : times)
                m_endTime = std::max(m_endTime, time);
        }
        next += components;
    }
}

// Samples a curve linearly and holds the end values outside its key range. An empty curve leaves
// the value as the caller passed it, which is why callers pass the current component.
void CrtAnimation::Interpolate(const CrtAnimCurve& curve, float time, float& value)
{
    const std::size_t count = std::min(curve.m_times.size(), curve.m_values.size());
    if (count == 0)
        return;
    const std::size_t last = count - 1;
    if (time > curve.m_times[last])
    {
        value = curve.m_values[last];
        return;
    }
    for (std::size_t i = 0; i < last; ++i)
    {
        const float t0 = curve.m_times[i];
        const float t1 = curve.m_times[i + 1];
        // The half-open range means d is above zero here, so the division is sound. Of two keys at
        // the same time the later one wins: with times 0, 1, 1, 2 a sample at 1 skips to the third
        // key.
        if (t0 <= time && time < t1)
        {
            const float d = t1 - t0;
            // This is the elapsed share of the segment. Between keys at 1 and 3, time 1.5 gives 1
            // - (2 - 0.5) / 2 = 0.25, so values 10 and 20 yield 12.5.
            const float f = 1.0f - (d - (time - t0)) / d;
            value = curve.m_values[i] + f * (curve.m_values[i + 1] - curve.m_values[i]);
            return;
        }
    }
    // Reached before the first key, exactly on the last key, or when the curve has a single key
    // and the time is not past it.
    value = time < curve.m_times[0] ? curve.m_values[0] : curve.m_values[last];
}

// Writes the sampled components straight into the transform. The channel must belong to this
// animation and have been through GenerateKeys, since its first curve indexes m_curves without a
// check.
void CrtAnimation::Evaluate(CrtTransform* transform, int kind, const CrtAnimChannel* channel,
                            float time) const
{
    auto curve = [this, channel](int j) -> const CrtAnimCurve&
    { return m_curves[static_cast<std::size_t>(channel->m_firstCurve + j)]; };
    switch (kind)
    {
    case 0:
        Interpolate(curve(0), time, transform->m_x);
        return;
    case 1:
        Interpolate(curve(0), time, transform->m_y);
        return;
    case 2:
        Interpolate(curve(0), time, transform->m_z);
        return;
    case 3:
    case 13:
    case 17:
        Interpolate(curve(0), time, transform->m_x);
        Interpolate(curve(1), time, transform->m_y);
        Interpolate(curve(2), time, transform->m_z);
        return;
    // A rotation about any of the three main axes changes only the angle, which is kept in w; the
    // axis in x, y and z stays as it is.
    case 6:
    case 7:
    case 8:
        Interpolate(curve(0), time, transform->m_w);
        return;
    case 19:
    {
        // All sixteen curves, in the file's row order.
        float rows[16];
        for (int j = 0; j < 16; ++j)
        {
            // The stored matrix is the transpose of the file's order, so j = 3, the end of the
            // first row, comes from index 12. Starting from the current entries lets an empty
            // curve keep its entry.
            rows[j] = transform->m_matrix[4 * (j % 4) + j / 4];
            Interpolate(curve(j), time, rows[j]);
        }
        transform->m_matrix = CrtMatrixFromRows(rows);
        return;
    }
    default:
        CrtPrint("Animation Target not found\n");
        return;
    }
}

void CrtAnimation::EvaluateValue(float& value, int kind, const CrtAnimChannel* channel,
                                 float time) const
{
    if (kind != 18)
    {
        CrtPrint("Animation Target not found\n");
        return;
    }
    Interpolate(m_curves[static_cast<std::size_t>(channel->m_firstCurve)], time, value);
}

void CrtScene::ReadAnimationLibrary(domLibrary_animations* library)
{
    CrtPrint(" CrtScene::Reading Animation Library \n");
    const domAnimation_Array& animations = library->getAnimation_array();
    for (std::size_t i = 0; i < animations.getCount(); ++i)
    {
        // ReadAnimation has already stored the animation in the scene, so the returned pointer is
        // not needed; null only means that no channel was usable.
        if (CrtAnimation* animation = ReadAnimation(animations[i]))
            (void)animation;
    }
}

std::unique_ptr<CrtAnimSrc> CrtReadAnimSource(domSource* element)
{
    auto source = std::make_unique<CrtAnimSrc>();
    source->m_sourceId = element->getId() ? element->getId() : "";
    source->m_id = source->m_sourceId;
    source->m_documentUri = DocumentUriOf(element);
    // A source without floats, such as one holding interpolation names, is still returned with its
    // id and no values, because the caller reads the id from the result without a null check.
    if (!element->getFloat_array())
    {
        CrtPrint("Animation source %s is not support\n", source->m_sourceId.c_str());
        return source;
    }
    const domListOfFloats& values = element->getFloat_array()->getValue();
    source->m_values.reserve(values.getCount());
    for (std::size_t i = 0; i < values.getCount(); ++i)
        source->m_values.push_back(static_cast<float>(values[i]));
    return source;
}

std::unique_ptr<CrtAnimSampler> CrtReadAnimSampler(CrtAnimation* animation, domSampler* element)
{
    auto sampler = std::make_unique<CrtAnimSampler>();
    sampler->m_id = element->getId() ? element->getId() : "";
    const domInputLocal_Array& inputs = element->getInput_array();
    for (std::size_t i = 0; i < inputs.getCount(); ++i)
    {
        const char* semantic = inputs[i]->getSemantic();
        const domSource* source = ResolveElementAs<domSource>(inputs[i]->getSource());
        if (!semantic || !source || !source->getId())
            continue;
        // The lookup covers only this animation's own sources, which must therefore be read first.
        // An input that resolves to a source elsewhere is left out, and a repeated semantic keeps
        // the last match.
        const auto found = animation->m_sources.find(source->getId());
        if (found != animation->m_sources.end())
            sampler->m_inputs[semantic] = found->second.get();
    }
    return sampler;
}

CrtAnimation* CrtScene::ReadAnimation(domAnimation* element)
{
    auto animation = std::make_unique<CrtAnimation>();
    animation->m_id = element->getId() ? element->getId() : "";
    animation->m_documentUri = DocumentUriOf(element);
    CrtPrint("Add new Animation %s \n", animation->m_id.c_str());
    const domSource_Array& sources = element->getSource_array();
    for (std::size_t i = 0; i < sources.getCount(); ++i)
    {
        auto source = CrtReadAnimSource(sources[i]);
        const std::string id = source->m_sourceId;
        // A repeated id replaces and frees the earlier source. That leaves no stale pointers
        // because samplers, which point at sources, are built only after this loop; samplers and
        // channels follow the same order.
        animation->m_sources[id] = std::move(source);
    }
    const domSampler_Array& samplers = element->getSampler_array();
    for (std::size_t i = 0; i < samplers.getCount(); ++i)
    {
        auto sampler = CrtReadAnimSampler(animation.get(), samplers[i]);
        const std::string id = sampler->m_id;
        animation->m_samplers[id] = std::move(sampler);
    }
    const domChannel_Array& channels = element->getChannel_array();
    for (std::size_t i = 0; i < channels.getCount(); ++i)
    {
        if (auto channel = ReadChannel(channels[i], animation.get()))
            animation->m_channels.push_back(std::move(channel));
    }
    if (animation->m_channels.empty())
    {
        CrtPrint("No Channel found in this animation\n");
        return nullptr;
    }
    // Has to wait until every channel is in place, since it sizes the curve vector from their
    // component counts.
    animation->GenerateKeys();
    m_endTime = std::max(m_endTime, animation->m_endTime);
    m_animations.push_back(std::move(animation));
    return m_animations.back().get();
}

// Builds a channel, or returns null when its target does not resolve, has an unsupported type, or
// lacks usable sources. A missing sampler is not rejected at once; it leaves the sources null for
// the last check to catch.
std::unique_ptr<CrtAnimChannel> CrtScene::ReadChannel(domChannel* element, CrtAnimation* animation)
{
    auto channel = std::make_unique<CrtAnimChannel>();
    if (const domSampler* sampler = ResolveElementAs<domSampler>(element->getSource()))
    {
        const auto found = animation->m_samplers.find(sampler->getId() ? sampler->getId() : "");
        if (found != animation->m_samplers.end())
        {
            channel->m_sampler = found->second.get();
            const auto& inputs = channel->m_sampler->m_inputs;
            if (inputs.count("INPUT"))
                channel->m_inputSource = inputs.at("INPUT");
            if (inputs.count("OUTPUT"))
                channel->m_outputSource = inputs.at("OUTPUT");
        }
    }

    const std::string target = element->getTarget() ? element->getTarget() : "";
    // For "box/rotateX.ANGLE", p is 3 and q is 11, giving id "box", sid "rotateX" and member
    // "ANGLE". For "box.X" both land on the dot, so the sid stays empty; the p < q test also keeps
    // the length from wrapping around.
    const std::size_t p = FindFirstOf(target, "/(.");
    std::size_t q = FindFirstOf(target, ".(");
    if (q == std::string::npos)
        q = target.size();
    if (p != std::string::npos)
    {
        channel->m_targetId = target.substr(0, p);
        if (p < q)
            channel->m_targetSid = target.substr(p + 1, q - p - 1);
    }
    if (q < target.size())
        channel->m_targetMember = target.substr(q + 1);

    daeElement* resolved = daeSidRef(ResolvableTarget(target), element).resolve().elt;
    if (!resolved)
    {
        CrtPrint("Animation target target=%s can not be solved\n", target.c_str());
        return nullptr;
    }
    const int type = resolved->typeID();
    const domRotate* rotate = nullptr;
    if (type == domSource::ID())
        channel->m_targetKind = 18;
    else if (type == domMatrix::ID())
        channel->m_targetKind = 19;
    else if (type == domRotate::ID())
    {
        channel->m_targetKind = 9;
        rotate = static_cast<const domRotate*>(resolved);
    }
    else if (type == domScale::ID())
        channel->m_targetKind = 13;
    else if (type == domTranslate::ID())
        channel->m_targetKind = 17;
    else
    {
        CrtPrint("animation target not supported target=%s\n", target.c_str());
        return nullptr;
    }

    // A member narrows the kind chosen for the whole element: a translate is kind 17 with three
    // curves, while its X member is kind 0 with one. An indexed target such as "(3)" arrives as
    // "3)" and counts as a single value.
    const std::string& member = channel->m_targetMember;
    if (!member.empty())
    {
        const domFloat4* axis = rotate ? &rotate->getValue() : nullptr;
        // Checks the length first, as a rotate in the file may hold fewer values than it should.
        // Only an exact 1.0 counts, so "1 0 0 90" with ANGLE becomes kind 6.
        auto axisIs = [axis](std::size_t i)
        { return axis && axis->getCount() > i && (*axis)[i] == 1.0; };
        if (rotate && (CrtEqualNoCase(member, "AXIS") || CrtEqualNoCase(member, "ANGLE")) &&
            (axisIs(0) || axisIs(1) || axisIs(2)))
            channel->m_targetKind = axisIs(0) ? 6 : axisIs(1) ? 7 : 8;
        else if (CrtEqualNoCase(member, "X"))
            channel->m_targetKind = 0;
        else if (CrtEqualNoCase(member, "Y"))
            channel->m_targetKind = 1;
        else if (CrtEqualNoCase(member, "Z"))
            channel->m_targetKind = 2;
        else if (StartsWithDigit(member))
            channel->m_targetKind = 18;
        else
            channel->m_targetKind = 3;
    }
    // Taken only now because the member may have changed the kind.
    channel->m_componentCount = ComponentsOf(channel->m_targetKind);

    // Curves need both sources and a value per key and component.
    if (!channel->m_inputSource || !channel->m_outputSource ||
        channel->m_outputSource->m_values.size() <
            channel->m_inputSource->m_values.size() *
                static_cast<std::size_t>(channel->m_componentCount))
    {
        // Five keys on a translate need 15 output values: 14 drop the channel, while extra ones
        // are ignored. GenerateKeys depends on this check for its indexing.
        CrtPrint("Animation channel target=%s has no usable INPUT and OUTPUT, dropped it.\n",
                 target.c_str());
        return nullptr;
    }
    return channel;
}
