// Viewport angles, aspect and the validity of what was stored, worked out by hand.
#include "platform/opennurbs/ON_Viewport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The flag goes up before CheckValidity runs, so the check has something to clear when it rejects
// the numbers. GetFrustum and GetCameraAngle then show the outcome.
ON_Viewport Frustum(double left, double right, double bottom, double top, double nearDist,
                    double farDist)
{
    ON_Viewport vp;
    vp.m_bValidFrustum = true;
    vp.m_frus_left = left;
    vp.m_frus_right = right;
    vp.m_frus_bottom = bottom;
    vp.m_frus_top = top;
    vp.m_frus_near = nearDist;
    vp.m_frus_far = farDist;
    vp.CheckValidity();
    return vp;
}

TEST(ViewportAngles, HalfAnglesUseTheWiderSideOfAnAsymmetricFrustum)
{
    // w = max(4, 2) = 4, h = max(3, 1) = 3, near 2: diagonal atan(5/2).
    const ON_Viewport vp = Frustum(-2, 4, -1, 3, 2, 100);
    double diagonal = 0, vertical = 0, horizontal = 0, smallest = 0;
    ASSERT_TRUE(vp.GetCameraAngle(&diagonal, &vertical, &horizontal));
    // Exact equality holds because 3, 4 and 5 form a right triangle: the hypotenuse is exactly 5
    // and 5/2 needs no rounding.
    EXPECT_EQ(diagonal, std::atan(2.5));
    EXPECT_EQ(vertical, std::atan(1.5));
    EXPECT_EQ(horizontal, std::atan(2.0));
    // With a single pointer the call gives the smaller of the vertical and horizontal half angles,
    // here min(atan(1.5), atan(2)).
    ASSERT_TRUE(vp.GetCameraAngle(&smallest));
    EXPECT_EQ(smallest, std::atan(1.5));
}

TEST(ViewportAngles, InvalidFrustumsGiveNoAngle)
{
    const ON_Viewport cases[] = {
        Frustum(-1, 1, -1, 1, 0, 10),  // near not positive
        Frustum(1, -1, -1, 1, 1, 10),  // left not below right
        Frustum(-1, 1, -1, 1, 10, 10), // near not below far
        Frustum(-1, 1, -1, 1, 1, ON_UNSET_VALUE),
        Frustum(-1, 1, -1, 1, 1, INFINITY),
    };
    for (const ON_Viewport& vp : cases)
    {
        double left;
        EXPECT_FALSE(vp.GetFrustum(&left, nullptr, nullptr, nullptr));
        // Starting at -1 proves that a failed call still writes 0 to its output.
        double diagonal = -1;
        EXPECT_FALSE(vp.GetCameraAngle(&diagonal, nullptr, nullptr));
        EXPECT_EQ(diagonal, 0.0);
    }
}

TEST(ViewportAspect, WidthOverHeightOfAValidPort)
{
    ON_Viewport vp;
    vp.m_port_left = 0;
    vp.m_port_right = 800;
    // Screen y grows downwards, so bottom exceeds top, yet the aspect must come out positive:
    // 800/600.
    vp.m_port_bottom = 600;
    vp.m_port_top = 0;
    double aspect = -1;
    // Good port numbers are not enough while m_bValidPort is unset.
    EXPECT_FALSE(vp.GetScreenPortAspect(aspect));
    EXPECT_EQ(aspect, 0.0);
    vp.m_bValidPort = true;
    EXPECT_TRUE(vp.GetScreenPortAspect(aspect));
    EXPECT_EQ(aspect, 800.0 / 600.0);
    // A port of zero height has no ratio, even with the flag still set.
    vp.m_port_top = vp.m_port_bottom;
    EXPECT_FALSE(vp.GetScreenPortAspect(aspect));
    EXPECT_EQ(aspect, 0.0);
}

TEST(ViewportValidity, UnsetCameraNumbersClearTheCameraFlag)
{
    ON_Viewport vp;
    vp.m_bValidCamera = true;
    vp.m_CamDir = {0, 0, -1};
    vp.m_CamUp = {0, 1, 0};
    vp.CheckValidity();
    EXPECT_TRUE(vp.m_bValidCamera);
    // One unset coordinate is enough to lose the camera, but the flag follows only once
    // CheckValidity runs again.
    vp.m_CamLoc.y = ON_UNSET_VALUE;
    vp.CheckValidity();
    EXPECT_FALSE(vp.m_bValidCamera);
}

} // namespace
