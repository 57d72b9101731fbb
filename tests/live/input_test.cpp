// SPDX-License-Identifier: MIT
// Keyboard and mouse: Escape (character 27, however it is typed) ends the process at once with
// status 0; every other key and all mouse input change nothing and the square keeps turning.
#include "checks.h"
#include "input.h"
#include "session.h"

#include <X11/keysym.h>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

// The keysym is the key without its modifiers: a capital Q is XK_q with Shift in the list. In
// EndsTest the name becomes part of the test's name, where GoogleTest takes only letters, digits
// and underscores; elsewhere it appears only in messages, so "Control+c" is fine there.
struct Stroke
{
    const char* name;
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Stroke.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Stroke& stroke, std::ostream* os)
{
    *os << stroke.name;
}

class EndsTest : public ::testing::TestWithParam<Stroke>
{
};

TEST_P(EndsTest, EndsAtOnceWithStatusZero)
{
    // Each stroke gets a session of its own, since the one before has ended its program.
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    // A frame before the key shows that the program was up and drawing, so a later exit is not
    // just a failed start.
    ASSERT_TRUE(session.nextFrame()) << "not drawing before the key";

    const Stroke& stroke = GetParam();
    pressKey(session.display(), window, stroke.keysym, stroke.modifiers);
    // Empty if the program is still running after five seconds; that is reported apart from a
    // wrong status.
    const auto status = session.program().waitForExit(5s);
    ASSERT_TRUE(status) << stroke.name << " did not end the program; it said:\n"
                        << session.program().output();
    EXPECT_TRUE(exitedWith(status, 0));
}

INSTANTIATE_TEST_SUITE_P(
    CharacterTwentySeven, EndsTest,
    ::testing::Values(Stroke{"Escape", XK_Escape, {}},
                      // Control and [ types character 27 too, and the test is on the character.
                      Stroke{"ControlBracket", XK_bracketleft, {XK_Control_L}},
                      Stroke{"ShiftEscape", XK_Escape, {XK_Shift_L}}),
    [](const auto& test) { return std::string(test.param.name); });

// The program is still there, still drawing, and the frame it draws next is the square at that
// frame's own angle at the window's first size: nothing was reset, skipped or changed.
void expectUnchangedSince(ProbedSession& session, const frames::Frame& before, const char* after)
{
    // Must be asked for after the input, so that the frame can show its effect. The ASSERT below
    // guards the uses of next that follow.
    const auto next = session.nextFrame();
    ASSERT_TRUE(next) << "no frame after " << after << ": "
                      << (session.program().running() ? "still running, not drawing"
                                                      : "the program ended")
                      << "\n"
                      << session.program().output();
    // A frame with the old number would match its own angle as well, so the picture check alone
    // could not tell a square that has stopped.
    EXPECT_GT(next->index, before.index) << "not turning after " << after;
    EXPECT_TRUE(showsItsAngle(*next)) << "after " << after;
    EXPECT_EQ(next->viewport, (oracle::Viewport{0, 0, oracle::windowWidth, oracle::windowHeight}));
}

// One program takes the strokes in turn, so each check also covers what earlier strokes may have
// left behind. A fresh frame before each stroke lets a failure be pinned to that stroke's name. A
// failed ASSERT in expectUnchangedSince() leaves only that function and the loop goes on; if there
// are still no frames, the ASSERT on the next one ends it here.
void expectUnchangedAfterEach(const std::vector<Stroke>& strokes)
{
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    for (const auto& stroke : strokes)
    {
        const auto before = session.nextFrame();
        ASSERT_TRUE(before);
        pressKey(session.display(), window, stroke.keysym, stroke.modifiers);
        expectUnchangedSince(session, *before, stroke.name);
    }
}

TEST(OtherKeys, CharacterKeysChangeNothing)
{
    expectUnchangedAfterEach({{"q", XK_q, {}},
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

// Shift and Control are also pressed here as keys in their own right, not as modifiers of another
// key.
TEST(OtherKeys, SpecialKeysChangeNothing)
{
    expectUnchangedAfterEach({{"Left", XK_Left, {}},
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
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    // Taken before any mouse input and compared once at the end, so a failure does not say which
    // action caused it.
    const auto before = session.nextFrame();
    ASSERT_TRUE(before);
    Display* display = session.display();
    const int middleX = oracle::windowWidth / 2, middleY = oracle::windowHeight / 2;
    // In X, buttons 4 and 5 are usually the scroll wheel, so scrolling is covered as well.
    for (unsigned button = 1; button <= 5; ++button)
        clickButton(display, window, button, middleX, middleY);
    // A diagonal path in 20 steps, from (10, 10) to (314, 257), which stays inside the 352 x 288
    // window.
    for (int i = 0; i < 20; ++i)
        movePointer(display, window, 10 + 16 * i, 10 + 13 * i);
    // A drag with the left button across the square.
    drag(display, window, 50, 50, 275, 230, 9);
    expectUnchangedSince(session, *before, "the mouse input");
}

} // namespace
