#include "platform/kyvrender/kyvScene.h"

const void* kyv_info(const kyvScene* scene, kyvInfo key)
{
    if (!scene)
        return nullptr;
    switch (key)
    {
    case KYV_INFO_IMAGE:
        return &scene->image;
    }
    return nullptr;
}

kyvCamera* kyv_camera_get(const kyvScene& scene)
{
    // The renderer hands out its camera for reading; the record lives in the scene.
    return const_cast<kyvCamera*>(&scene.camera);
}

void kyv_mode_set(kyvScene* scene, const char* text)
{
    if (scene)
        scene->mode = text ? text : "";
}

void kyv_progress_set(kyvScene* scene, float fraction)
{
    if (scene)
        scene->progress.push_back(fraction);
}
