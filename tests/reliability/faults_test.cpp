// Faults around the program: its X server killed under it, a window-manager close request, and
// no display to open. Each must end it cleanly (no hang, no core dump) with the toolkit's word.
#include "live.h"

#include <X11/Xatom.h>
#include <iostream>
#include <sys/wait.h>

using namespace harness;

namespace
{

void expectCleanEnd(const std::optional<int>& status, Process& program, const char* what)
{
    ASSERT_TRUE(status) << what << ": still running after the time-out";
    EXPECT_FALSE(WIFSIGNALED(*status)) << what << ": " << describeStatus(*status);
    std::cout << what << ": " << describeStatus(*status)
              << "; it said: " << program.output().substr(0, 300) << "\n";
}

TEST(Faults, XServerKilledUnderItEndsItWithTheToolkitsError)
{
    Session session;
    ASSERT_NE(session.window(), 0u) << session.program().output();
    ASSERT_TRUE(session.nextFrame());
    session.server().kill();
    const auto status = session.program().waitForExit(5s);
    expectCleanEnd(status, session.program(), "X server killed");
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << describeStatus(*status);
}

TEST(Faults, WindowManagerCloseRequestEndsIt)
{
    Session session;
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
    expectCleanEnd(status, session.program(), "WM_DELETE_WINDOW");
    // freeglut's default for a closed window: end the process, with status 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

struct NoDisplay
{
    const char* name;
    bool unset;
    std::string value;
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
    TempDir dir;
    const NoDisplay& d = GetParam();
    Process program({programPath()}, d.unset ? std::vector<std::string>{} : std::vector{d.value},
                    dir.path(),
                    d.unset ? std::vector<std::string>{"DISPLAY"} : std::vector<std::string>{});
    const auto status = program.waitForExit(10s);
    expectCleanEnd(status, program, d.name);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << describeStatus(*status);
    EXPECT_NE(program.output().find("failed to open display"), std::string::npos)
        << program.output();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         ::testing::Values(NoDisplay{"unset", true, ""},
                                           NoDisplay{"empty", false, "DISPLAY="},
                                           NoDisplay{"nowhere", false, "DISPLAY=:987"},
                                           NoDisplay{"garbage", false, "DISPLAY=no:such:host"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
