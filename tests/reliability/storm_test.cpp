// SPDX-License-Identifier: MIT
// Storms of real input: every key of the server's map with and without modifiers, mouse buttons,
// motion and drags, and a thousand resizes; then hiding, covering and showing the window again.
#include "checks.h"
#include "input.h"
#include "session.h"
#include "window.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

// The character XLookupString, as the toolkit uses it, makes of this key and these modifiers.
int characterOf(Display* display, int keycode, unsigned state)
{
    XKeyEvent event = {};
    event.type = KeyPress;
    event.display = display;
    event.keycode = static_cast<unsigned>(keycode);
    event.state = state;
    char text[8] = {};
    KeySym keysym = 0;
    const int n = XLookupString(&event, text, sizeof text, &keysym, nullptr);
    // Going through unsigned char keeps a typed byte within 0 to 255, apart from -1, which stands
    // for no text or more than one byte. Keys that type nothing, such as the arrows, therefore
    // differ from 27 and stay in the storm.
    return n == 1 ? static_cast<unsigned char>(text[0]) : -1;
}

bool isLockKey(Display* display, int keycode)
{
    // Four levels of the first group are searched, since a lock may sit on a shifted level of a
    // key. Matching part of the name takes in Caps_Lock, Num_Lock and Scroll_Lock alike.
    for (int level = 0; level < 4; ++level)
    {
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, level);
        const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr;
        if (name != nullptr && std::strstr(name, "Lock") != nullptr)
            return true;
    }
    return false;
}

TEST(KeyStorm, ThousandsOfKeysAndMouseEventsChangeNothingUntilEscape)
{
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();

    struct Modifiers
    {
        // The mask predicts what a key types; the keysyms in `keys` go to pressKeycode along with
        // the key. Both must name the same modifiers, or a stroke judged harmless could type
        // character 27.
        unsigned state;
        std::vector<unsigned long> keys;
    };
    // `strokes` keeps pointers into this array, so it must stay in place until the storm is over.
    const Modifiers combinations[] = {{0, {}},
                                      {ShiftMask, {XK_Shift_L}},
                                      {ControlMask, {XK_Control_L}},
                                      {Mod1Mask, {XK_Alt_L}},
                                      {ShiftMask | ControlMask, {XK_Shift_L, XK_Control_L}}};
    // Every key and modifier pair that types anything but character 27. Lock keys stay out:
    // a lock left on would change what later keys type.
    std::vector<std::pair<int, const Modifiers*>> strokes;
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode)
    {
        if (isLockKey(display, keycode))
            continue;
        // Each combination is judged separately: on a US layout [ alone types 91 and stays, while
        // Control turns it into 27 (91 & 31), the same as Escape, so that pair is dropped.
        for (const auto& m : combinations)
            if (characterOf(display, keycode, m.state) != 27)
                strokes.emplace_back(keycode, &m);
    }
    ASSERT_GT(strokes.size(), 500u);

    // With a fixed seed the generator gives the same numbers on each run, so a failure can be
    // repeated under the same keyboard map.
    std::mt19937 random(20261222);
    int keys = 0, mouse = 0;
    const int total = 4000;
    for (int i = 0; i < total; ++i)
    {
        if (random() % 10 == 0)
        {
            const int x = static_cast<int>(random() % oracle::windowWidth);
            const int y = static_cast<int>(random() % oracle::windowHeight);
            switch (random() % 3)
            {
            case 0:
                clickButton(display, window, static_cast<unsigned>(1 + random() % 5), x, y);
                break;
            case 1:
                movePointer(display, window, x, y);
                break;
            default:
                // The end point wraps at the window's size: a drag that starts 50 pixels from the
                // right edge ends at x = 50, still inside the window.
                drag(display, window, x, y, (x + 100) % oracle::windowWidth,
                     (y + 80) % oracle::windowHeight);
                break;
            }
            ++mouse;
        }
        else
        {
            const auto& [keycode, modifiers] = strokes[random() % strokes.size()];
            pressKeycode(display, window, keycode, modifiers->keys);
            ++keys;
        }
        // True at i = 499, 999 and so on up to 3999: eight checks, the last one right after the
        // final event.
        if (i % 500 == 499)
        {
            const auto frame = session.nextFrame();
            ASSERT_TRUE(frame) << "after " << i + 1 << " events: "
                               << (session.program().running() ? "not drawing" : "it ended") << "\n"
                               << session.program().output();
            EXPECT_TRUE(showsItsAngle(*frame));
        }
    }
    std::cout << "key storm: " << keys << " key strokes over " << strokes.size()
              << " key and modifier pairs (keycodes " << minKeycode << " to " << maxKeycode << "), "
              << mouse << " mouse actions\n";
    // Checked before Escape is sent: a program that had already ended with status 0 would
    // otherwise pass for one that Escape closed.
    ASSERT_TRUE(session.program().running());

    pressKey(display, window, XK_Escape);
    EXPECT_TRUE(exitedWith(session.program().waitForExit(5s), 0)) << "after Escape";
}

TEST(ResizeStorm, AThousandResizesThenTheViewportIsTheFinalSize)
{
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    std::mt19937 random(352288);
    // The extremes are listed by hand because chance would hardly find them: 1x1 is one of
    // 12,000,000 sizes (4000 times 3000) the generator can pick from.
    std::vector<std::pair<int, int>> sizes = {{1, 1}, {4000, 3000}, {1, 3000}, {4000, 1}};
    while (sizes.size() < 1000)
        sizes.emplace_back(static_cast<int>(1 + random() % 4000),
                           static_cast<int>(1 + random() % 3000));
    std::shuffle(sizes.begin(), sizes.end(), random);
    for (const auto& [width, height] : sizes)
        resize(display, window, width, height);
    resize(display, window, 640, 360);
    // Frames drawn at earlier sizes may still come first, so this waits up to 30 s for one at the
    // final size instead of judging the next frame.
    const auto frame = session.frameDrawnAtSize(640, 360, 30s);
    ASSERT_TRUE(frame) << session.program().output();
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, 640, 360}));
    EXPECT_TRUE(showsItsAngle(*frame));
    std::cout << "resize storm: " << sizes.size() + 1 << " resizes, frame " << frame->index
              << " drawn at the final 640x360\n";
}

TEST(Visibility, HiddenOrCoveredItDrawsOnAndShowsTheRightFrameAgain)
{
    ProbedSession session;
    const Window window = session.window();
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    const auto before = session.nextFrame();
    ASSERT_TRUE(before);

    XUnmapWindow(display, window);
    // Requests are queued on the client's side; XSync sends them and waits until the server has
    // handled them.
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return !geometry(display, window).viewable; }, 5s));
    // The idle handler is the frame routine: unmapped, it goes on drawing (off screen).
    const auto hidden = session.nextFrame();
    ASSERT_TRUE(hidden) << "no frame while unmapped";
    // The first frame could still date from just before the unmapping. A second one with a higher
    // index shows that drawing really goes on.
    const auto stillHidden = session.nextFrame();
    ASSERT_TRUE(stillHidden) << "drawing stopped while unmapped";
    EXPECT_GT(stillHidden->index, hidden->index);
    // Still hidden after both frames, so the window did not come back in between and let them be
    // drawn on screen.
    EXPECT_FALSE(geometry(display, window).viewable);
    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(findWindow(display, oracle::windowTitle, 5s));
    const auto shown = session.nextFrame();
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->index, stillHidden->index);
    EXPECT_TRUE(showsItsAngle(*shown));

    // Another window over it, then away again.
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 400, 0,
                                             0, WhitePixel(display, DefaultScreen(display)));
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return geometry(display, cover).viewable; }, 5s));
    const auto covered = session.nextFrame();
    ASSERT_TRUE(covered);
    XDestroyWindow(display, cover);
    XSync(display, False);
    const auto uncovered = session.nextFrame();
    ASSERT_TRUE(uncovered);
    EXPECT_GT(uncovered->index, covered->index);
    EXPECT_TRUE(showsItsAngle(*uncovered));
    // And what reaches the screen is the square again.
    const Seen onScreen = look(display, window);
    // The picture has to exist before the next check, whose failure message saves it. The angle
    // may be missing even when there is a picture.
    ASSERT_TRUE(onScreen.picture);
    EXPECT_TRUE(onScreen.angle) << "the screen does not show the square; saved it as "
                                << savePicture(*onScreen.picture, "screen");
    std::cout << "visibility: frames " << hidden->index << " and " << stillHidden->index
              << " drawn while unmapped; " << uncovered->index - covered->index
              << " frames from covered to uncovered\n";
}

} // namespace
