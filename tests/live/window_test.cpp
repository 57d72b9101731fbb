// SPDX-License-Identifier: MIT
// The window: its title, its size, and that toolkit options or hostile command lines on the
// command line change nothing, not even what the system and the driver see of the process.
#include "cases.h"
#include "checks.h"
#include "files.h"
#include "session.h"
#include "window.h"

#include <X11/Xutil.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <string>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

class WindowTest : public ::testing::TestWithParam<CommandLine>
{
};

// What /proc/PID/cmdline says: the argument strings as the kernel laid them out, each ending
// in a NUL.
std::string kernelsCommandLine(pid_t pid)
{
    return readFile("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
}

std::string nulTerminated(const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& arg : argv)
        line += arg + '\0';
    return line;
}

// The digits that end TEXT before POS (one to six of them, preceded by a '+'), as a number, and
// where that '+' is; nothing when TEXT does not end that way there.
std::optional<std::pair<int, std::size_t>> plusNumberBefore(const std::string& text,
                                                            std::size_t pos)
{
    std::size_t start = pos;
    while (start > 0 && pos - start < 7 &&
           std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == pos || pos - start > 6 || start == 0 || text[start - 1] != '+')
        return std::nullopt;
    return std::pair{std::stoi(text.substr(start, pos - start)), start - 1};
}

// The window positions the command line asks for with -geometry WxH+X+Y.
std::vector<std::pair<int, int>> positionsAskedFor(const std::vector<std::string>& args)
{
    std::vector<std::pair<int, int>> positions;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] != "-geometry")
            continue;
        const std::string& geometry = args[i + 1];
        const auto y = plusNumberBefore(geometry, geometry.size());
        const auto x = y ? plusNumberBefore(geometry, y->second) : std::nullopt;
        if (x)
            positions.emplace_back(x->first, y->first);
    }
    return positions;
}

TEST_P(WindowTest, OpensTitled352x288AndDrawsIntoAllOfIt)
{
    ProbedSession session(ProgramRun().withArgs(GetParam().args).capturing({0}));
    const Window window = session.window();
    ASSERT_NE(window, 0u) << "no viewable window titled \"" << oracle::windowTitle
                          << "\"; the program said:\n"
                          << session.program().output();

    const Geometry g = geometry(session.display(), window);
    EXPECT_EQ(g.width, oracle::windowWidth);
    EXPECT_EQ(g.height, oracle::windowHeight);
    for (const auto& [x, y] : positionsAskedFor(GetParam().args))
        EXPECT_FALSE(g.x == x && g.y == y) << "a -geometry position was applied: " << x << "," << y;

    // The first frame is drawn at the window's full size.
    const auto first = session.frame(0);
    ASSERT_TRUE(first) << session.program().output();
    EXPECT_EQ(first->viewport, (oracle::Viewport{0, 0, oracle::windowWidth, oracle::windowHeight}));
    EXPECT_TRUE(showsItsAngle(*first));
    EXPECT_TRUE(session.program().running()) << session.program().output();

    // The process is what it was started as: its arguments untouched, its name (as the C
    // library holds it and the GL driver picks its settings by) the program's own.
    std::vector<std::string> argv = {told().program};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_TRUE(sameBytes(kernelsCommandLine(session.program().pid()), nulTerminated(argv)))
        << "/proc/PID/cmdline is not the argument vector it was started with";
    EXPECT_EQ(session.invocationName(), told().program);
}

// Whatever the command line holds, the toolkit sees it only as a program name: the window is
// the normal one every time.
INSTANTIATE_TEST_SUITE_P(ToolkitOptions, WindowTest, ::testing::ValuesIn(toolkitOptions), NameOf());
INSTANTIATE_TEST_SUITE_P(HostileCommandLines, WindowTest, ::testing::ValuesIn(hostileCommandLines),
                         NameOf());

TEST(WindowTitle, IsExactAndTheWindowIsTheOnlyOne)
{
    // The program's windows, found by its process rather than by the title under test.
    ProbedSession session;
    std::vector<Window> its;
    waitUntil(
        [&]
        {
            its = viewableWindowsOfProcess(session.display(), session.program().pid());
            return !its.empty();
        },
        10s, 5ms);
    ASSERT_FALSE(its.empty()) << "the program showed no window; it said:\n"
                              << session.program().output();
    char* fetched = nullptr;
    ASSERT_NE(XFetchName(session.display(), its.front(), &fetched), 0) << "its window has no title";
    const std::string name = fetched;
    XFree(fetched);
    ASSERT_EQ(name, oracle::windowTitle);

    // It shows exactly one window: no second window or helper window of its own is viewable. A
    // window manager's frame around it and the manager's own windows are not the program's.
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    const std::vector<Window> shown = viewableWindowsOfItsClient(session.display(), window);
    std::ostringstream ids;
    for (Window w : shown)
        ids << " 0x" << std::hex << w;
    EXPECT_EQ(shown.size(), 1u) << "viewable windows of the program's X client:" << ids.str();
}

} // namespace
