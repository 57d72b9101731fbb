// SPDX-License-Identifier: MIT
// The main of every test binary: GoogleTest's flags, then these of the harness's own, so that a
// run's parameters are given where it starts rather than read from the environment or compiled
// in. CTest passes them as @FILE, a file of the build's with one flag a line (a flag given after
// it overrides it, as when a script puts another build under test).
//   --program=PATH        the build of the program under test
//   --probe=PATH          the frame probe preloaded into it
//   --shader-cache=DIR    Mesa's shader cache for every program run
//   --preload=PATH        preload this library into it as well (may be given more than once)
//   --program-env=NAME=VALUE  and set this in its environment (likewise)
//   --x-server=xvfb|xwayland  the X server every session runs on: Xvfb (the default), or
//                         Xwayland under Weston
//   --gl-driver=NAME      Mesa's software driver to draw with (GALLIUM_DRIVER), which the GL
//                         renderer must then name; without it, Mesa's default, llvmpipe
//   --qemu=PATH           run the program under this user-mode emulator (a build for another
//                         architecture); its preloads reach it through the emulator
//   and those of options.h.
// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "files.h"
#include "options.h"
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace support
{

static Options given;

const Options& options()
{
    return given;
}

} // namespace support

namespace
{

// Takes one flag; false if it is not one of ours.
bool take(const std::string& arg)
{
    auto& run = harness::underTest();
    auto& o = support::given;
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return false;
    const std::string flag = arg.substr(0, eq), value = arg.substr(eq + 1);
    // The flags that name one thing: the last one given counts.
    const std::pair<const char*, std::string*> single[] = {
        {"--program", &run.program},
        {"--probe", &run.probe},
        {"--shader-cache", &run.shaderCache},
        {"--qemu", &run.qemu},
        {"--machine", &o.machine},
        {"--test-output", &o.testOutput},
        {"--leaky-program", &o.leakyProgram},
        {"--show-command-line", &o.showCommandLine},
        {"--apitrace", &o.apitrace},
        {"--valgrind", &o.valgrind},
        {"--wine", &o.wine},
        {"--windows-build", &o.windowsBuild},
        {"--wine-prefix", &o.winePrefix},
        {"--wine-arch", &o.wineArch},
        {"--resize-client", &o.resizeClient},
    };
    for (const auto& [name, target] : single)
        if (flag == name)
        {
            *target = value;
            return true;
        }
    if (flag == "--preload")
        run.preloads.push_back(value);
    else if (flag == "--program-env")
        run.env.push_back(value);
    else if (flag == "--gl-driver")
    {
        o.glDriver = value;
        run.env.push_back("GALLIUM_DRIVER=" + value);
    }
    else if (flag == "--x-server" && harness::xServerKindNamed(value))
        harness::xServerKind() = *harness::xServerKindNamed(value);
    else if (flag == "--soak-seconds")
        o.soakSeconds = std::atoi(value.c_str());
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
    {
        std::vector<std::string> flags;
        if (argv[i][0] == '@')
        {
            const auto text = harness::readFile(argv[i] + 1);
            if (!text)
            {
                std::fprintf(stderr, "%s: cannot read the flags in %s\n", argv[0], argv[i] + 1);
                return 2;
            }
            std::istringstream lines(*text);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    flags.push_back(line);
        }
        else
            flags.emplace_back(argv[i]);
        for (const auto& flag : flags)
            if (!take(flag))
            {
                std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], flag.c_str());
                return 2;
            }
    }
    return RUN_ALL_TESTS();
}
