/*
 * Works out what a colour-blended square turned by an angle should look like in a window and
 * judges captured frames against that. measure() does the core work: it projects the corners
 * through the viewport, walks the pixels and keeps one tally for the background and one for each
 * way of splitting the quad. compare() runs it once without a limit to write a full report, while
 * fitAngle() runs it with limit 0 over candidate angles, so wrong ones are dropped after a few
 * rows. look() repeats a screenshot until fitAngle() finds an angle. tintAt() stands apart and
 * judges a single pixel.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace picture
{

// Rows here, in cornerPosition and in the list inside tintAt() must keep the same order, since an
// index means the same corner in each.
const float cornerColour[4][3] = {
    {1.0f, 0.1f, 0.1f}, {0.1f, 0.1f, 1.0f}, {0.1f, 1.0f, 0.1f}, {1.0f, 1.0f, 0.1f}};
// The anticlockwise order matters: measure() takes a point as inside only when cross() is positive
// along each side.
const float cornerPosition[4][2] = {{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}};

namespace
{

struct Point
{
    double x, y;
};

// The two ways to split the quad into triangles for shading: along corners 1-3 or 2-4.
const int splits[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};

// Twice the signed area of triangle (o, a, b), positive when the turn from a to b about o is
// anticlockwise: (0,0), (1,0), (0,1) gives 1.
double cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is how far along the segment the nearest point lies. A segment of no length would divide
    // by zero, so it takes t = 0 and the result is the distance to a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    // Past either end the nearest point is the end itself; without the clamp the distance would be
    // to the endless line.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The square's corners in window coordinates for this angle and viewport.
void cornersOnScreen(double angleDegrees, const int viewport[4], Point out[4])
{
    const double a = angleDegrees * M_PI / 180.0;
    for (int i = 0; i < 4; ++i)
    {
        const double x = static_cast<double>(cornerPosition[i][0]);
        const double y = static_cast<double>(cornerPosition[i][1]);
        // The turn happens before the viewport scaling, so a window that is not square shows a
        // parallelogram. At 90 degrees corner 0, (-0.6, -0.6), goes to (0.6, -0.6), where corner 1
        // stood.
        const double nx = x * std::cos(a) - y * std::sin(a);
        const double ny = x * std::sin(a) + y * std::cos(a);
        // Maps -1..1 onto the viewport: -0.6 in a viewport 352 wide starting at 0 gives 0.4 * 352
        // / 2 = 70.4.
        out[i] = {viewport[0] + (nx + 1) * viewport[2] / 2.0,
                  viewport[1] + (ny + 1) * viewport[3] / 2.0};
    }
}

// The colour GL interpolates at p inside triangle (a, b, c) of the corners, as 8-bit values.
bool shade(const Point v[4], const int triangle[3], Point p, int rgb[3])
{
    const Point a = v[triangle[0]], b = v[triangle[1]], c = v[triangle[2]];
    const double area = cross(a, b, c);
    // A triangle with no area has no weights to divide out. Each false return leaves rgb as the
    // caller set it, and callers rely on that by starting from black.
    if (area == 0)
        return false;
    // Each weight is the share of the area opposite its corner: they add up to 1, and p at a gives
    // wa = 1.
    const double wa = cross(b, c, p) / area, wb = cross(c, a, p) / area, wc = cross(a, b, p) / area;
    // Slightly negative, so that rounding cannot make both triangles reject a point on their
    // shared diagonal.
    const double eps = -1e-9;
    if (wa < eps || wb < eps || wc < eps)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        const double value = wa * static_cast<double>(cornerColour[triangle[0]][k]) +
                             wb * static_cast<double>(cornerColour[triangle[1]][k]) +
                             wc * static_cast<double>(cornerColour[triangle[2]][k]);
        // Halfway between the red and blue corners the red channel is (1.0 + 0.1) / 2 = 0.55,
        // which becomes 140.
        rgb[k] = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    }
    return true;
}

bool shadeSplit(const Point v[4], int split, Point p, int rgb[3])
{
    // On the shared diagonal both triangles give the same colour, so it does not matter that the
    // first one wins.
    return shade(v, splits[split][0], p, rgb) || shade(v, splits[split][1], p, rgb);
}

bool near(const unsigned char* seen, const int expected[3], int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(seen[k] - expected[k]) > tolerance)
            return false;
    return true;
}

std::string rgbText(const int c[3])
{
    std::ostringstream s;
    s << "(" << c[0] << "," << c[1] << "," << c[2] << ")";
    return s.str();
}

std::string rgbText(const unsigned char* c)
{
    const int v[3] = {c[0], c[1], c[2]};
    return rgbText(v);
}

struct Tally
{
    long mismatches = 0;
    std::string first;
    void note(int x, int y, const int expected[3], const unsigned char* seen)
    {
        // Text is built for the first mismatch only, as a wrong angle can bring one for very many
        // pixels.
        if (mismatches++ == 0)
        {
            std::ostringstream s;
            s << "at (" << x << "," << y << ") expected " << rgbText(expected) << ", saw "
              << rgbText(seen);
            first = s.str();
        }
    }
};

} // namespace

double angleOfFrame(std::uint64_t k)
{
    // The remainder is taken on the integer, so large frame numbers lose no precision: 1441 gives
    // 1, hence 0.25 degrees.
    return static_cast<double>(k % 1440) * 0.25;
}

namespace
{

// Keeps the projected corners with the counts, so compare() can draw the expected picture from the
// same geometry.
struct Tallies
{
    Point corners[4];
    Tally background, split[2];
    long squarePixels = 0;
};

// Goes over the frame from the middle row outwards, and stops early once both ways of shading
// have more than `limit` mismatches (or the background has).
Tallies measure(const harness::Frame& frame, double angleDegrees, long limit)
{
    Tallies t;
    Point* v = t.corners;
    cornersOnScreen(angleDegrees, frame.viewport, v);
    for (int step = 0; step < frame.height; ++step)
    {
        const int y = frame.height / 2 + ((step % 2) ? (step + 1) / 2 : -(step / 2));
        if (y < 0 || y >= frame.height)
            continue;
        for (int x = 0; x < frame.width; ++x)
        {
            // GL samples a pixel at its centre, hence the half.
            const Point p = {x + 0.5, y + 0.5};
            double edge = 1e9;
            bool inside = true;
            for (int i = 0; i < 4; ++i)
            {
                edge = std::min(edge, distanceToSegment(p, v[i], v[(i + 1) % 4]));
                inside = inside && cross(v[i], v[(i + 1) % 4], p) > 0;
            }
            // Pixels this close to an edge enter no tally and do not count as square pixels
            // either.
            if (edge < edgeMargin)
                continue;
            const unsigned char* seen = frame.at(x, y);
            if (!inside)
            {
                const int black[3] = {0, 0, 0};
                // Tolerance 0: the background is cleared, not interpolated, so it has no rounding
                // to allow for.
                if (!near(seen, black, 0))
                    t.background.note(x, y, black, seen);
            }
            else
            {
                ++t.squarePixels;
                // Both splits are scored at each inside pixel, because which one the driver used
                // is known only from the totals.
                for (int s = 0; s < 2; ++s)
                {
                    int expected[3] = {0, 0, 0};
                    if (!shadeSplit(v, s, p, expected) || !near(seen, expected, colourTolerance))
                        t.split[s].note(x, y, expected, seen);
                }
            }
        }
        // Checked once per row, so counts can pass the limit before the loop stops. One split over
        // the limit is not enough, since the other may still match.
        if (t.background.mismatches > limit ||
            std::min(t.split[0].mismatches, t.split[1].mismatches) > limit)
            break;
    }
    return t;
}

} // namespace

std::optional<double> fitAngle(const harness::Frame& frame)
{
    for (int k = 0; k < 1440; ++k)
    {
        const Tallies t = measure(frame, k * 0.25, 0);
        // A frame with no pixel inside the square could have no mismatches at all, so at least one
        // is required. A scan stopped early has a count above 0 and fails here too.
        if (t.background.mismatches == 0 && t.squarePixels > 0 &&
            std::min(t.split[0].mismatches, t.split[1].mismatches) == 0)
            return k * 0.25;
    }
    return std::nullopt;
}

Verdict compare(const harness::Frame& frame, double angleDegrees, const std::string& saveAs)
{
    // With the largest limit the scan never stops early, so the reported counts are not cut short.
    const Tallies t = measure(frame, angleDegrees, std::numeric_limits<long>::max());
    const Point* v = t.corners;
    const Tally& background = t.background;
    const Tally* split = t.split;
    const long squarePixels = t.squarePixels;

    // One split is chosen for the whole frame, never per pixel; a tie goes to the first.
    const int best = split[0].mismatches <= split[1].mismatches ? 0 : 1;
    Verdict verdict;
    verdict.matches = background.mismatches == 0 && split[best].mismatches == 0 && squarePixels > 0;

    std::ostringstream report;
    report << "frame " << frame.index << " (" << frame.width << "x" << frame.height << ", viewport "
           << frame.viewport[0] << "," << frame.viewport[1] << " " << frame.viewport[2] << "x"
           << frame.viewport[3] << ") against the square at " << angleDegrees
           << " degrees: " << squarePixels << " pixels inside the square, " << background.mismatches
           << " background pixels not black"
           << (background.mismatches ? " (first " + background.first + ")" : "") << ", "
           << split[best].mismatches << " square pixels off by more than " << colourTolerance
           << "/255" << (split[best].mismatches ? " (first " + split[best].first + ")" : "");

    if (!verdict.matches && !saveAs.empty())
    {
        // Starting from a copy keeps the size and the alpha bytes; only the three colour channels
        // are overwritten below.
        harness::Frame expected = frame;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
            {
                // Stays black where neither triangle covers the pixel. No edge margin applies
                // here, so the saved outline is sharp even where measure() skipped pixels.
                int rgb[3] = {0, 0, 0};
                shadeSplit(v, best, {x + 0.5, y + 0.5}, rgb);
                unsigned char* out = &expected.rgba[(static_cast<std::size_t>(y) *
                                                         static_cast<std::size_t>(frame.width) +
                                                     static_cast<std::size_t>(x)) *
                                                    4];
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<unsigned char>(rgb[k]);
            }
        harness::writePng(saveAs + "-seen.png", frame);
        harness::writePng(saveAs + "-expected.png", expected);
        report << "; saved " << saveAs << "-seen.png and -expected.png";
    }
    verdict.report = report.str();
    return verdict;
}

Seen look(Display* display, Window window)
{
    Seen seen;
    // A failed screenshot uses up an attempt too. After five without a fit, the angle is empty and
    // the picture is whatever the last attempt gave.
    for (int attempt = 0; attempt < 5 && !seen.angle; ++attempt)
    {
        seen.picture = harness::screenshot(display, window);
        if (seen.picture)
            seen.angle = fitAngle(*seen.picture);
    }
    return seen;
}

const char* nameOf(Tint tint)
{
    switch (tint)
    {
    case Tint::red:
        return "red";
    case Tint::blue:
        return "blue";
    case Tint::green:
        return "green";
    case Tint::yellow:
        return "yellow";
    case Tint::black:
        return "black";
    case Tint::other:
        break;
    }
    return "no corner colour";
}

Tint tintAt(const harness::Frame& frame, int x, int y)
{
    // Near enough to one corner's colour, or to black, that no other could be meant.
    auto closeTo = [&](const float colour[3])
    {
        const unsigned char* seen = frame.at(x, y);
        // Corner channels are 255 or 25.5, so with a reach of 40 no pixel fits two corners: (230,
        // 50, 30) is red. Black cannot be mistaken either, as each corner has a channel at 255.
        for (int k = 0; k < 3; ++k)
            if (std::abs(seen[k] - colour[k] * 255.0f) >= 40.0f)
                return false;
        return true;
    };
    const Tint corners[4] = {Tint::red, Tint::blue, Tint::green, Tint::yellow};
    for (int i = 0; i < 4; ++i)
        if (closeTo(cornerColour[i]))
            return corners[i];
    const float black[3] = {0.0f, 0.0f, 0.0f};
    return closeTo(black) ? Tint::black : Tint::other;
}

} // namespace picture
