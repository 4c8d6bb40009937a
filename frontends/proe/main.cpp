// Mirelane: starts the Pro/ENGINEER importer for the newest installed Wildfire generation with
// a tessellation quality chosen in a dialog.
#include "frontends/proe/MirelaneApp.h"

int main(int argc, char** argv)
{
    return CMirelaneApp(argc, argv).Run();
}
