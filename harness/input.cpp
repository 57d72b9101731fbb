// SPDX-License-Identifier: MIT
#include "input.h"

#include "window.h"

#include <X11/extensions/XTest.h>

namespace harness
{

void focus(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers)
{
    focus(display, window);
    for (auto m : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, 0);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), True, 0);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, 0);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *m), False, 0);
    XSync(display, False);
}

void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers)
{
    pressKeycode(display, window, XKeysymToKeycode(display, keysym), modifiers);
}

void movePointer(Display* display, Window window, int x, int y)
{
    const Geometry g = geometry(display, window);
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + x, g.y + y, 0);
    XSync(display, False);
}

void clickButton(Display* display, Window window, unsigned button, int x, int y)
{
    movePointer(display, window, x, y);
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
}

void drag(Display* display, Window window, int fromX, int fromY, int toX, int toY, int steps)
{
    movePointer(display, window, fromX, fromY);
    XTestFakeButtonEvent(display, 1, True, 0);
    for (int i = 1; i <= steps; ++i)
        movePointer(display, window, fromX + (toX - fromX) * i / steps,
                    fromY + (toY - fromY) * i / steps);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

} // namespace harness
