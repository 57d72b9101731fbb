// The long run at full speed: memory stays flat and the angle sequence stays exact.
#include "live.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

using namespace harness;

namespace
{

long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

TEST(Soak, DrawsFlatOutWithoutGrowingAndEveryFrameAtItsAngle)
{
    // About a minute in CI; scripts/soak runs it for as long as asked.
    const char* asked = std::getenv("SPIN_SOAK_SECONDS");
    const int seconds = asked ? std::atoi(asked) : 60;
    // Start-up: shader compiles, the driver's first allocations, and its later faster variant of
    // the shaders, which takes one more step of memory.
    const int settle = 15;
    ASSERT_GT(seconds, settle + 5);

    Session session;
    ASSERT_NE(session.window(), 0u) << session.program().output();
    std::vector<long> rss;
    std::uint64_t firstFrame = 0, lastFrame = 0;
    int checked = 0;
    for (int s = 0; s < seconds; ++s)
    {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(session.program().running()) << session.program().output();
        rss.push_back(residentKib(session.program().pid()));
        if (s % 10 == 0 || s == seconds - 1)
        {
            const auto frame = session.nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_TRUE(showsItsAngle(*frame));
            (checked++ == 0 ? firstFrame : lastFrame) = frame->index;
        }
    }
    const long base = rss[settle - 1];
    const long peak = *std::max_element(rss.begin() + settle, rss.end());
    // Held: under 1 % growth after the first seconds.
    EXPECT_LE(peak, base + base / 100) << "RSS grew from " << base << " KiB to " << peak << " KiB";
    const double frames = static_cast<double>(lastFrame - firstFrame);
    std::cout << "soak: " << seconds << " s, frames " << firstFrame << " to " << lastFrame << " ("
              << frames / (seconds - 1) << " per second), RSS " << rss.front() << " KiB at 1 s, "
              << base << " KiB at " << settle << " s, peak after that " << peak << " KiB, "
              << rss.back() << " KiB at the end; " << checked << " frames checked exactly\n";
    RecordProperty("rss_start_kib", static_cast<int>(base));
    RecordProperty("rss_end_kib", static_cast<int>(rss.back()));
    RecordProperty("frames", static_cast<int>(lastFrame));
}

} // namespace
