// SPDX-License-Identifier: MIT
// The 32-bit Windows build's real executable under Wine on a private X server, in a 32-bit prefix
// or a 64-bit one (WoW64), as the run is told. With no frame probe in a Windows process, pictures
// are read back from the X server and must show the square exactly at some multiple of a quarter
// degree.
#include "cases.h"
#include "checks.h"
#include "files.h"
#include "input.h"
#include "session.h"
#include "told.h"
#include "window.h"
#include "windows_build.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{
// The prefix every program here runs in, of the kind it was made as, with Wine's own chatter off.
std::vector<std::string> wineEnvironment()
{
    return {"WINEPREFIX=" + told().winePrefix, "WINEARCH=" + told().wineArch, "WINEDEBUG=-all"};
}

Launch underWine(const std::vector<std::string>& args = {})
{
    std::vector<std::string> command = {told().wine, windowsBuildFile("spinning-square.exe")};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> env = wineEnvironment();
    for (auto& entry : glDriverEnvironment())
        env.push_back(std::move(entry));
    return {command, env};
}

// Gives the program's window a client area of this size the way Windows resizes a window, from
// another Windows program in the same prefix. Wine 8 (Debian 12) follows a resize that any X
// client makes; Wine 10 (Debian 13) only one it asked for or a window manager made, and the
// tests' X server has no window manager. Says how the resizing program ended, and what it said.
std::string resizeAsWindowsDoes(Session& session, const Size& size)
{
    Spawn what;
    what.argv = {told().wine, told().resizeClient, oracle::windowTitle, std::to_string(size.width),
                 std::to_string(size.height)};
    std::vector<std::string> env = wineEnvironment();
    env.push_back("DISPLAY=" + session.server().name());
    what.env = environmentWith(env);
    const Finished resizer = runToEnd(what, 30s);
    return (resizer.status ? describeStatus(*resizer.status) : "still running after 30 s") +
           resizer.output;
}

Seen look(Session& session)
{
    return support::look(session.display(), session.window());
}

std::string reportOf(const Seen& seen, const std::string& name)
{
    if (!seen.picture)
        return "no picture could be read";
    return "no quarter-degree angle fits what the window shows; saved it as " +
           savePicture(*seen.picture, name);
}

// The prefix is of the kind the run was told of: Wine notes it near the top of system.reg
// ("#arch=win32" or "#arch=win64"), and only a 64-bit prefix has syswow64, the folder of the
// 32-bit system DLLs that a 32-bit program loads through WoW64.
TEST(WinePrefix, IsOfTheKindItWasToldOf)
{
    const std::string& prefix = told().winePrefix;
    const auto registry = readFile(prefix + "/system.reg");
    ASSERT_TRUE(registry) << "no Wine prefix at " << prefix;
    EXPECT_NE(registry->find("\n#arch=" + told().wineArch + "\n"), std::string::npos)
        << "expected a " << told().wineArch << " prefix; its system.reg begins:\n"
        << registry->substr(0, 120);
    EXPECT_EQ(std::filesystem::is_directory(prefix + "/drive_c/windows/syswow64"),
              told().wineArch == "win64")
        << prefix << "/drive_c/windows/syswow64";
}

class WineWindowTest : public ::testing::TestWithParam<CommandLine>
{
};

TEST_P(WineWindowTest, OpensTitled352x288AndShowsTheSquare)
{
    Session session(underWine(GetParam().args));
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << "no window titled \"" << oracle::windowTitle << "\"; it said:\n"
                          << session.program().output();
    const Geometry g = geometry(session.display(), window);
    EXPECT_EQ(g.width, oracle::windowWidth);
    EXPECT_EQ(g.height, oracle::windowHeight);
    const Seen seen = look(session);
    EXPECT_TRUE(seen.angle) << reportOf(seen, "window");
    EXPECT_TRUE(session.program().running()) << session.program().output();
}

// The toolkit options only: a Windows command line holds at most 32 KiB, so the hostile lines
// of the Linux tests are not for this build.
INSTANTIATE_TEST_SUITE_P(ToolkitOptions, WineWindowTest, ::testing::ValuesIn(toolkitOptions),
                         NameOf());

TEST(WinePicture, KeepsTurningAnticlockwiseInQuarterDegrees)
{
    Session session(underWine());
    ASSERT_NE(session.window(30s), 0u) << session.program().output();
    std::vector<double> angles;
    for (int i = 0; i < 12; ++i)
    {
        const Seen seen = look(session);
        ASSERT_TRUE(seen.angle) << reportOf(seen, "turning");
        angles.push_back(*seen.angle);
    }
    int moves = 0;
    for (std::size_t i = 1; i < angles.size(); ++i)
    {
        const double turn = std::fmod(angles[i] - angles[i - 1] + 360.0, 360.0);
        if (turn == 0)
            continue;
        ++moves;
        // Read back a few milliseconds apart: far less than half a turn in between, so the
        // way it went is plain.
        EXPECT_LT(turn, 180.0) << "from " << angles[i - 1] << " to " << angles[i]
                               << " degrees: that is clockwise";
    }
    EXPECT_GE(moves, 6) << "it did not keep turning";
}

class WineResizeTest : public ::testing::TestWithParam<Size>
{
};

TEST_P(WineResizeTest, ThePictureStretchesToTheNewClientArea)
{
    const Size size = GetParam();
    Session session(underWine());
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << session.program().output();
    ASSERT_EQ(resizeAsWindowsDoes(session, size), "exited with status 0");
    // The square at the new size shows once the toolkit has passed the resize on.
    Seen seen;
    waitUntil(
        [&]
        {
            seen = look(session);
            return seen.picture && seen.picture->width == size.width &&
                   seen.picture->height == size.height && seen.angle;
        },
        10s, 20ms);
    ASSERT_TRUE(seen.picture);
    EXPECT_EQ(seen.picture->width, size.width);
    EXPECT_EQ(seen.picture->height, size.height);
    EXPECT_TRUE(seen.angle) << reportOf(seen, "resize");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineResizeTest,
                         ::testing::ValuesIn(stretchedSizesAnd({{640, 480}})), NameOf());

TEST(WineKeys, OtherKeysChangeNothingAndEscapeEndsWithStatusZero)
{
    Session session(underWine());
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    // Wine drops keys meant for a window that is not its foreground window, and makes it that
    // once it has handled the focus arriving. Frames come only when its queue is empty: two new
    // angles on the screen after the focus moved, and Wine has handled it.
    focus(display, window);
    ASSERT_TRUE(seenTurning(display, window, 2)) << "not drawing";
    const std::vector<std::pair<const char*, unsigned long>> keys = {
        {"q", XK_q},       {"Space", XK_space}, {"Return", XK_Return}, {"a", XK_a},
        {"Left", XK_Left}, {"F1", XK_F1},       {"Tab", XK_Tab}};
    for (const auto& [name, keysym] : keys)
        pressKey(display, window, keysym);
    pressKey(display, window, XK_z, {XK_Shift_L});
    for (unsigned button = 1; button <= 3; ++button)
        clickButton(display, window, button, oracle::windowWidth / 2, oracle::windowHeight / 2);
    // Likewise, two new angles after the keys: they have all been handled, and it still turns.
    EXPECT_TRUE(seenTurning(display, window, 2)) << "it stopped drawing after the keys";
    ASSERT_TRUE(session.program().running()) << "a key other than Escape ended it";
    EXPECT_EQ(geometry(display, window).width, oracle::windowWidth);

    // Only the key press: the process is gone before the release would arrive.
    focus(display, window);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, 0);
    XSync(display, False);
    const auto status = session.program().waitForExit(10s);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, 0);
    XSync(display, False);
    EXPECT_TRUE(exitedWith(status, 0)) << "after Escape";
}

} // namespace
