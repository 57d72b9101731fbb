// SPDX-License-Identifier: MIT
// What the Windows build's tests are told besides what every test binary is (harness/told.h):
// where the Windows build is, where Wine is and the prefix to run in, and the tests' own Windows
// helpers. Their flags are added to the harness's when a test binary that includes this starts.
#pragma once

#include "told.h"

#include <string>

namespace support
{

struct WindowsTold
{
    std::string windowsBuild;       // --windows-build=DIR: spinning-square.exe and glut32.dll
    std::string wine;               // --wine=PATH: Wine's loader
    std::string winePrefix;         // --wine-prefix=DIR: the Wine prefix to run them in
    std::string wineArch = "win32"; // --wine-arch=win32|win64: the kind of prefix it is
    std::string resizeClient;       // --resize-client=PATH: the Windows resizing helper
    std::string faultyGlut;         // --faulty-glut=PATH: a glut32.dll with faults (SPIN_FAULT)
};

inline WindowsTold windowsTold;
inline const bool windowsFlagsAdded = harness::addFlags({
    {"--windows-build", &windowsTold.windowsBuild},
    {"--wine", &windowsTold.wine},
    {"--wine-prefix", &windowsTold.winePrefix},
    {"--wine-arch", &windowsTold.wineArch},
    {"--resize-client", &windowsTold.resizeClient},
    {"--faulty-glut", &windowsTold.faultyGlut},
});

inline std::string windowsBuildFile(const std::string& name)
{
    return windowsTold.windowsBuild + "/" + name;
}

} // namespace support
