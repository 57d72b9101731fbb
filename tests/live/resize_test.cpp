// Resizing: the viewport follows the client area exactly and the square stretches with it.
#include "live.h"

#include <X11/Xlib.h>

using namespace harness;

namespace
{

struct Size
{
    int width, height;
};

class ResizeTest : public ::testing::TestWithParam<Size>
{
};

void PrintTo(const Size& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

TEST_P(ResizeTest, ViewportFollowsTheClientArea)
{
    const Size size = GetParam();
    Session session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();

    XResizeWindow(session.display(), window, static_cast<unsigned>(size.width),
                  static_cast<unsigned>(size.height));
    XSync(session.display(), False);

    const auto frame = frameWithSize(session, size.width, size.height);
    ASSERT_TRUE(frame) << "no frame after the resize; program said:\n"
                       << session.program().output();
    EXPECT_EQ(frame->width, size.width);
    EXPECT_EQ(frame->height, size.height);
    EXPECT_EQ(frame->viewport[0], 0);
    EXPECT_EQ(frame->viewport[1], 0);
    EXPECT_EQ(frame->viewport[2], size.width);
    EXPECT_EQ(frame->viewport[3], size.height);
    // The same square in normalised coordinates, stretched to the new size, at its own angle.
    EXPECT_TRUE(showsItsAngle(*frame));

    // And it goes on turning at the new size.
    const auto later = session.nextFrame();
    ASSERT_TRUE(later);
    EXPECT_GT(later->index, frame->index);
    EXPECT_TRUE(showsItsAngle(*later));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(Size{500, 200}, Size{200, 500}, Size{1, 1}, Size{1, 288},
                                           Size{353, 289}, Size{1000, 800}),
                         [](const auto& test) {
                             return std::to_string(test.param.width) + "x" +
                                    std::to_string(test.param.height);
                         });

TEST(ResizeBack, ReturningTo352x288RestoresTheOriginalPicture)
{
    Session session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    XResizeWindow(session.display(), window, 640, 100);
    XSync(session.display(), False);
    ASSERT_TRUE(frameWithSize(session, 640, 100));
    XResizeWindow(session.display(), window, 352, 288);
    XSync(session.display(), False);
    const auto frame = frameWithSize(session, 352, 288);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->viewport[2], 352);
    EXPECT_EQ(frame->viewport[3], 288);
    EXPECT_TRUE(showsItsAngle(*frame));
}

} // namespace
