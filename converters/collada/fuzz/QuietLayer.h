// For the COLLADA fuzz targets: the layer's messages, and the skinning line that goes to
// standard output, would be printed for every input; the fuzzer's own report is all that
// should show.
#pragma once

#include "converters/collada/rt/CrtDriver.h"

#include <fcntl.h>
#include <string_view>
#include <unistd.h>

inline void SilenceColladaLayer()
{
    CrtSetMessageSink([](std::string_view) {});
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0)
    {
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
}
