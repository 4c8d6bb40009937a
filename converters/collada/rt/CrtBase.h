#pragma once

#include <array>
#include <string>

// Matrices of the scene layer: 4x4 floats stored column by column (row r, column c at index
// 4c + r), applied to column points, so a product A.B applies B first.
using CrtMatrix = std::array<float, 16>;

constexpr CrtMatrix CrtIdentityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

struct CrtColor
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// Root of the scene layer's classes: the texts every object carries. Texts are whole strings:
// a cut text could merge two ids or name another file.
class CrtBase
{
public:
    CrtBase() = default;
    CrtBase(const CrtBase&) = default;
    CrtBase& operator=(const CrtBase&) = default;
    virtual ~CrtBase() = default;

    std::string m_nodeId;      // a node's id attribute; the root node's is the visual scene's id
    std::string m_nodeSid;     // a node's sid attribute
    std::string m_id;          // the element's id; a node's name attribute
    std::string m_documentUri; // the document that holds the element
};

// Case-insensitive comparison of ASCII texts, as the lookups by id and URI use.
bool CrtEqualNoCase(const std::string& a, const std::string& b);
