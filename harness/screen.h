// SPDX-License-Identifier: MIT
// What a window shows on the screen, read back from the X server.
#pragma once

#include "picture.h"

#include <X11/Xlib.h>

#include <optional>

namespace harness
{

// The window's pixels now, as RGBA with the bottom row first. A window that sticks out of the
// screen is moved onto it first (with no window manager nothing else places it).
std::optional<oracle::Image> screenshot(Display* display, Window window);

} // namespace harness
