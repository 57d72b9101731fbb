// SPDX-License-Identifier: MIT
// What a test binary was told on its command line, besides GoogleTest's own flags (main.cpp).
#pragma once

#include <string>

namespace support
{

struct Options
{
    int soakSeconds = 60;     // --soak-seconds=N: how long the soak runs
    std::string leakyProgram; // --leaky-program=PATH: a leaking build for the leak checks
    std::string windowsBuild; // --windows-build=DIR: spinning-square.exe and glut32.dll
};
const Options& options();

} // namespace support
