// SPDX-License-Identifier: MIT
// Faults around the program: its X server killed under it, a window-manager close request, and
// no display to open. Each must end it cleanly (no hang, no core dump) with the toolkit's word.
#include "checks.h"
#include "session.h"

#include <iostream>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

void report(const char* what, const std::optional<int>& status, const Process& program)
{
    std::cout << what << ": " << (status ? describeStatus(*status) : "still running")
              << "; it said: " << program.output().substr(0, 300) << "\n";
}

TEST(Faults, XServerKilledUnderItEndsItWithXlibsError)
{
    ProbedSession session;
    ASSERT_NE(session.window(), 0u) << session.program().output();
    ASSERT_TRUE(session.nextFrame());
    const std::string display = session.server().name();
    session.server().kill();
    const auto status = session.program().waitForExit(5s);
    report("X server killed", status, session.program());
    EXPECT_TRUE(exitedWith(status, 1));
    EXPECT_NE(session.program().output().find("X connection to " + display + " broken"),
              std::string::npos)
        << session.program().output();
}

TEST(Faults, WindowManagerCloseRequestEndsIt)
{
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    const auto status = session.program().waitForExit(5s);
    report("WM_DELETE_WINDOW", status, session.program());
    // freeglut's default for a closed window: end the process, with status 0.
    EXPECT_TRUE(exitedWith(status, 0));
}

struct NoDisplay
{
    const char* name;
    std::vector<std::string> set;   // DISPLAY=...
    std::vector<std::string> unset; // DISPLAY
    const char* named;              // the display freeglut says it failed to open
};

void PrintTo(const NoDisplay& d, std::ostream* os)
{
    *os << d.name;
}

class NoDisplayTest : public ::testing::TestWithParam<NoDisplay>
{
};

TEST_P(NoDisplayTest, TheToolkitSaysSoAndItEndsWithAnError)
{
    const NoDisplay& d = GetParam();
    TempDir dir;
    Spawn what;
    what.argv = {underTest().program};
    what.env = environmentWith(d.set, d.unset);
    Process program(what, dir.path());
    const auto status = program.waitForExit(10s);
    report(d.name, status, program);
    EXPECT_TRUE(exitedWith(status, 1));
    EXPECT_NE(program.output().find("failed to open display '" + std::string(d.named) + "'"),
              std::string::npos)
        << program.output();
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    ::testing::Values(NoDisplay{"unset", {}, {"DISPLAY"}, ""},
                      NoDisplay{"empty", {"DISPLAY="}, {}, ""},
                      NoDisplay{"nowhere", {"DISPLAY=:987"}, {}, ":987"},
                      NoDisplay{"garbage", {"DISPLAY=no:such:host"}, {}, "no:such:host"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
