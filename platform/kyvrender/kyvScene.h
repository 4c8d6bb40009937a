#pragma once
// What the mesh library asks of the renderer's scene: the image record, the camera, and
// the progress display. The records are plain so that a test can fill them.
#include "platform/kyvrender/kyvExport.h"

#include <string>
#include <vector>

// Keys of kyv_info's scene records.
enum kyvInfo
{
    KYV_INFO_IMAGE = 12, // kyvImageInfo
};

struct kyvImageInfo
{
    int width = 0;
    int height = 0;
    float high_threshold = 0; // the two screen thresholds of the displaced tessellation
    float low_threshold = 0;
};

struct kyvCamera
{
    float angles[4] = {0, 0, 0, 0}; // view angles in degrees (left, right, bottom, top)
};

struct kyvScene
{
    kyvImageInfo image;
    kyvCamera camera;
    std::string mode;            // last text given to kyv_mode_set
    std::vector<float> progress; // every fraction given to kyv_progress_set, in order
};

// The record of the key, or null for a key this renderer does not know.
KYVRENDER_API const void* kyv_info(const kyvScene* scene, kyvInfo key);
KYVRENDER_API kyvCamera* kyv_camera_get(const kyvScene& scene);
KYVRENDER_API void kyv_mode_set(kyvScene* scene, const char* text);
KYVRENDER_API void kyv_progress_set(kyvScene* scene, float fraction);
