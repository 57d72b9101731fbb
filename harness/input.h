// SPDX-License-Identifier: MIT
// Real input through XTest. Keys go to the window after it is given the input focus.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace harness
{

void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers = {});
void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers = {});
// Positions are in the window's own pixels.
void clickButton(Display* display, Window window, unsigned button, int x, int y);
void movePointer(Display* display, Window window, int x, int y);
// Button 1 pressed at one point, the pointer moved to another in this many even steps, and the
// button released there.
void drag(Display* display, Window window, int fromX, int fromY, int toX, int toY, int steps = 1);
void focus(Display* display, Window window);

} // namespace harness
