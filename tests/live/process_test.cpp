// SPDX-License-Identifier: MIT
// The process as the system sees it: started with standard streams closed, as a careless
// launcher may start it, it still opens its window and runs, even when a library has something
// to say on standard error.
#include "checks.h"
#include "input.h"
#include "session.h"

#include <X11/keysym.h>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

struct Start
{
    const char* name;
    std::set<int> closed;              // standard streams it starts with closed
    std::vector<std::string> env;      // what makes a library print at start-up
    std::vector<std::string> unsetEnv; // and what would keep it quiet
};

void PrintTo(const Start& start, std::ostream* os)
{
    *os << start.name;
}

class ClosedStreamsTest : public ::testing::TestWithParam<Start>
{
};

TEST_P(ClosedStreamsTest, ItOpensItsWindowDrawsEachFrameAndEndsOnEscape)
{
    const Start& start = GetParam();
    ProbedSession session(
        ProgramRun().withClosedStreams(start.closed).withEnv(start.env).withoutEnv(start.unsetEnv));
    const Window window = session.window();
    ASSERT_NE(window, 0u) << "no window: it waits for ever, its messages written into the X "
                             "connection that took the closed stream's number";
    for (int i = 0; i < 3; ++i)
    {
        const auto frame = session.nextFrame();
        ASSERT_TRUE(frame) << "not drawing";
        EXPECT_TRUE(showsItsAngle(*frame));
    }
    pressKey(session.display(), window, XK_Escape);
    EXPECT_TRUE(exitedWith(session.program().waitForExit(5s), 0));
}

// The driver's loader says what it loads when LIBGL_DEBUG is verbose, and Mesa says so when it
// cannot make its shader cache.
const std::vector<std::string> loaderTalks = {"LIBGL_DEBUG=verbose"};
const std::vector<std::string> cacheUnwritable = {"XDG_CACHE_HOME=/dev/null/cache"};
const std::vector<std::string> ownCache = {"MESA_SHADER_CACHE_DIR"};

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamsTest,
    ::testing::Values(
        Start{"error_closed_loader_talks", {2}, loaderTalks, {}},
        Start{"error_closed_cache_unwritable", {2}, cacheUnwritable, ownCache},
        Start{"all_three_closed_loader_talks", {0, 1, 2}, loaderTalks, {}},
        Start{"all_three_closed_cache_unwritable", {0, 1, 2}, cacheUnwritable, ownCache}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
