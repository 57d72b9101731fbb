// Keyboard and mouse: Escape (character 27, however it is typed) ends the process at once with
// status 0; every other key and all mouse input change nothing and the square keeps turning.
#include "live.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>

using namespace harness;

namespace
{

struct Stroke
{
    const char* name;
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
};

struct EscapeCase
{
    const char* name;
    Stroke stroke;
};

class EndsTest : public ::testing::TestWithParam<EscapeCase>
{
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.stroke.name;
}

TEST_P(EndsTest, EndsAtOnceWithStatusZero)
{
    Session session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    ASSERT_TRUE(session.nextFrame()) << "not drawing before the key";

    const Stroke& stroke = GetParam().stroke;
    pressKey(session.display(), window, stroke.keysym, stroke.modifiers);
    const auto status = session.program().waitForExit(5s);
    ASSERT_TRUE(status) << stroke.name << " did not end the program; it said:\n"
                        << session.program().output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(
    CharacterTwentySeven, EndsTest,
    ::testing::Values(EscapeCase{"Escape", {"Escape", XK_Escape, {}}},
                      // Control and [ types character 27 too, and the test is on the character.
                      EscapeCase{"ControlBracket", {"Control+[", XK_bracketleft, {XK_Control_L}}},
                      EscapeCase{"ShiftEscape", {"Shift+Escape", XK_Escape, {XK_Shift_L}}}),
    [](const auto& test) { return std::string(test.param.name); });

// After each input the program is still there, still drawing, and the frame it draws next is
// the square at that frame's own angle: nothing was reset, skipped or changed.
void expectUnchangedAfterEach(Session& session, const std::vector<Stroke>& strokes)
{
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    auto before = session.nextFrame();
    ASSERT_TRUE(before);
    for (const auto& stroke : strokes)
    {
        pressKey(session.display(), window, stroke.keysym, stroke.modifiers);
        const auto after = session.nextFrame();
        ASSERT_TRUE(after) << "no frame after " << stroke.name << ": "
                           << (session.program().running() ? "still running, not drawing"
                                                           : "the program ended")
                           << "\n"
                           << session.program().output();
        EXPECT_GT(after->index, before->index) << "not turning after " << stroke.name;
        EXPECT_TRUE(showsItsAngle(*after)) << "after " << stroke.name;
        EXPECT_EQ(after->viewport[2], 352);
        EXPECT_EQ(after->viewport[3], 288);
        before = after;
    }
}

TEST(OtherKeys, CharacterKeysChangeNothing)
{
    Session session;
    expectUnchangedAfterEach(session, {{"q", XK_q, {}},
                                       {"Q", XK_q, {XK_Shift_L}},
                                       {"Space", XK_space, {}},
                                       {"Return", XK_Return, {}},
                                       {"a", XK_a, {}},
                                       {"Z", XK_z, {XK_Shift_L}},
                                       {"1", XK_1, {}},
                                       {"Tab", XK_Tab, {}},
                                       {"BackSpace", XK_BackSpace, {}},
                                       {"Delete", XK_Delete, {}},
                                       {"Control+c", XK_c, {XK_Control_L}},
                                       {"Control+q", XK_q, {XK_Control_L}}});
}

TEST(OtherKeys, SpecialKeysChangeNothing)
{
    Session session;
    expectUnchangedAfterEach(session, {{"Left", XK_Left, {}},
                                       {"Right", XK_Right, {}},
                                       {"Up", XK_Up, {}},
                                       {"Down", XK_Down, {}},
                                       {"F1", XK_F1, {}},
                                       {"F5", XK_F5, {}},
                                       {"F12", XK_F12, {}},
                                       {"Home", XK_Home, {}},
                                       {"Page_Up", XK_Page_Up, {}},
                                       {"Insert", XK_Insert, {}},
                                       {"Shift", XK_Shift_L, {}},
                                       {"Control", XK_Control_L, {}},
                                       {"Alt+F4", XK_F4, {XK_Alt_L}}});
}

TEST(Mouse, ButtonsMotionAndDragsChangeNothing)
{
    Session session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    auto before = session.nextFrame();
    ASSERT_TRUE(before);
    Display* display = session.display();
    for (unsigned button = 1; button <= 5; ++button)
        clickButton(display, window, button, 176, 144);
    for (int i = 0; i < 20; ++i)
        movePointer(display, window, 10 + 16 * i, 10 + 13 * i);
    // A drag with the left button across the square.
    movePointer(display, window, 50, 50);
    XTestFakeButtonEvent(display, 1, True, 0);
    for (int i = 0; i < 10; ++i)
        movePointer(display, window, 50 + 25 * i, 50 + 20 * i);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);

    const auto after = session.nextFrame();
    ASSERT_TRUE(after) << session.program().output();
    EXPECT_GT(after->index, before->index);
    EXPECT_TRUE(showsItsAngle(*after));
    EXPECT_EQ(after->viewport[2], 352);
    EXPECT_EQ(after->viewport[3], 288);
}

} // namespace
