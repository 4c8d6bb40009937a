#include "core/QuorinProcessState.h"

#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinID.h"

#include <vector>

namespace quorin
{

namespace
{
std::vector<void (*)()>& resetSteps()
{
    // Filled by static initialisers of other files, so it must exist before any of them runs.
    static std::vector<void (*)()>* steps = new std::vector<void (*)()>;
    return *steps;
}
} // namespace

void RegisterProcessResetStep(void (*step)())
{
    if (step)
        resetSteps().push_back(step);
}

void ResetProcessState()
{
    for (void (*step)() : resetSteps())
        step();
    CQuorinID::ResetRegistry();
    CQuorinDocumentsContainer::DestroyInstance();
}

} // namespace quorin
