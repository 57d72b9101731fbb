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

std::vector<std::string> repeated(std::size_t count, const std::string& arg)
{
    return std::vector<std::string>(count, arg);
}

std::vector<std::string> numbered(std::size_t count)
{
    std::vector<std::string> args;
    for (std::size_t i = 0; i < count; ++i)
        args.push_back("-arg" + std::to_string(i));
    return args;
}

// Whatever the command line holds, the toolkit sees it only as a program name: the window is
// the normal one every time.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowTest,
    ::testing::Values(CommandLine{"none", {}},
                      CommandLine{"geometry_iconic_display",
                                  {"-geometry", "100x100+5+5", "-iconic", "-display", ":99.9"}},
                      CommandLine{"gl_options", {"-gldebug", "-sync", "-direct", "-indirect"}},
                      CommandLine{"bad_values", {"-geometry", "garbage", "-display"}},
                      CommandLine{"every_option_bad_values",
                                  {"-display", "nowhere:7", "-geometry", "-1x-1--5--5", "-iconic",
                                   "-direct", "-indirect", "-gldebug", "-sync", "-geometry",
                                   "99999999x99999999"}},
                      CommandLine{"every_option_good_values",
                                  {"-display", ":0", "-geometry", "640x480+10+10", "-iconic",
                                   "-direct", "-gldebug", "-sync"}},
                      CommandLine{"plain_words", {"hello", "world", "--help", "-v"}},
                      CommandLine{"empty_arguments", {"", "", "", ""}},
                      CommandLine{"not_utf8", {"\xff\xfe\xfd", "caf\xe9", "\xc3\x28", "\x80"}},
                      CommandLine{"format_text", {"%s%s%s%n%n%n", "%x%p%999999d", "%"}},
                      // The longest single argument Linux passes is 128 KiB.
                      CommandLine{"argument_of_100_kib", {std::string(100 * 1024, 'g')}},
                      CommandLine{"ten_thousand_arguments", numbered(10000)},
                      CommandLine{"thousand_geometries", repeated(1000, "-geometry=1x1")}),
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
