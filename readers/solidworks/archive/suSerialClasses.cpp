#include "readers/solidworks/archive/suSerialClasses.h"

#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/records/moComponentProperty.h"
#include "readers/solidworks/records/uiLFConfig.h"

namespace
{

// Record classes stored by name in display-list streams. A class missing here makes a
// stream that names it fail with the archive's badClass exception.
const mfc::CRuntimeClass* const kSerialClasses[] = {
    MFC_RUNTIME_CLASS(moComponentPropertyHolder),
    MFC_RUNTIME_CLASS(moComponentProperty),
    MFC_RUNTIME_CLASS(uiLFConfig_c),
    MFC_RUNTIME_CLASS(suObArray),
};

} // namespace

const mfc::CClassRegistry& suSerialClasses()
{
    static const mfc::CClassRegistry registry = []
    {
        mfc::CClassRegistry classes;
        for (const mfc::CRuntimeClass* cls : kSerialClasses)
            classes.Register(cls);
        return classes;
    }();
    return registry;
}
