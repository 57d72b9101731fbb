// SPDX-License-Identifier: MIT
#include "told.h"

#include <cstdlib>
#include <utility>

namespace harness
{

namespace
{
// Held inside a function so that the list is built on first use: addFlags runs from initialisers
// in other source files, which may come before this file's own globals are set up.
std::vector<std::pair<std::string, std::string*>>& addedFlags()
{
    static std::vector<std::pair<std::string, std::string*>> flags;
    return flags;
}
} // namespace

// Keeps the pointers, not copies of the strings, so each target must still exist whenever takeFlag
// runs.
bool addFlags(const std::vector<std::pair<std::string, std::string*>>& more)
{
    addedFlags().insert(addedFlags().end(), more.begin(), more.end());
    return true;
}

Told& told()
{
    static Told what;
    return what;
}

bool takeFlag(const std::string& arg)
{
    Told& t = told();
    const auto eq = arg.find('=');
    // Splitting at the first '=' leaves later ones in the value: --program-env=A=B gives the flag
    // --program-env and the value A=B.
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return false;
    const std::string flag = arg.substr(0, eq), value = arg.substr(eq + 1);
    // The flags that name one thing: the last one given counts.
    const std::pair<const char*, std::string*> single[] = {
        {"--program", &t.program}, {"--probe", &t.probe},   {"--shader-cache", &t.shaderCache},
        {"--xvfb", &t.xvfb},       {"--weston", &t.weston}, {"--qemu", &t.qemu},
        {"--machine", &t.machine},
    };
    for (const auto& [name, target] : single)
        if (flag == name)
        {
            *target = value;
            return true;
        }
    // Looked up after the built-in names, so an added flag that repeats one of those is never
    // reached.
    for (const auto& [name, target] : addedFlags())
        if (flag == name)
        {
            *target = value;
            return true;
        }
    if (flag == "--preload")
        t.preloads.push_back(value);
    else if (flag == "--program-env")
        t.env.push_back(value);
    else if (flag == "--gl-driver")
    {
        t.glDriver = value;
        // ProgramRun copies env when it is constructed, so a run made before this flag is taken
        // lacks the entry.
        t.env.push_back("GALLIUM_DRIVER=" + value);
    }
    else if (flag == "--x-server" && value == "xvfb")
        t.xServer = XServerKind::Xvfb;
    else if (flag == "--x-server" && value == "xwayland")
        t.xServer = XServerKind::Xwayland;
    else if (flag == "--xvfb-depth" && (value == "16" || value == "24" || value == "30"))
        t.xvfbDepth = std::atoi(value.c_str());
    else
        return false;
    // An unlisted value, such as --xvfb-depth=8, has already returned false, just like an unknown
    // flag.
    return true;
}

std::vector<std::string> glDriverEnvironment()
{
    if (told().usersDriverSettings)
        return {};
    return {"LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + told().shaderCache};
}

} // namespace harness
