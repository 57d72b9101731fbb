// SPDX-License-Identifier: MIT
// The frame routine against a recording stand-in for GL: the calls of one frame in their order,
// and the angle over more frames than a real run could draw in hours. The frame routine's angle
// lives for the whole process, so each test works from wherever the frames have got to.
#include "recording_gl.h"
#include "spin/spin.h"

#include <gtest/gtest.h>

using namespace recording;

namespace
{

void drawFramesUpTo(std::uint64_t frame)
{
    while (framesDrawn < frame)
        drawFrame();
}

std::vector<calls::GlCall> recordOneFrame()
{
    keptCalls.clear();
    keepCalls = true;
    drawFrame();
    keepCalls = false;
    return keptCalls;
}

// Frame k is drawn at exactly (0.25 * k) mod 360 for every k: at k = 1, at a full turn, and at
// 2^24 and beyond, where a float that only grows would be stuck at 4,194,304 for good.
TEST(LongRun, EveryFrameIsAtItsOwnAngleWellPastTwoToTheTwentyFour)
{
    const std::uint64_t checkpoints[] = {1,
                                         oracle::framesPerTurn,
                                         oracle::framesPerTurn + 1,
                                         std::uint64_t{1} << 24,
                                         (std::uint64_t{1} << 24) + 1,
                                         (std::uint64_t{1} << 24) + 2,
                                         (std::uint64_t{1} << 25) + 3};
    // Every frame's angle is checked as it is drawn; these are also looked at one by one (those
    // that other tests have not drawn already).
    for (const auto checkpoint : checkpoints)
    {
        if (checkpoint < framesDrawn)
            continue;
        drawFramesUpTo(checkpoint);
        recordOneFrame();
        EXPECT_EQ(lastAngle, oracle::angleOfFrame(checkpoint)) << "frame " << checkpoint;
    }
    EXPECT_GT(framesDrawn, std::uint64_t{1} << 25);
    EXPECT_EQ(wrongAngles, 0u) << "first at frame " << firstWrongFrame << ": drawn at "
                               << firstWrongAngle;
}

TEST(Frame, IsTheOraclesCallsInTheirOrderWithTheirExactValues)
{
    const std::uint64_t k = framesDrawn;
    const auto expected = calls::frameCalls(oracle::angleOfFrame(k));
    const auto seen = recordOneFrame();
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(seen[i].name, expected[i].name) << "call " << i;
        EXPECT_TRUE(seen[i].args == expected[i].args)
            << "frame " << k << ", call " << i << ": expected " << calls::describe(expected[i])
            << ", saw " << calls::describe(seen[i]);
    }
}

TEST(Frame, AdvancesAQuarterDegreeAfterEachSwap)
{
    const std::uint64_t k = framesDrawn;
    recordOneFrame();
    const float drawnAt = lastAngle;
    recordOneFrame();
    EXPECT_EQ(drawnAt, oracle::angleOfFrame(k));
    EXPECT_EQ(lastAngle, oracle::angleOfFrame(k + 1));
}

} // namespace
