// SPDX-License-Identifier: MIT
// What a test binary was told on its command line, besides GoogleTest's own flags and the
// program under test (main.cpp). CTest gives every flag from the build's own knowledge.
#pragma once

#include <string>

namespace support
{

struct Options
{
    std::string testOutput;            // --test-output=DIR: where failing tests leave pictures
    int soakSeconds = 60;              // --soak-seconds=N: how long the soak runs
    std::string leakyProgram;          // --leaky-program=PATH: a leaking build for the leak checks
    std::string showCommandLine;       // --show-command-line=PATH: the kernel tests' helper
    std::string apitrace;              // --apitrace=PATH: the GL call tracer ("": not installed)
    std::string valgrind;              // --valgrind=PATH: valgrind ("": not installed)
    std::string wine;                  // --wine=PATH: Wine's loader
    std::string windowsBuild;          // --windows-build=DIR: spinning-square.exe and glut32.dll
    std::string winePrefix;            // --wine-prefix=DIR: the Wine prefix to run them in
    std::string wineArch = "win32";    // --wine-arch=win32|win64: the kind of prefix it is
    std::string resizeClient;          // --resize-client=PATH: the Windows resizing helper
    std::string glDriver = "llvmpipe"; // --gl-driver=NAME: Mesa's driver that must draw it
    std::string machine;               // --machine=NAME: what it must run as ("": this machine)
};
const Options& options();

} // namespace support
