// SPDX-License-Identifier: MIT
// Finding the program's window on an X server, and where and how big it is.
#pragma once

#include "wait.h"

#include <X11/Xlib.h>

#include <string>

namespace harness
{

// A viewable window with exactly this title, searched for until the time-out; 0 if none.
Window findWindow(Display* display, const std::string& title, Millis timeout);

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0; // on the root window
    bool viewable = false;
};
Geometry geometry(Display* display, Window window);

} // namespace harness
