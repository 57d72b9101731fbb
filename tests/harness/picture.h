// The picture the program should show, computed from what it draws (four coloured corners at
// +-0.6, turned by the frame's angle, mapped through the viewport) and compared pixel by pixel
// with a captured frame.
#pragma once

#include "harness.h"

#include <optional>
#include <string>

namespace picture
{

// The corners in drawing order, as the single-precision values drawn: red, blue, green, yellow
// from the lower left, anticlockwise.
extern const float cornerColour[4][3];
extern const float cornerPosition[4][2];

// Per channel, out of 255: interpolated colours may round either way.
constexpr int colourTolerance = 2;
// Pixels whose centre lies this close (in pixels) to an edge of the square may go either way.
constexpr double edgeMargin = 0.25;

// The angle of frame k: it turns a quarter degree per frame.
double angleOfFrame(std::uint64_t k);

struct Verdict
{
    bool matches = false;
    std::string report; // what was expected and what was seen
};

// Compares the frame with the square at this angle over the frame's viewport. GL may split the
// quad along either diagonal for shading; the whole frame must match one of the two splits.
// On a mismatch, the frame and the expected picture are saved as PNG files next to `saveAs`.
Verdict compare(const harness::Frame& frame, double angleDegrees, const std::string& saveAs);

// The multiple of a quarter degree at which the frame shows the square exactly (as compare()
// would accept it), if there is one.
std::optional<double> fitAngle(const harness::Frame& frame);

// What a window shows on the screen now, and the angle of the square it shows exactly, if any.
// A read that catches the server between two frames' updates is read again.
struct Seen
{
    std::optional<harness::Frame> picture;
    std::optional<double> angle;
};
Seen look(Display* display, Window window);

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
// Which corner colour (or black) a pixel is closest to, if it is clearly one of them.
Tint tintAt(const harness::Frame& frame, int x, int y);

} // namespace picture
