// SPDX-License-Identifier: MIT
// Checks shared by the tests that run a real program, as GoogleTest assertions that say what
// they expected and what they saw.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "frame_file.h"
#include "picture.h"
#include "wait.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace support
{

// Where a failing test leaves pictures of what it saw: the folder --test-output names (the
// build's test-output), or test-output here.
std::string outputPath(const std::string& name);
// Saves a picture there under a name made from the running test's and `what`; gives its path.
std::string savePicture(const oracle::Image& picture, const std::string& what);

// The bytes are exactly the expected ones; if not, how long each is and where they first differ,
// with a few bytes around it.
::testing::AssertionResult sameBytes(const std::string& seen, const std::string& expected);

// The process ended by itself (not by a signal) with this exit status.
::testing::AssertionResult exitedWith(const std::optional<int>& status, int code);
// The process ended by itself with a status other than 0.
::testing::AssertionResult exitedWithAnError(const std::optional<int>& status);

// The frame shows the square at the angle its own number calls for, over its viewport. On a
// mismatch, what it showed and what was expected are saved as PNG files.
::testing::AssertionResult showsItsAngle(const frames::Frame& frame);

// What a window shows on the screen, and the quarter-degree angle of the square it shows
// exactly, if any. A read that catches the server between two frames is read again, until the
// time-out.
struct Seen
{
    std::optional<oracle::Image> picture;
    std::optional<double> angle;
};
Seen look(Display* display, Window window, harness::Millis timeout = std::chrono::seconds{2});

// Reads the screen until it has shown the square at `turns` further angles after the first one
// it sees. A program that draws only when its event queue is empty has by then handled every
// event sent to it before the call. False if that did not happen in time.
bool seenTurning(Display* display, Window window, int turns,
                 harness::Millis timeout = std::chrono::seconds{10});

} // namespace support
