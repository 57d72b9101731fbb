// SPDX-License-Identifier: MIT
// What a binary that drives the program was told on its command line, kept in one place: a test
// binary by CTest's flags (tests/support/main.cpp, from the build's run.flags), spin-check by its
// own. The harness reads what it needs from here (the program under test and how it runs, the X
// server every session runs on, the GL driver's settings); what the tests alone are told is
// theirs (tests/support/tests_told.h), added to these by addFlags. The harness
// reads no environment variable of the process that drives it, and the only paths compiled in
// are the defaults below, Debian's, of the servers it starts, which their flags override. (The
// frame probe, inside the program, is told by the session through the program's environment.)
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harness
{

enum class XServerKind
{
    Xvfb,
    Xwayland,
    Existing, // a display that is already there (the user's): connected to, never started
};

struct Told
{
    // The program under test, and how it runs.
    std::string program;               // --program=PATH: the build under test
    std::string probe;                 // --probe=PATH: the frame probe preloaded into it
    std::string shaderCache;           // --shader-cache=DIR: Mesa's, for every GL program run
    std::string qemu;                  // --qemu=PATH: the user-mode emulator it runs under
    std::vector<std::string> preloads; // --preload=PATH: besides the probe (may be repeated)
    std::vector<std::string> env;      // --program-env=NAME=VALUE: for it alone (likewise)
    std::string glDriver = "llvmpipe"; // --gl-driver=NAME: Mesa's driver that must draw it
    std::string machine;               // --machine=NAME: what it must run as ("": this one)
    // For a check of the user's own GL stack (spin-check), set by its main rather than by a flag:
    // what the user preloads into their programs (the probe goes after it, never in its place),
    // and whether the GL driver's settings are the user's alone (none of glDriverEnvironment's).
    std::string usersPreload;
    bool usersDriverSettings = false;

    // The X server every session runs on: --x-server=xvfb|xwayland, or a display that is there.
    XServerKind xServer = XServerKind::Xvfb;
    std::string display; // the existing display's name
    int xvfbDepth = 24;  // --xvfb-depth=N: the bits a pixel of a private Xvfb's screen has
    std::string xvfb = "/usr/bin/Xvfb";     // --xvfb=PATH: the virtual X server to start
    std::string weston = "/usr/bin/weston"; // --weston=PATH: the compositor Xwayland runs under
};
Told& told();

// Takes one flag of those above, or of those a platform's tests added, --NAME=VALUE, into what it
// sets; false if it is not one of them.
bool takeFlag(const std::string& arg);

// Flags a platform's own tests take besides those above, each naming one string it sets (the
// last one given counts): added before main reads the command line, from the platform's own
// settings (an inline variable's initialiser). Returns true, for that initialiser to hold.
bool addFlags(const std::vector<std::pair<std::string, std::string*>>& more);

// How every GL program run here meets the driver, as NAME=value entries for its environment:
// llvmpipe with one rasteriser thread (so a run is as repeatable as the driver allows, and a
// program and its X server fit on two cores), and Mesa's shader cache in the folder told of
// rather than the user's home. (--gl-driver's GALLIUM_DRIVER is among the program's own env.)
// Nothing where the driver's settings are the user's.
std::vector<std::string> glDriverEnvironment();

} // namespace harness
