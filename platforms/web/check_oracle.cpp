// SPDX-License-Identifier: MIT
// The oracle for the page's check of itself (check.js, index.html?check): the very judge of the
// desktop builds' tests, compiled for the page, behind a few plain functions. One frame is judged
// at a time; what the last judgement found stays here until the next one.
#include "oracle.h"
#include "picture.h"

#include <cstdint>
#include <string>

namespace
{

oracle::Verdict last;

} // namespace

// Judges a frame read back from WebGL (RGBA, bottom row first) against the square at the angle
// of frame `index`, through the viewport; 1 if it is drawn exactly.
extern "C" int spinJudge(const unsigned char* rgba, int width, int height, int viewportX,
                         int viewportY, int viewportWidth, int viewportHeight, double index)
{
    oracle::Image seen;
    seen.width = width;
    seen.height = height;
    seen.rgba.assign(rgba,
                     rgba + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const double angle =
        static_cast<double>(oracle::angleOfFrame(static_cast<std::uint64_t>(index)));
    last = oracle::compare(seen, {viewportX, viewportY, viewportWidth, viewportHeight}, angle);
    return last.matches ? 1 : 0;
}

// What the last judgement saw and expected, with its first pixel off.
extern "C" const char* spinReport()
{
    return last.report.c_str();
}

// The exact picture of the last judgement (RGBA, bottom row first, the frame's size).
extern "C" const unsigned char* spinExpected()
{
    return last.expected.rgba.data();
}

// The first pixel off in the last judgement, counted from the left and from the bottom; -1 if
// none was.
extern "C" int spinFirstOffX()
{
    return last.firstOff.x;
}
extern "C" int spinFirstOffY()
{
    return last.firstOff.y;
}

// The window the program must open, and the frames a check judges.
extern "C" const char* spinWindowTitle()
{
    return oracle::windowTitle;
}
extern "C" double spinQuarterTurn()
{
    return static_cast<double>(oracle::framesPerTurn / 4);
}
extern "C" double spinFullTurn()
{
    return static_cast<double>(oracle::framesPerTurn);
}
