// SPDX-License-Identifier: MIT
// The judgement of a picture against the exact square, done on its pixels where they are, with
// no allocation and nothing of the C++ library: every check judges with this, the Windows one and
// the page's included, which carry no C++ library. picture.h gives it in the tests' terms
// (pictures as values, verdicts with the expected picture in them).
#pragma once

#include "oracle.h"
#include "text.h"

namespace oracle
{

// The GL viewport: lower-left corner and size, in pixels.
struct Viewport
{
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const Viewport& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
Text describe(const Viewport& viewport); // "0,0 352x288"

// The bits a framebuffer keeps of each channel: 8-8-8 on a 24-bit X visual (and in the
// browsers), 5-6-5 on a 16-bit one, 10-10-10 on a 30-bit one. GL reads every depth back as 8 bits
// a channel.
struct ChannelBits
{
    int red = 8, green = 8, blue = 8;

    bool operator==(const ChannelBits& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};
inline constexpr ChannelBits eightBits = {8, 8, 8};
Text describe(const ChannelBits& bits); // "5-6-5"

// How far a frame may stray from the exact picture and still be the right one. After piglit's
// tolerance for the framebuffer's bits: a colour interpolated across the face may round either
// way, and a pixel whose centre lies on the outline may be covered or not. A channel is judged in
// the steps of its own bits, or of the 8 GL reads it back with if it keeps more: within two steps
// of 8 bits, within one of fewer (a step of 5 bits is already eight of 8).
struct Tolerance
{
    int colourSteps;     // per channel, in the channel's steps, inside the square (8 bits)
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

// Pixels as GL reads them back: RGBA, width x height, bottom row first.
struct Pixels
{
    const unsigned char* rgba;
    int width, height;
};

// Pixels judged off, of one kind: how many, and the first of them, its place and colours (what
// it should be and what it is, as GL reads them back).
struct Offness
{
    long count = 0;
    Pixel first = {-1, -1};
    int expected[3] = {0, 0, 0};
    int seen[3] = {0, 0, 0};
};

struct Judgement
{
    bool matches = false;
    long squarePixels = 0; // pixels judged inside the square
    Offness background;    // pixels outside it, off black
    Offness square;        // pixels inside, off the square's colour, with the closer split
    Split split = Split::firstToThird;
    int backgroundSteps = 0, colourSteps = 0; // the tolerance, in the channels' steps
};

// Judges the picture, read back from a framebuffer of these bits, against the square at this
// angle (degrees) through this viewport: every pixel away from the outline must be within the
// tolerance at those bits, the whole picture shaded with one split.
Judgement judge(const Pixels& seen, const Viewport& viewport, double angleDegrees,
                const ChannelBits& bits = eightBits);
// Whether it is the square at this angle, as judge() would say, stopping at the first pixel off.
bool fits(const Pixels& seen, const Viewport& viewport, double angleDegrees,
          const ChannelBits& bits = eightBits);
// What the judgement found, in words: "352x288 picture at 8-8-8 bits, viewport 0,0 352x288,
// against the square at 0.25 degrees: 36426 pixels inside the square, 4 background pixels off
// black by more than 0 steps (first at (69,228) expected (0,0,0), saw (255,253,26)), 0 square
// pixels off by more than 2 steps".
Text report(const Judgement& judgement, int width, int height, const Viewport& viewport,
            double angleDegrees, const ChannelBits& bits = eightBits);

// Draws the exact picture of the square of these corners at this angle, through this viewport,
// shaded with this split, as a framebuffer of these bits is read back, into rgba (width x height
// pixels): black around it, alpha 255.
void drawSquare(unsigned char* rgba, const Corner (&table)[4], int width, int height,
                const Viewport& viewport, double angleDegrees, Split split,
                const ChannelBits& bits = eightBits);

// How far the picture is from the square at this angle, with the closer split: the sum over its
// pixels whose coordinates are multiples of the stride of every channel's distance from the
// exact picture's.
long distanceFrom(const Pixels& seen, const Viewport& viewport, double angleDegrees,
                  const ChannelBits& bits, int stride);

} // namespace oracle
