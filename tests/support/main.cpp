// SPDX-License-Identifier: MIT
// The main of every test binary: GoogleTest's flags, then these of the harness's own, so that a
// run's parameters are given where it starts rather than read from the environment or compiled
// in. CTest passes them as @FILE, a file of the build's with one flag a line (a flag given after
// it overrides it, as when a script puts another build under test); such a file may hold
// GoogleTest's own flags too (a platform row's --gtest_filter, say).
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
#include <optional>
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

// The command line with each @FILE replaced by the flags in it; nothing if a file cannot be read.
std::optional<std::vector<std::string>> expanded(int argc, char** argv)
{
    std::vector<std::string> args = {argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '@')
        {
            args.emplace_back(argv[i]);
            continue;
        }
        const auto text = harness::readFile(argv[i] + 1);
        if (!text)
        {
            std::fprintf(stderr, "%s: cannot read the flags in %s\n", argv[0], argv[i] + 1);
            return std::nullopt;
        }
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                args.push_back(line);
    }
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    auto args = expanded(argc, argv);
    if (!args)
        return 2;
    std::vector<char*> pointers;
    for (auto& arg : *args)
        pointers.push_back(arg.data());
    int count = static_cast<int>(pointers.size());
    ::testing::InitGoogleTest(&count, pointers.data());
    for (int i = 1; i < count; ++i)
        if (!take(pointers[static_cast<std::size_t>(i)]))
        {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0],
                         pointers[static_cast<std::size_t>(i)]);
            return 2;
        }
    return RUN_ALL_TESTS();
}
