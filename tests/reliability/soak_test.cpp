// SPDX-License-Identifier: MIT
// The long run at full speed: memory stays flat and the angle sequence stays exact.
#include "checks.h"
#include "files.h"
#include "session.h"
#include "tests_told.h"
#include "told.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

long residentKib(pid_t pid)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    const auto at = status.find("\nVmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 7);
}

TEST(Soak, DrawsFlatOutWithoutGrowingAndEveryFrameAtItsAngle)
{
    // About a minute in CI; scripts/soak runs it for as long as asked (--soak-seconds).
    const int seconds =
        testsTold().soakSeconds.empty() ? 60 : std::atoi(testsTold().soakSeconds.c_str());
    // Start-up: shader compiles and the driver's first allocations, then a step or two more as it
    // settles (seen as late as 20 s into a run on a loaded machine); the level is taken after
    // that. A frame is checked every second while it settles, then every ten.
    const int settle = 25;
    ASSERT_GE(seconds, settle + 10);

    // Blocks of 128 KiB and more come from their own mappings and go back to the system when
    // freed. Left to itself, the C library raises that limit once such a block is freed, and the
    // driver's large per-frame buffers then land on the heap, which grows in steps of 516 KiB as
    // they fragment it and never gives them back (seen: +3 MB over 90 s with no leak at all; flat
    // with the limit held). A block the program lost stays counted either way.
    ProbedSession session(
        ProgramRun().withEnv({"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072"}));
    ASSERT_NE(session.window(), 0u) << session.program().output();
    std::vector<long> rss;
    std::uint64_t firstFrame = 0, lastFrame = 0;
    int checked = 0;
    for (int s = 0; s < seconds; ++s)
    {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(session.program().running()) << session.program().output();
        rss.push_back(residentKib(session.program().pid()));
        if (s < settle || s % 10 == 0 || s == seconds - 1)
        {
            const auto frame = session.nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_TRUE(showsItsAngle(*frame));
            (checked++ == 0 ? firstFrame : lastFrame) = frame->index;
        }
    }
    // Levels, not single samples: the median of five seconds after start-up, and of the last ten.
    auto median = [](std::vector<long> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const long base = median({rss.begin() + settle - 5, rss.begin() + settle});
    const long end = median({rss.end() - 10, rss.end()});
    const long peak = *std::max_element(rss.begin() + settle, rss.end());
    // Held: under 1 % growth from start-up to the end, and no sample more than 3 % above it
    // (the driver frees and takes back a few hundred KiB as it goes).
    EXPECT_LE(end, base + base / 100) << "RSS grew from " << base << " KiB to " << end << " KiB";
    EXPECT_LE(peak, base + 3 * base / 100) << "RSS peaked at " << peak << " KiB from " << base;
    const double frames = static_cast<double>(lastFrame - firstFrame);
    std::cout << "RSS each second, KiB:";
    for (long kib : rss)
        std::cout << " " << kib;
    std::cout << "\nsoak: " << seconds << " s, frames " << firstFrame << " to " << lastFrame << " ("
              << frames / (seconds - 1) << " per second), RSS " << rss.front() << " KiB at 1 s, "
              << base << " KiB around " << settle << " s, " << end << " KiB over the last 10 s, "
              << "peak after start-up " << peak << " KiB; " << checked
              << " frames checked exactly\n";
    RecordProperty("rss_start_kib", static_cast<int>(base));
    RecordProperty("rss_end_kib", static_cast<int>(end));
    RecordProperty("frames", static_cast<int>(lastFrame));
}

} // namespace
