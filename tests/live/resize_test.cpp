// SPDX-License-Identifier: MIT
// Resizing: the viewport follows the client area exactly and the square stretches with it.
#include "cases.h"
#include "checks.h"
#include "session.h"
#include "window.h"

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

class ResizeTest : public ::testing::TestWithParam<Size>
{
};

TEST_P(ResizeTest, ViewportFollowsTheClientArea)
{
    const Size size = GetParam();
    ProbedSession session;
    // A window id of 0 means none was found, so the test stops here, before the resize and the
    // frame checks that need a window.
    ASSERT_NE(session.window(), 0u) << session.program().output();
    resize(session.display(), session.window(), size.width, size.height);

    const auto frame = session.frameDrawnAtSize(size.width, size.height);
    ASSERT_TRUE(frame) << "no frame after the resize; the program said:\n"
                       << session.program().output();
    EXPECT_EQ(frame->image.width, size.width);
    EXPECT_EQ(frame->image.height, size.height);
    // The image's size alone does not prove this: at 1000x800 a viewport still at 352x288 would
    // fill only a corner of a full-sized picture.
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, size.width, size.height}));
    // The same square in normalised coordinates, stretched to the new size, at its own angle.
    EXPECT_TRUE(showsItsAngle(*frame));

    // And it goes on turning at the new size.
    const auto later = session.nextFrame();
    ASSERT_TRUE(later);
    // A strictly higher index rules out the same frame being handed back twice.
    EXPECT_GT(later->index, frame->index);
    EXPECT_TRUE(showsItsAngle(*later));
}

// Beside the shared stretched sizes come the smallest window X allows, a change of width alone,
// one pixel more each way (353x289) and a much larger window.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::ValuesIn(stretchedSizesAnd({{1, 1},
                                                                {1, oracle::windowHeight},
                                                                {oracle::windowWidth + 1,
                                                                 oracle::windowHeight + 1},
                                                                {1000, 800}})),
                         NameOf());

TEST(ResizeBack, ReturningToTheFirstSizeRestoresTheOriginalPicture)
{
    ProbedSession session;
    ASSERT_NE(session.window(), 0u) << session.program().output();
    // Wider but shorter than 352x288, so the way back must shrink one side and grow the other.
    resize(session.display(), session.window(), 640, 100);
    // Waiting for a frame here proves the program really drew at 640x100; otherwise both resizes
    // could pass before it drew, and nothing would be restored.
    ASSERT_TRUE(session.frameDrawnAtSize(640, 100));
    resize(session.display(), session.window(), oracle::windowWidth, oracle::windowHeight);
    const auto frame = session.frameDrawnAtSize(oracle::windowWidth, oracle::windowHeight);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, oracle::windowWidth, oracle::windowHeight}));
    EXPECT_TRUE(showsItsAngle(*frame));
}

} // namespace
