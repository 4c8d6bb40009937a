#pragma once
// What polyline reads depend on while a display list is read: whether points arrive as
// two coordinates (2D mode) and the plane transform that carries them into space, plus the
// float buffer that polyline coordinates are staged in. One stream is read at a time, so
// the state is process-wide; a process reset returns it to its start.
#include "readers/solidworks/archive/suDynArray.h"
#include "readers/solidworks/records/mgTransformData.h"

struct gcReadingState
{
    bool m_twoDMode = false;
    mgTransformData m_planeTransform;
    // 4-byte elements, grow step 300; it only grows.
    suDynArrayOwner m_stagingBuffer;
};

gcReadingState& gcCurrentReadingState();

// Back to 2D mode off, the identity plane transform and an empty staging buffer.
void gcResetReadingState();

// Keeps the 2D mode and the plane transform of its scope's start and puts them back when
// the scope ends, also when it ends with an exception.
class gcReadingStateGuard
{
public:
    gcReadingStateGuard();
    ~gcReadingStateGuard();
    gcReadingStateGuard(const gcReadingStateGuard&) = delete;
    gcReadingStateGuard& operator=(const gcReadingStateGuard&) = delete;

private:
    bool m_twoDMode;
    mgTransformData m_planeTransform;
};
