#pragma once
// An RGBA colour of four doubles. Its layout is part of the named-property protocol: a
// colour property hands out the address of the four doubles, red first.
class CQuorinArchive;

class CQuorinColor
{
public:
    CQuorinColor() = default;
    CQuorinColor(double red, double green, double blue, double alpha)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
    {
    }

    void Set(double red, double green, double blue, double alpha)
    {
        m_red = red;
        m_green = green;
        m_blue = blue;
        m_alpha = alpha;
    }

    double GetRed() const { return m_red; }
    double GetGreen() const { return m_green; }
    double GetBlue() const { return m_blue; }
    double GetAlpha() const { return m_alpha; }

    // this + (other - this) * t, component by component.
    CQuorinColor Interpolate(const CQuorinColor& other, double t) const;

    bool operator==(const CQuorinColor& other) const = default;

    // Red, green, blue, alpha; stops at the first failing call.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    double m_red = 0.0;
    double m_green = 0.0;
    double m_blue = 0.0;
    double m_alpha = 0.0;
};
