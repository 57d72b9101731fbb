// SPDX-License-Identifier: MIT
// The oracle for the page's check of itself (check.js, index.html?check): the very judge and the
// very lines of the desktop builds' checks (oracle/judge.h, oracle/check.h), compiled for the
// page, behind a few plain functions, with no C++ library in it. One frame is judged at a time;
// what the last judgement found, and the last line asked for, stay here until the next.
#include "check.h"
#include "judge.h"
#include "oracle.h"

#include <cstdint>
#include <cstdlib>

using oracle::Text;

namespace
{

oracle::Judgement last;
unsigned char* expected = nullptr;
Text line;

// The frame last judged, and how it was drawn.
struct Judged
{
    std::uint64_t frame;
    int width;
    int height;
    oracle::Viewport viewport;
    oracle::ChannelBits bits;
};
Judged judged = {};

double angleOf(std::uint64_t frame)
{
    return static_cast<double>(oracle::angleOfFrame(frame));
}

const char* keep(const Text& text)
{
    line = text;
    return line.c_str();
}

} // namespace

// Judges a frame read back from WebGL (RGBA, bottom row first), from a framebuffer of these bits,
// against the square at the angle of frame `index` through the viewport; 1 if it is drawn
// exactly. What it was judged against stays in `judged` for the line and the exact picture
// (spinNotExact), which are made by a call of their own: nothing is held in this call across the
// judgement. WebKitGTK 2.50's WebAssembly compiler was seen to lose a 64-bit value held across its
// loops, under load: frame 1's pixels judged at frame 1's angle, and the line said "frame 0".
extern "C" int spinJudge(const unsigned char* rgba, int width, int height, int viewportX,
                         int viewportY, int viewportWidth, int viewportHeight, double index,
                         int red, int green, int blue)
{
    judged = {static_cast<std::uint64_t>(index),
              width,
              height,
              {viewportX, viewportY, viewportWidth, viewportHeight},
              {red, green, blue}};
    last =
        oracle::judge({rgba, width, height}, judged.viewport, angleOf(judged.frame), judged.bits);
    return last.matches ? 1 : 0;
}

// The line saying how the last frame judged is not exact ("frame 1 is not drawn exactly: …"),
// and the exact picture of it made for spinExpected.
extern "C" const char* spinNotExact()
{
    const double angle = angleOf(judged.frame);
    line = check::notExactLine(judged.frame, oracle::report(last, judged.width, judged.height,
                                                            judged.viewport, angle, judged.bits)
                                                 .c_str());
    std::free(expected);
    expected = static_cast<unsigned char*>(std::malloc(
        static_cast<std::size_t>(judged.width) * static_cast<std::size_t>(judged.height) * 4));
    if (expected != nullptr)
        oracle::drawSquare(expected, oracle::corners, judged.width, judged.height, judged.viewport,
                           angle, last.split, judged.bits);
    return line.c_str();
}

// The exact picture of the last frame judged not exact (RGBA, bottom row first, its size), once
// spinNotExact has made it.
extern "C" const unsigned char* spinExpected()
{
    return expected;
}

// The first pixel off in the last judgement, counted from the left and from the bottom; -1 if
// none was.
extern "C" int spinFirstOffX()
{
    return last.background.count ? last.background.first.x : last.square.first.x;
}
extern "C" int spinFirstOffY()
{
    return last.background.count ? last.background.first.y : last.square.first.y;
}

// The check's other lines, as every check says them.
extern "C" const char* spinExactLine(int red, int green, int blue)
{
    return keep(check::exactLine({red, green, blue}));
}
extern "C" const char* spinNeverDrawnLine(double frame, const char* how)
{
    return keep(check::neverDrawnLine(static_cast<std::uint64_t>(frame), how));
}
extern "C" const char* spinEscapeLine(const char* how)
{
    return keep(check::escapeLine(how));
}
extern "C" const char* spinCouldNotCheckLine(const char* why)
{
    return keep(check::couldNotCheckLine(why));
}
extern "C" const char* spinRendererLine(const char* renderer)
{
    return keep(check::rendererLine(renderer));
}
extern "C" const char* spinVersionLine(const char* version)
{
    return keep(check::versionLine(version));
}
extern "C" const char* spinSeenCaption(double frame)
{
    return keep(check::seenCaption(static_cast<std::uint64_t>(frame)));
}
extern "C" const char* spinExpectedCaption(double frame)
{
    return keep(check::expectedCaption(static_cast<std::uint64_t>(frame)));
}

// The window the program must open, what a check checks, and how long Escape may take.
extern "C" const char* spinWindowTitle()
{
    return oracle::windowTitle;
}
extern "C" int spinFrameCount()
{
    return static_cast<int>(check::frameCount);
}
extern "C" double spinFrame(int i)
{
    return static_cast<double>(check::frames[i]);
}
extern "C" int spinResizedWidth()
{
    return check::resizedWidth;
}
extern "C" int spinResizedHeight()
{
    return check::resizedHeight;
}
extern "C" int spinEscapeSeconds()
{
    return check::escapeSeconds;
}
