#pragma once
// A model's surfaces handed to the surface writer: a part read on its own, or an assembly walked
// component by component with the per-component step (visibility in the simplified
// representation, part models only, the component's matrix, part numbers in the order met).
// The importer and the plug-in share it.
#include "platform/protoolkit/ProToolkit.h"
#include "proe/common/ImportState.h"

namespace proe
{

// Every surface of the part, in order and without a matrix, as state.model with the current
// part number; the plug-in leaves hidden surfaces out. The tessellation's status.
ProError ExportPart(ImportState& state, ProeBuild build, ProSolid part);

// What the per-component step works with.
struct ComponentExport
{
    ImportState* state;
    ProeBuild build;
    ProSimprep representation; // null: the master representation
};

// The per-component step, a user function of ProUtilAsmTraverse with a ComponentExport.
ProError ExportComponent(ProAsmcomppath* path, void* data);

// Walks the assembly with the per-component step.
void ExportAssembly(ImportState& state, ProeBuild build, ProSolid assembly,
                    ProSimprep representation);

} // namespace proe
