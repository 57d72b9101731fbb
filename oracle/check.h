// SPDX-License-Identifier: MIT
// The check of a machine's OpenGL and GLUT, one definition for every place it ships (the Debian
// package's spinning-square-check, the zip's spinning-square-check.exe, the page's
// index.html?check): its outcomes, what it checks, and every line it says. Each check runs the
// program as it runs for a user, takes the frames below by number from inside the program's
// process, judges each against the exact picture at the bits its framebuffer has, then gives the
// window the size below and judges the next frame drawn at it, then sends Escape, which must end
// the program with status 0 within escapeSeconds. The first fault ends the check with its line.
// The lines are built in place (oracle::Text), for the checks that carry no C++ library.
#pragma once

#include "judge.h"
#include "oracle.h"
#include "text.h"

#include <cstddef>
#include <cstdint>

namespace check
{

using oracle::Text;

// The exit status of a check (and the page's outcome by the same names).
enum Outcome : int
{
    exact = 0,
    notExact = 1,
    couldNotCheck = 2
};

// The frames judged, by number: the first the square is turned in, a quarter turn, a whole turn.
inline constexpr std::uint64_t frames[] = {1, oracle::framesPerTurn / 4, oracle::framesPerTurn};
inline constexpr std::size_t frameCount = sizeof frames / sizeof frames[0];
// The size the window is given after them; the next frame drawn at that size is judged too.
inline constexpr int resizedWidth = 500;
inline constexpr int resizedHeight = 200;
// How long the program has to end after Escape.
inline constexpr int escapeSeconds = 5;

// What it says first: the GL stack it checks.
Text rendererLine(const char* renderer); // "GL renderer: llvmpipe (…)"
Text versionLine(const char* version);   // "GL version: 4.5 (…)"

// The verdict, one line for each way a check ends.
// Every frame exact, and Escape ended it with status 0:
//   "frames 1, 360, 1440 and a resize to 500x200 drawn exactly at 8-8-8 bits; Escape ended it
//   with status 0"
Text exactLine(const oracle::ChannelBits& bits);
// The same on a screen whose scale the window is drawn at (its first frame this many pixels, not
// 352x288; on Wayland), naming the scale: "… at 8-8-8 bits, at the screen's scale 2 (704x576
// pixels); Escape …". At 352x288, exactLine(bits).
Text exactLine(const oracle::ChannelBits& bits, int pixelWidth, int pixelHeight);
// A frame that is not the exact picture: "frame 360 is not drawn exactly: " and the oracle's
// report of the first pixel off.
Text notExactLine(std::uint64_t frame, const char* report);
// A frame that never came (the program stopped drawing, or ended): "frame 360 was never drawn:
// the program " and how.
Text neverDrawnLine(std::uint64_t frame, const char* how);
// Escape not ending it at once with status 0: "Escape did not end it with status 0: it " and how.
Text escapeLine(const char* how);
// The check's own failure, or what it needs and has not got: "could not check: " and why.
Text couldNotCheckLine(const char* why);

// Why a check could not be made, in the words every check uses.
Text noWindowWhy(const char* programSaid); // no window titled "…" appeared…
Text resizeRefusedWhy();                   // the window did not take 500x200…
Text unwritableWhy(const char* folder, const char* error);

// On a difference, the two pictures of that frame: what it drew and the exact one, saved as
// files of these names (the desktop checks) or shown with these captions (the page).
Text seenName(std::uint64_t frame);     // "frame-1-seen.png"
Text expectedName(std::uint64_t frame); // "frame-1-expected.png"
Text savedLine(const char* seenPath, const char* expectedPath);
Text seenCaption(std::uint64_t frame);     // "frame 1, as drawn"
Text expectedCaption(std::uint64_t frame); // "frame 1, exact"

} // namespace check
