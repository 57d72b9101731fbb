// SPDX-License-Identifier: MIT
// Faults around the program: its X server killed under it, a window-manager close request, and
// no display to open. Each must end it cleanly (no hang, no core dump) with the toolkit's word.
#include "checks.h"
#include "session.h"

#include <csignal>
#include <iostream>
#include <sys/wait.h>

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

// How the program starts with SIGPIPE set. Drawing flat out, it is nearly always writing to
// the server, so when the server dies it is a race whether it first reads the end of the
// connection (Xlib's I/O error: its word, then status 1) or writes into it (the kernel's SIGPIPE,
// which ends it as a signal does). With SIGPIPE ignored, as some launchers start programs, a
// failed write is an error too and only Xlib's ending is right.
struct ServerLoss
{
    const char* name;
    const char* pipeSignal;  // coreutils env's option that sets it
    bool brokenPipeMayEndIt; // killed by SIGPIPE is a right ending too
};

void PrintTo(const ServerLoss& s, std::ostream* os)
{
    *os << s.name;
}

class ServerLossTest : public ::testing::TestWithParam<ServerLoss>
{
};

TEST_P(ServerLossTest, XServerKilledUnderItEndsItWithXlibsError)
{
    const ServerLoss& s = GetParam();
    ProbedSession session(ProgramRun().under({"/usr/bin/env", s.pipeSignal}));
    ASSERT_NE(session.window(), 0u) << session.program().output();
    ASSERT_TRUE(session.nextFrame());
    const std::string display = session.server().name();
    session.server().kill();
    const auto status = session.program().waitForExit(5s);
    report("X server killed", status, session.program());
    if (s.brokenPipeMayEndIt && status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE)
        return;
    EXPECT_TRUE(exitedWith(status, 1));
    // Xlib words it by what the failed call saw: EPIPE, or any other error (EAGAIN, say).
    const std::string& said = session.program().output();
    const bool broken = said.find("X connection to " + display + " broken") != std::string::npos;
    const bool failed = said.find("XIO:  fatal IO error") != std::string::npos &&
                        said.find("on X server \"" + display + "\"") != std::string::npos;
    EXPECT_TRUE(broken || failed) << "expected Xlib's I/O error naming " << display
                                  << ", but it said: " << said;
}

INSTANTIATE_TEST_SUITE_P(PipeSignal, ServerLossTest,
                         ::testing::Values(ServerLoss{"Default", "--default-signal=PIPE", true},
                                           ServerLoss{"Ignored", "--ignore-signal=PIPE", false}),
                         [](const auto& test) { return std::string(test.param.name); });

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
    what.argv = {told().program};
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
