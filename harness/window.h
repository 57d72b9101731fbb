// SPDX-License-Identifier: MIT
// Finding the program's window on an X server, where and how big it is, and resizing it.
#pragma once

#include "wait.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace harness
{

// A viewable window with exactly this title, searched for until the time-out; 0 if none. Where a
// window manager runs (Weston's, on Xwayland), the window counts once the manager has made it
// the active window too: until then the manager may still move the keyboard focus.
Window findWindow(Display* display, const std::string& title, Millis timeout);

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0; // on the root window
    bool viewable = false;
};
Geometry geometry(Display* display, Window window);

// Every viewable window, anywhere in the tree, that the X client which made this window made
// (this one included): the client is told by the range of resource IDs the server gave it, as
// the X-Resource extension reports it. A window manager's frames and helper windows are its own
// client's and are not among them. Empty if the server does not know the window.
std::vector<Window> viewableWindowsOfItsClient(Display* display, Window window);

// Every viewable window made by the X clients of this process, told by the process IDs the
// X-Resource extension reports for the server's clients: found without knowing the title.
std::vector<Window> viewableWindowsOfProcess(Display* display, pid_t pid);

// Asks the X server to give the window this size, as a window manager would, and waits until the
// server has done so (what the window's client makes of it comes after).
void resize(Display* display, Window window, int width, int height);

} // namespace harness
