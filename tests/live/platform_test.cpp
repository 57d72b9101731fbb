// SPDX-License-Identifier: MIT
// The run is on the platform it was told of: the X server (Xvfb, or Xwayland under Weston),
// Mesa's driver drawing the frames and the machine running the program (this one's, or arm64's
// under qemu). Without this, a row of the platform table whose server, driver or build silently
// fell back to the default would pass as if it had been tested.
#include "checks.h"
#include "session.h"
#include "told.h"

#include <iostream>
#include <sys/utsname.h>

using namespace harness;
using namespace support;

namespace
{

const char* nameOf(XServerKind kind)
{
    return kind == XServerKind::Xwayland ? "Xwayland" : "Xvfb";
}

std::string thisMachine()
{
    struct utsname system = {};
    uname(&system);
    return system.machine;
}

TEST(Platform, ItRunsOnTheXServerAndGlDriverItWasToldOf)
{
    ProbedSession session;
    ASSERT_NE(session.window(), 0u) << session.program().output();
    const auto renderer = session.glRenderer();
    ASSERT_TRUE(renderer) << "the program drew no frame; it said:\n" << session.program().output();
    const auto server = kindSeenOn(session.display());
    const auto machine = session.machine();
    std::cout << "X server: " << (server ? nameOf(*server) : "neither Xvfb nor Xwayland")
              << "; machine: " << machine.value_or("not said") << "; GL renderer and version:\n"
              << *renderer;

    EXPECT_EQ(server, told().xServer) << "expected " << nameOf(told().xServer);
    EXPECT_NE(renderer->substr(0, renderer->find('\n')).find(told().glDriver), std::string::npos)
        << "expected a renderer named " << told().glDriver << ", but GL says: " << *renderer;
    EXPECT_EQ(machine, told().machine.empty() ? thisMachine() : told().machine);
}

} // namespace
