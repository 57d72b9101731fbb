// The frame routine against a recording stand-in for GL: the calls of one frame in their order,
// and the angle over more frames than a real run could draw in hours.
#include "recording_gl.h"
#include "spin/spin.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

using namespace recording;

namespace
{

void drawFrames(std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        drawFrame();
}

std::vector<Call> recordOneFrame()
{
    calls.clear();
    keepCalls = true;
    drawFrame();
    keepCalls = false;
    return calls;
}

// Frame k is drawn at exactly (0.25 * k) mod 360 for every k: at k = 1, at a full turn, and at
// 2^24 and beyond, where a float that only grows would be stuck at 4,194,304 for good.
TEST(LongRun, EveryFrameIsAtItsOwnAngleWellPastTwoToTheTwentyFour)
{
    struct Checkpoint
    {
        std::uint64_t frame;
        float angle;
    };
    const Checkpoint checkpoints[] = {
        {1, 0.25f},
        {1440, 0.0f},
        {1441, 0.25f},
        {std::uint64_t{1} << 24, 304.0f}, // 4,194,304 degrees is 11,650 turns and 304 degrees
        {(std::uint64_t{1} << 24) + 1, 304.25f},
        {(std::uint64_t{1} << 24) + 2, 304.5f},
        {(std::uint64_t{1} << 25) + 3, 248.75f},
    };
    // The checkpoints count from the first frame: this runs first, in a fresh process.
    ASSERT_EQ(framesDrawn, 0u) << "run this test on its own or first";
    for (const auto& checkpoint : checkpoints)
    {
        drawFrames(checkpoint.frame - framesDrawn);
        recordOneFrame();
        EXPECT_EQ(lastAngle, checkpoint.angle) << "frame " << checkpoint.frame;
    }
    EXPECT_EQ(wrongAngles, 0u) << "first at frame " << firstWrongFrame << ": drawn at "
                               << firstWrongAngle;
}

TEST(Frame, IsTheseCallsInThisOrderWithTheseExactValues)
{
    const std::uint64_t k = framesDrawn;
    const std::uint32_t angle = bits(static_cast<float>(k % 1440) * 0.25f);
    const std::uint32_t one = 0x3F800000, tenth = 0x3DCCCCCD, zero = 0;
    const std::uint32_t plus = 0x3F19999A, minus = 0xBF19999A; // +-0.6
    const std::vector<Call> expected = {
        {"glClear", {GL_COLOR_BUFFER_BIT}},
        {"glPushMatrix", {}},
        {"glRotatef", {angle, zero, zero, one}},
        {"glBegin", {GL_QUADS}},
        {"glColor3f", {one, tenth, tenth}},
        {"glVertex2f", {minus, minus}},
        {"glColor3f", {tenth, tenth, one}},
        {"glVertex2f", {plus, minus}},
        {"glColor3f", {tenth, one, tenth}},
        {"glVertex2f", {plus, plus}},
        {"glColor3f", {one, one, tenth}},
        {"glVertex2f", {minus, plus}},
        {"glEnd", {}},
        {"glPopMatrix", {}},
        {"glutSwapBuffers", {}},
    };
    const auto seen = recordOneFrame();
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(seen[i].name, expected[i].name) << "call " << i;
        EXPECT_EQ(seen[i].args, expected[i].args) << "call " << i << " " << expected[i].name;
    }
}

TEST(Frame, AdvancesAQuarterDegreeAfterEachSwap)
{
    const std::uint64_t k = framesDrawn;
    recordOneFrame();
    const float drawnAt = lastAngle;
    recordOneFrame();
    EXPECT_EQ(lastAngle - drawnAt == 0.25f || (drawnAt == 359.75f && lastAngle == 0.0f), true)
        << "frame " << k << " at " << drawnAt << ", frame " << k + 1 << " at " << lastAngle;
}

} // namespace
