// SPDX-License-Identifier: MIT
// The main of every test binary: GoogleTest's flags, then these of the harness's own, so that a
// run's parameters are given where it starts rather than read from the environment deep inside.
//   --program=PATH        put this build of the program under test (a sanitizer build, say)
//   --preload=PATH        preload this library into it as well (may be given more than once)
//   --program-env=NAME=VALUE  and set this in its environment (likewise)
//   --soak-seconds=N      how long the soak runs (60 unless given)
//   --leaky-program=PATH  the deliberately leaking build the leak checks must catch
//   --windows-build=DIR   the Windows build to test (an unpacked release, say)
// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "options.h"
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace support
{

static Options given;

const Options& options()
{
    return given;
}

} // namespace support

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char* flag) -> const char*
        { return arg.rfind(flag, 0) == 0 ? argv[i] + std::string(flag).size() : nullptr; };
        if (const char* program = value("--program="))
            harness::underTest().program = program;
        else if (const char* preload = value("--preload="))
            harness::underTest().preloads.emplace_back(preload);
        else if (const char* entry = value("--program-env="))
            harness::underTest().env.emplace_back(entry);
        else if (const char* seconds = value("--soak-seconds="))
            support::given.soakSeconds = std::atoi(seconds);
        else if (const char* leaky = value("--leaky-program="))
            support::given.leakyProgram = leaky;
        else if (const char* windows = value("--windows-build="))
            support::given.windowsBuild = windows;
        else
        {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
