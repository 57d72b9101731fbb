// SPDX-License-Identifier: MIT
#include "input.h"

#include "window.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace harness
{

// How long the server may take to act on a press it was sent.
constexpr Millis pressTakes = 2s;

// Asks the server for its key map, 32 bytes with one bit per keycode: keycode 50 is bit 2 of byte
// 6.
static bool keyIsDown(Display* display, unsigned keycode)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // The range test comes first, so a keycode of 256 or more gives false without reading past the
    // array.
    return keycode < 256 && ((static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1u);
}

static bool buttonIsDown(Display* display, unsigned button)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    // The pointer mask has bits for buttons 1 to 5 only, upwards from Button1Mask: button 3 tests
    // that bit shifted left by two. Any other button reads as up, so pressButton cannot confirm
    // it.
    return button >= 1 && button <= 5 && (mask & (unsigned{Button1Mask} << (button - 1))) != 0;
}

// Sends a key press, and gives whether the server's key map showed it down in time.
static bool pressTaken(Display* display, unsigned keycode, Millis timeout = pressTakes)
{
    XTestFakeKeyEvent(display, keycode, True, 0);
    // Waits until the server has processed the request; False keeps events already queued for the
    // caller.
    XSync(display, False);
    return waitUntil([&] { return keyIsDown(display, keycode); }, timeout, 1ms);
}

// Presses Shift until the key map shows it down, at most five times with 500 ms for each. A
// keyboard without a left Shift is left unchecked.
void primeInput(Display* display)
{
    const unsigned shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shift == 0)
        return;
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt)
        taken = pressTaken(display, shift, 500ms);
    // Released before the throw, so that a press taken late does not leave Shift held.
    XTestFakeKeyEvent(display, shift, False, 0);
    XSync(display, False);
    if (!taken)
        throw std::runtime_error("the X server took none of five XTest key presses");
}

void focus(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers)
{
    // The server sends key events to the focused window, so focus has to come before the first
    // press.
    focus(display, window);
    for (auto m : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, 0);
    const bool taken = pressTaken(display, static_cast<unsigned>(keycode));
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, 0);
    // Modifiers go up in the reverse of the order they went down, after the key itself, so they
    // cover its whole press.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *m), False, 0);
    XSync(display, False);
    if (!taken)
        throw std::runtime_error("the X server did not take the press of keycode " +
                                 std::to_string(keycode));
}

void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers)
{
    pressKeycode(display, window, XKeysymToKeycode(display, keysym), modifiers);
}

// Takes x and y relative to the window: with its geometry at 100,50, the point 10,20 becomes
// 110,70 on the screen.
void movePointer(Display* display, Window window, int x, int y)
{
    const Geometry g = geometry(display, window);
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + x, g.y + y, 0);
    XSync(display, False);
}

// Sends a button press, and fails unless the server shows the button down in time.
static void pressButton(Display* display, unsigned button)
{
    XTestFakeButtonEvent(display, button, True, 0);
    XSync(display, False);
    if (!waitUntil([&] { return buttonIsDown(display, button); }, pressTakes, 1ms))
    {
        // Takes the press back before failing, or a late one would hold the button down through
        // later input.
        XTestFakeButtonEvent(display, button, False, 0);
        XSync(display, False);
        throw std::runtime_error("the X server did not take the press of button " +
                                 std::to_string(button));
    }
}

void clickButton(Display* display, Window window, unsigned button, int x, int y)
{
    movePointer(display, window, x, y);
    pressButton(display, button);
    XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
}

void drag(Display* display, Window window, int fromX, int fromY, int toX, int toY, int steps,
          Millis pause)
{
    movePointer(display, window, fromX, fromY);
    pressButton(display, 1);
    std::this_thread::sleep_for(pause);
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing makes the last step land exactly on the end: 10 to 20 in 3
        // steps gives 13, 16, 20. Each step reads the window's geometry again, so the points
        // follow a window that moves.
        movePointer(display, window, fromX + (toX - fromX) * i / steps,
                    fromY + (toY - fromY) * i / steps);
        std::this_thread::sleep_for(pause);
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

} // namespace harness
