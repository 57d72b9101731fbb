// SPDX-License-Identifier: MIT
// The picture a frame must show, computed from what the program draws (the four coloured corners
// at +-0.6, turned by the frame's angle, mapped through the viewport), and the judgement of a
// captured picture against it, within one named tolerance (judge.h), as values: pictures that
// own their pixels, and verdicts with the expected picture and the report in them.
#pragma once

#include "judge.h"
#include "oracle.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace oracle
{

// An RGBA picture, bottom row first, as GL reads a framebuffer back.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    static Image filled(int width, int height, unsigned char r, unsigned char g, unsigned char b);

    std::size_t offset(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
               4;
    }
    const unsigned char* at(int x, int y) const
    {
        return &rgba[offset(x, y)];
    }
    unsigned char* at(int x, int y)
    {
        return &rgba[offset(x, y)];
    }
};

// How many bytes of the two pictures differ (each byte one has and the other has not counts).
std::size_t differingBytes(const Image& a, const Image& b);

// The exact picture of the square at this angle (degrees) drawn through this viewport into a
// framebuffer of this size and these bits, shaded with this split, as GL reads it back; black
// around it, alpha 255.
Image expectedImage(int width, int height, const Viewport& viewport, double angleDegrees,
                    Split split, const ChannelBits& bits = eightBits);
// The same for a square with other corners (a mutated copy of the program's, say).
Image renderSquare(const Corner (&table)[4], int width, int height, const Viewport& viewport,
                   double angleDegrees, Split split);

struct Verdict
{
    bool matches = false;
    std::string report;        // what was expected and what was seen, with the first pixel off
    Image expected;            // the exact picture with the split that came closest
    Pixel firstOff = {-1, -1}; // that pixel, counted from the left and the bottom; -1 if none
};

// Judges the picture, read back from a framebuffer of these bits, against the square at this
// angle through this viewport: every pixel away from the outline must be within the tolerance at
// those bits, the whole picture shaded with one split.
Verdict compare(const Image& seen, const Viewport& viewport, double angleDegrees,
                const ChannelBits& bits = eightBits);

// The multiple of a quarter degree at which the picture shows the square, as compare() would
// accept it, if there is one.
std::optional<double> fitAngle(const Image& seen, const Viewport& viewport,
                               const ChannelBits& bits = eightBits);
// The multiple of a quarter degree whose square the picture is nearest to (fewest pixels off),
// for a report on a picture no angle fits.
double closestAngle(const Image& seen, const Viewport& viewport,
                    const ChannelBits& bits = eightBits);

// Which corner's tint (or black) a pixel shows, if it is plainly one of them.
enum class Tint
{
    red,
    blue,
    green,
    yellow,
    black,
    other
};
const char* nameOf(Tint tint);
// A pixel shows a tint when every channel is within this many steps of it. The corner colours
// are 230 steps apart on some channel, so no pixel is near two of them.
inline constexpr int tintReach = 40;
Tint tintAt(const Image& image, int x, int y);

} // namespace oracle
