#pragma once

#include "CrtBase.h"

#include <map>
#include <memory>
#include <vector>

struct CrtTransform;

// Keys of one animated component.
struct CrtAnimCurve
{
    int m_keyCount = 0;
    std::vector<float> m_values;
    std::vector<float> m_times;
};

class CrtAnimSrc : public CrtBase
{
public:
    std::string m_sourceId;
    std::vector<float> m_values;
};

class CrtAnimSampler : public CrtBase
{
public:
    std::map<std::string, CrtAnimSrc*> m_inputs; // by semantic; the animation's sources
};

class CrtAnimChannel : public CrtBase
{
public:
    CrtAnimSampler* m_sampler = nullptr;
    std::string m_targetId;
    std::string m_targetSid;
    std::string m_targetMember;
    int m_targetKind = 5;
    CrtAnimSrc* m_inputSource = nullptr;
    CrtAnimSrc* m_outputSource = nullptr;
    // All of the channel's curves (16 for a matrix): the animation's curves from m_firstCurve.
    int m_firstCurve = 0;
    int m_componentCount = 0;
};

class CrtAnimation : public CrtBase
{
public:
    // One curve per component of every channel, channel after channel; the end time is the
    // last key time of them all.
    void GenerateKeys();
    // The curve's value at a time (linear between keys, held outside them); a curve without
    // keys leaves the value as it is.
    static void Interpolate(const CrtAnimCurve& curve, float time, float& value);
    // Drives the transform's components from the channel's curves.
    void Evaluate(CrtTransform* transform, int kind, const CrtAnimChannel* channel,
                  float time) const;
    // Drives a single value (a morph weight) from the channel's curve.
    void EvaluateValue(float& value, int kind, const CrtAnimChannel* channel, float time) const;

    std::vector<CrtAnimCurve> m_curves;
    float m_endTime = 0.0f;
    float m_frameRate = 30.0f;
    std::map<std::string, std::unique_ptr<CrtAnimSrc>> m_sources;
    std::map<std::string, std::unique_ptr<CrtAnimSampler>> m_samplers;
    std::vector<std::unique_ptr<CrtAnimChannel>> m_channels;
    int m_bound = 0;
};

// The kind of a transform element by its name, without case: rotate 0, translate 1, lookat 2,
// matrix 3, scale 4, skew 5, anything else 6.
int CrtTransformKind(const std::string& elementName);
// The integer of a text's leading digits; 0 when there are none.
int CrtLeadingNumber(const std::string& text);
