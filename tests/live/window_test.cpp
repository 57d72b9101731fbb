// The window: its title, its size, and that toolkit options on the command line change nothing.
#include "live.h"

#include <X11/Xutil.h>

using namespace harness;

namespace
{

struct CommandLine
{
    const char* name;
    std::vector<std::string> args;
};

class WindowTest : public ::testing::TestWithParam<CommandLine>
{
};

void PrintTo(const CommandLine& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(WindowTest, OpensTitled352x288AndDrawsIntoAllOfIt)
{
    Session session(GetParam().args, {"PROBE_FRAMES=0"});
    const Window window = session.window();
    ASSERT_NE(window, 0u) << "no viewable window titled \"GLUT example for QIRO\"; program said:\n"
                          << session.program().output();

    const Geometry g = geometry(session.display(), window);
    EXPECT_EQ(g.width, 352);
    EXPECT_EQ(g.height, 288);
    EXPECT_TRUE(g.viewable);
    EXPECT_FALSE(g.x == 5 && g.y == 5) << "a -geometry position was applied";

    // A double-buffered RGB visual with no depth buffer was asked for; the first frame is drawn
    // at the window's full size.
    const auto first = session.frame(0);
    ASSERT_TRUE(first) << session.program().output();
    EXPECT_EQ(first->viewport[0], 0);
    EXPECT_EQ(first->viewport[1], 0);
    EXPECT_EQ(first->viewport[2], 352);
    EXPECT_EQ(first->viewport[3], 288);
    EXPECT_TRUE(showsItsAngle(*first));
    EXPECT_TRUE(session.program().running()) << session.program().output();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowTest,
    ::testing::Values(CommandLine{"none", {}},
                      CommandLine{"geometry_iconic_display",
                                  {"-geometry", "100x100+5+5", "-iconic", "-display", ":99.9"}},
                      CommandLine{"gl_options", {"-gldebug", "-sync", "-direct", "-indirect"}},
                      CommandLine{"bad_values", {"-geometry", "garbage", "-display"}},
                      CommandLine{"plain_words", {"hello", "world", "--help", "-v"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WindowTitle, IsExactAndTheWindowIsTheOnlyOne)
{
    Session session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    char* name = nullptr;
    ASSERT_NE(XFetchName(session.display(), window, &name), 0);
    EXPECT_STREQ(name, "GLUT example for QIRO");
    XFree(name);

    // Exactly one top-level window: no second window or helper window is shown.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(session.display(), DefaultRootWindow(session.display()), &root, &parent, &children,
               &count);
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i)
        viewable += geometry(session.display(), children[i]).viewable ? 1 : 0;
    XFree(children);
    EXPECT_EQ(viewable, 1);
}

} // namespace
