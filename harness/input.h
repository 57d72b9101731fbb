// SPDX-License-Identifier: MIT
// Real input through XTest. Keys go to the window after it is given the input focus. Every key
// and button press waits until the X server shows the key or button down (its key map, its
// pointer's state), and throws if it never does: input that never arrived cannot pass a test
// that expects nothing to happen.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <vector>

namespace harness
{

// The first XTest event a server is sent may be lost: Xwayland drops it while it tries to reach
// its compositor's input through libei, which Weston 16 does not offer. This presses and releases
// Shift, which types nothing, until the server has taken the press; a server that takes the
// first one (Xvfb, Xwayland under older Westons) gets just that one. Throws if none is taken.
void primeInput(Display* display);

void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers = {});
void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers = {});
// Positions are in the window's own pixels.
void clickButton(Display* display, Window window, unsigned button, int x, int y);
void movePointer(Display* display, Window window, int x, int y);
// Button 1 pressed at one point, the pointer moved to another in this many even steps, and the
// button released there; with a pause, that long after the press and after each step, as a hand
// takes (a client that starts a move once the pointer has gone some way asks for it while the
// button is still down).
void drag(Display* display, Window window, int fromX, int fromY, int toX, int toY, int steps = 1,
          std::chrono::milliseconds pause = std::chrono::milliseconds(0));
void focus(Display* display, Window window);

} // namespace harness
