// HaldexGUI: runs one IGES conversion through the converter library and shows its messages and
// progress.
#include "frontends/iges/HaldexGUIApp.h"

int main(int argc, char** argv)
{
    return CHaldexGUIApp(argc, argv).Run();
}
