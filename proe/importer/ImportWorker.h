#pragma once
// The import worker, run on the worker thread under the progress dialog: it starts
// Pro/ENGINEER, loads the model, writes a part's surfaces or walks an assembly's components
// into the OBJ/MTL streams, ends Pro/ENGINEER, cleans up and ends the program. The cancel step
// stops all of that from the main thread.
#include "proe/common/ImportState.h"

#include <set>
#include <string>

namespace proe
{

// Saves the working folder and moves into the one the import runs in (Pro/ENGINEER writes its
// trail files there); a private one made for the run is listed for removal, with what
// Pro/ENGINEER wrote into it, on an interrupting signal.
void EnterWorkingFolder();

// The worker thread's function.
void ImportWorker();

// The dialog's cancel action (main thread): ends Pro/ENGINEER (also one still starting),
// closes the streams and ends the program 500 ms later.
void CancelStep();

// The per-component step of the assembly walk: visible components whose model is a part have
// their surfaces written through the component's matrix.
ProError WriteComponent(ProAsmcomppath* path, void* data);

// The "trail.txt.*" regular files of a folder.
std::set<std::string> TrailFiles(const std::string& folder);
// Removes the folder's trail files that are not among those found before the start: the
// user's own trail files stay.
void RemoveNewTrailFiles(const std::string& folder, const std::set<std::string>& before);

} // namespace proe
