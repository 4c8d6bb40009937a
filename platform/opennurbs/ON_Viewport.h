#pragma once
// Views: the camera and frustum of a viewport, and the named record around it.
#include "platform/opennurbs/ON_Core.h"

#include <string>

class ON_Viewport
{
public:
    const ON_3dPoint& CameraLocation() const { return m_CamLoc; }
    const ON_3dVector& CameraDirection() const { return m_CamDir; }
    const ON_3dVector& CameraUp() const { return m_CamUp; }
    ON::view_projection Projection() const { return m_projection; }
    bool IsPerspectiveProjection() const { return m_projection == ON::perspective_view; }
    bool IsParallelProjection() const { return m_projection == ON::parallel_view; }

    // The stored frustum; false when it is not valid.
    bool GetFrustum(double* left, double* right, double* bottom, double* top,
                    double* nearDist = nullptr, double* farDist = nullptr) const;
    // Half angles of the view cone at the camera: through the frustum's corner, its top edge and
    // its side edge. False (all 0) when the frustum is not valid or its near distance not positive.
    bool GetCameraAngle(double* halfDiagonal, double* halfVertical, double* halfHorizontal) const;
    // The smaller of the vertical and horizontal half angles.
    bool GetCameraAngle(double* halfSmallest) const;
    // |width / height| of the screen port; false (0) when the port is not valid.
    bool GetScreenPortAspect(double& aspect) const;

    // Clears the validity flags of a camera or frustum whose stored numbers cannot be used.
    void CheckValidity();

    bool m_bValidCamera = false;
    bool m_bValidFrustum = false;
    bool m_bValidPort = false;
    ON::view_projection m_projection = ON::unknown_view;
    ON_3dPoint m_CamLoc;
    ON_3dVector m_CamDir;
    ON_3dVector m_CamUp;
    ON_3dVector m_CamX, m_CamY, m_CamZ;
    double m_frus_left = 0, m_frus_right = 0, m_frus_bottom = 0, m_frus_top = 0, m_frus_near = 0,
           m_frus_far = 0;
    int m_port_left = 0, m_port_right = 0, m_port_bottom = 0, m_port_top = 0, m_port_near = 0,
        m_port_far = 0;
    ON_UUID m_viewport_id;
};

class ON_3dmView
{
public:
    ON_Viewport m_vp;
    std::wstring m_name;
};
