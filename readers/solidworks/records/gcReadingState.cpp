#include "readers/solidworks/records/gcReadingState.h"

#include "core/QuorinProcessState.h"

namespace
{

[[maybe_unused]] const bool kResetRegistered = []
{
    quorin::RegisterProcessResetStep(gcResetReadingState);
    return true;
}();

} // namespace

gcReadingState& gcCurrentReadingState()
{
    // Never destroyed: the staging buffer's array registry may be gone by the time static
    // destructors would free it at exit.
    static gcReadingState* const state = new gcReadingState;
    return *state;
}

void gcResetReadingState()
{
    gcReadingState& state = gcCurrentReadingState();
    state.m_twoDMode = false;
    state.m_planeTransform = mgTransformData(); // a move: the perspective goes too
    state.m_stagingBuffer.reset();
}

gcReadingStateGuard::gcReadingStateGuard()
    : m_twoDMode(gcCurrentReadingState().m_twoDMode),
      m_planeTransform(mgTransformData::ExactCopy(gcCurrentReadingState().m_planeTransform))
{
}

gcReadingStateGuard::~gcReadingStateGuard()
{
    gcReadingState& state = gcCurrentReadingState();
    state.m_twoDMode = m_twoDMode;
    state.m_planeTransform = std::move(m_planeTransform);
}
