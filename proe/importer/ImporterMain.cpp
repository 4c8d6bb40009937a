// Quillon4, Quillon3 and Quillon2: the importer built for each Pro/ENGINEER release's toolkit;
// the build's value says where they differ.
#include "proe/importer/ImporterEntry.h"

int main(int argc, char** argv)
{
    return proe::RunImporter(argc, argv, proe::ProeBuild::QUILLON_BUILD);
}
