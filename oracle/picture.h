// SPDX-License-Identifier: MIT
// The picture a frame must show, computed from what the program draws (the four coloured corners
// at +-0.6, turned by the frame's angle, mapped through the viewport), and the judgement of a
// captured picture against it, within one named tolerance.
#pragma once

#include "oracle.h"

#include <cstddef>
#include <optional>
#include <ostream>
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

// The GL viewport: lower-left corner and size, in pixels.
struct Viewport
{
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const Viewport& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
std::ostream& operator<<(std::ostream& os, const Viewport& viewport); // "0,0 352x288"

// How far a frame may stray from the exact picture and still be the right one, for a framebuffer
// of 8 bits per channel (the frame probe's, the browsers' and the X server's 24-bit visual).
// After piglit's tolerance for the framebuffer's bits: a colour interpolated across the face may
// round either way, and a pixel whose centre lies on the outline may be covered or not.
struct Tolerance
{
    int colourSteps;     // per channel, in steps of 1/255, inside the square
    int backgroundSteps; // per channel off black, outside it
    double edgePixels;   // pixels whose centre is nearer than this to the outline are not judged
};
inline constexpr Tolerance eightBitTolerance = {2, 0, 0.0625};

// GL may shade the quad as two triangles split along either diagonal.
enum class Split
{
    firstToThird,  // corners 1-3 (red to green)
    secondToFourth // corners 2-4 (blue to yellow)
};

// The exact picture of the square at this angle (degrees) drawn through this viewport into a
// framebuffer of this size, shaded with this split; black around it, alpha 255.
Image expectedImage(int width, int height, const Viewport& viewport, double angleDegrees,
                    Split split);
// The same for a square with other corners (a mutated copy of the program's, say).
Image renderSquare(const Corner (&table)[4], int width, int height, const Viewport& viewport,
                   double angleDegrees, Split split);

struct Verdict
{
    bool matches = false;
    std::string report; // what was expected and what was seen, with the first pixel off
    Image expected;     // the exact picture with the split that came closest
};

// Judges the picture against the square at this angle through this viewport: every pixel away
// from the outline must be within eightBitTolerance, the whole picture shaded with one split.
Verdict compare(const Image& seen, const Viewport& viewport, double angleDegrees);

// The multiple of a quarter degree at which the picture shows the square, as compare() would
// accept it, if there is one.
std::optional<double> fitAngle(const Image& seen, const Viewport& viewport);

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
