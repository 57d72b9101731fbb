// SPDX-License-Identifier: MIT
#include "judge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace oracle
{

namespace
{

const unsigned char* at(const Pixels& pixels, int x, int y)
{
    return pixels.rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width) +
                          static_cast<std::size_t>(x)) *
                             4;
}

// M_PI's value; M_PI itself is not standard C++, and some C libraries leave it out.
constexpr double pi = 3.14159265358979323846;

// The sine and cosine of an angle in degrees, the same on every platform: the angle brought into
// the first eighth of a turn, where their series need few terms for a double's precision (the
// first term left out is below 1e-19 there), rather than the C library's own, whose reduction of
// any argument outweighs the judge in a page. The square turns by multiples of a quarter degree,
// which this brings down exactly.
void turn(double degrees, double& cosine, double& sine)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360.0;
    const int octant = static_cast<int>(d / 45.0) % 8;
    const double r = (d - 45.0 * octant) * pi / 180.0;
    const double r2 = r * r;
    // Horner's form of the series to r^17 and r^18.
    double s = 1.0, c = 1.0;
    for (int n = 17; n >= 3; n -= 2)
        s = 1.0 - s * r2 / (n * (n - 1));
    for (int n = 18; n >= 2; n -= 2)
        c = 1.0 - c * r2 / (n * (n - 1));
    s *= r;
    // The angle of each eighth from its start: that start's sine and cosine, by symmetry.
    const double h = 0.70710678118654752440; // the sine and cosine of 45 degrees
    switch (octant)
    {
    case 0: cosine = c; sine = s; break;
    case 1: cosine = h * (c - s); sine = h * (c + s); break;
    case 2: cosine = -s; sine = c; break;
    case 3: cosine = -h * (c + s); sine = h * (c - s); break;
    case 4: cosine = -c; sine = -s; break;
    case 5: cosine = -h * (c - s); sine = -h * (c + s); break;
    case 6: cosine = s; sine = -c; break;
    default: cosine = h * (c + s); sine = -h * (c - s); break;
    }
}

struct Point
{
    double x, y;
};

// The two triangles of each split, by corner.
const int triangles[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};

double cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The square's corners in window coordinates for this angle and viewport.
struct Outline
{
    const Corner (&table)[4];
    Point corner[4];

    Outline(const Corner (&cornerTable)[4], double angleDegrees, const Viewport& viewport)
        : table(cornerTable)
    {
        double cosine = 1, sine = 0;
        turn(angleDegrees, cosine, sine);
        for (int i = 0; i < 4; ++i)
        {
            const double x = static_cast<double>(table[i].x);
            const double y = static_cast<double>(table[i].y);
            const double nx = x * cosine - y * sine;
            const double ny = x * sine + y * cosine;
            corner[i] = {viewport.x + (nx + 1) * viewport.width / 2.0,
                         viewport.y + (ny + 1) * viewport.height / 2.0};
        }
    }

    bool inside(Point p) const
    {
        for (int i = 0; i < 4; ++i)
            if (cross(corner[i], corner[(i + 1) % 4], p) <= 0)
                return false;
        return true;
    }

    double distanceToEdge(Point p) const
    {
        double edge = std::numeric_limits<double>::max();
        for (int i = 0; i < 4; ++i)
            edge = std::min(edge, distanceToSegment(p, corner[i], corner[(i + 1) % 4]));
        return edge;
    }

    // The colour GL interpolates at p with this split, each channel from 0 to 1; false if p is
    // outside.
    bool shade(Split split, Point p, double rgb[3]) const
    {
        for (const auto& triangle : triangles[static_cast<int>(split)])
        {
            const Point a = corner[triangle[0]], b = corner[triangle[1]], c = corner[triangle[2]];
            const double area = cross(a, b, c);
            if (area == 0)
                continue;
            const double w[3] = {cross(b, c, p) / area, cross(c, a, p) / area,
                                 cross(a, b, p) / area};
            const double eps = -1e-9;
            if (w[0] < eps || w[1] < eps || w[2] < eps)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                double value = 0;
                for (int v = 0; v < 3; ++v)
                {
                    const Corner& vertex = table[triangle[v]];
                    const float channel[3] = {vertex.red, vertex.green, vertex.blue};
                    value += w[v] * static_cast<double>(channel[k]);
                }
                rgb[k] = std::clamp(value, 0.0, 1.0);
            }
            return true;
        }
        return false;
    }
};

// The steps a framebuffer of these bits keeps of each channel, as far as GL's 8-bit read-back
// shows them: the channel's largest value, and how many steps a pixel may be off.
struct Levels
{
    int top[3];
    int colourSteps, backgroundSteps;

    Levels(const ChannelBits& bits, const Tolerance& tolerance)
    {
        const int each[3] = {bits.red, bits.green, bits.blue};
        bool fewer = false;
        for (int k = 0; k < 3; ++k)
        {
            const int kept = std::clamp(each[k], 1, 8);
            top[k] = (1 << kept) - 1;
            fewer = fewer || kept < 8;
        }
        colourSteps = fewer ? 1 : tolerance.colourSteps;
        backgroundSteps = tolerance.backgroundSteps;
    }

    // A channel from 0 to 1 in these steps, as GL stores it.
    int stored(int k, double value) const
    {
        return static_cast<int>(std::lround(value * top[k]));
    }
    // An 8-bit read-back in these steps.
    int stepOf(int k, unsigned char readBack) const
    {
        return static_cast<int>(std::lround(readBack * top[k] / 255.0));
    }
    // A value in these steps as GL reads it back with 8 bits.
    unsigned char readBack(int k, int step) const
    {
        return static_cast<unsigned char>(std::lround(step * 255.0 / top[k]));
    }
};

// Whether a read-back pixel is within `steps` of these stored values on every channel.
bool near(const Levels& levels, const unsigned char* seen, const int expected[3], int steps)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(levels.stepOf(k, seen[k]) - expected[k]) > steps)
            return false;
    return true;
}

// Pixels that are off, and the first of them (its colours as GL reads them back).
void note(Offness& off, const Levels& levels, int x, int y, const int expected[3],
          const unsigned char* seen)
{
    if (off.count++ > 0)
        return;
    off.first = {x, y};
    for (int k = 0; k < 3; ++k)
    {
        off.seen[k] = seen[k];
        off.expected[k] = levels.readBack(k, expected[k]);
    }
}

struct Tallies
{
    Offness background, split[2];
    long squarePixels = 0;
};

// Goes over the picture from the middle row outwards, and stops early once both splits have
// more than `limit` pixels off (or the background has).
Tallies measure(const Pixels& seen, const Outline& outline, const Levels& levels, double edgePixels,
                long limit)
{
    Tallies t;
    for (int step = 0; step < seen.height; ++step)
    {
        const int y = seen.height / 2 + ((step % 2) ? (step + 1) / 2 : -(step / 2));
        if (y < 0 || y >= seen.height)
            continue;
        for (int x = 0; x < seen.width; ++x)
        {
            const Point p = {x + 0.5, y + 0.5};
            if (outline.distanceToEdge(p) < edgePixels)
                continue;
            const unsigned char* pixel = at(seen, x, y);
            if (!outline.inside(p))
            {
                const int black[3] = {0, 0, 0};
                if (!near(levels, pixel, black, levels.backgroundSteps))
                    note(t.background, levels, x, y, black, pixel);
                continue;
            }
            ++t.squarePixels;
            for (int s = 0; s < 2; ++s)
            {
                double shade[3] = {0, 0, 0};
                const bool covered = outline.shade(static_cast<Split>(s), p, shade);
                int expected[3];
                for (int k = 0; k < 3; ++k)
                    expected[k] = levels.stored(k, shade[k]);
                if (!covered || !near(levels, pixel, expected, levels.colourSteps))
                    note(t.split[s], levels, x, y, expected, pixel);
            }
        }
        if (t.background.count > limit || std::min(t.split[0].count, t.split[1].count) > limit)
            break;
    }
    return t;
}

// How far the picture is from the square at this outline, with the closer split: the sum over
// its pixels (those whose coordinates are multiples of the stride) of every channel's distance
// from the exact picture's, as GL reads it back.
long distance(const Pixels& seen, const Outline& outline, const Levels& levels, int stride)
{
    long sum[2] = {0, 0};
    for (int y = 0; y < seen.height; y += stride)
        for (int x = 0; x < seen.width; x += stride)
        {
            const Point p = {x + 0.5, y + 0.5};
            const unsigned char* pixel = at(seen, x, y);
            for (int split = 0; split < 2; ++split)
            {
                double shade[3] = {0, 0, 0};
                if (outline.inside(p))
                    outline.shade(static_cast<Split>(split), p, shade);
                for (int k = 0; k < 3; ++k)
                    sum[split] +=
                        std::abs(pixel[k] - levels.readBack(k, levels.stored(k, shade[k])));
            }
        }
    return std::min(sum[0], sum[1]);
}

} // namespace

Text describe(const Viewport& viewport)
{
    return Text()
        .add(viewport.x)
        .add(',')
        .add(viewport.y)
        .add(' ')
        .add(viewport.width)
        .add('x')
        .add(viewport.height);
}

Text describe(const ChannelBits& bits)
{
    return Text().add(bits.red).add('-').add(bits.green).add('-').add(bits.blue);
}

Judgement judge(const Pixels& seen, const Viewport& viewport, double angleDegrees,
                const ChannelBits& bits)
{
    const Tolerance& tolerance = eightBitTolerance;
    const Levels levels(bits, tolerance);
    const Tallies t = measure(seen, Outline(corners, angleDegrees, viewport), levels,
                              tolerance.edgePixels, std::numeric_limits<long>::max());
    const int best = t.split[0].count <= t.split[1].count ? 0 : 1;
    Judgement judgement;
    judgement.matches = t.background.count == 0 && t.split[best].count == 0 && t.squarePixels > 0;
    judgement.squarePixels = t.squarePixels;
    judgement.background = t.background;
    judgement.square = t.split[best];
    judgement.split = static_cast<Split>(best);
    judgement.backgroundSteps = levels.backgroundSteps;
    judgement.colourSteps = levels.colourSteps;
    return judgement;
}

bool fits(const Pixels& seen, const Viewport& viewport, double angleDegrees,
          const ChannelBits& bits)
{
    const Tolerance& tolerance = eightBitTolerance;
    const Tallies t = measure(seen, Outline(corners, angleDegrees, viewport),
                              Levels(bits, tolerance), tolerance.edgePixels, 0);
    return t.background.count == 0 && t.squarePixels > 0 &&
           std::min(t.split[0].count, t.split[1].count) == 0;
}

namespace
{

Text& addColour(Text& text, const int c[3])
{
    return text.add('(').add(c[0]).add(',').add(c[1]).add(',').add(c[2]).add(')');
}

Text& addFirst(Text& text, const Offness& off)
{
    if (off.count == 0)
        return text;
    text.add(" (first at (").add(off.first.x).add(',').add(off.first.y).add(") expected ");
    addColour(text, off.expected).add(", saw ");
    return addColour(text, off.seen).add(')');
}

} // namespace

Text report(const Judgement& judgement, int width, int height, const Viewport& viewport,
            double angleDegrees, const ChannelBits& bits)
{
    Text text;
    text.add(width).add('x').add(height).add(" picture at ").add(describe(bits));
    text.add(" bits, viewport ").add(describe(viewport)).add(", against the square at ");
    text.addDecimal(angleDegrees).add(" degrees: ").add(judgement.squarePixels);
    text.add(" pixels inside the square, ").add(judgement.background.count);
    text.add(" background pixels off black by more than ").add(judgement.backgroundSteps);
    addFirst(text.add(" steps"), judgement.background).add(", ");
    text.add(judgement.square.count).add(" square pixels off by more than ");
    text.add(judgement.colourSteps).add(judgement.colourSteps == 1 ? " step" : " steps");
    return addFirst(text, judgement.square);
}

void drawSquare(unsigned char* rgba, const Corner (&table)[4], int width, int height,
                const Viewport& viewport, double angleDegrees, Split split, const ChannelBits& bits)
{
    const Levels levels(bits, eightBitTolerance);
    const Outline outline(table, angleDegrees, viewport);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            unsigned char* pixel =
                rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) *
                           4;
            double rgb[3] = {0, 0, 0};
            const bool covered =
                outline.inside({x + 0.5, y + 0.5}) && outline.shade(split, {x + 0.5, y + 0.5}, rgb);
            for (int k = 0; k < 3; ++k)
                pixel[k] = covered ? levels.readBack(k, levels.stored(k, rgb[k])) : 0;
            pixel[3] = 255;
        }
}

long distanceFrom(const Pixels& seen, const Viewport& viewport, double angleDegrees,
                  const ChannelBits& bits, int stride)
{
    return distance(seen, Outline(corners, angleDegrees, viewport), Levels(bits, eightBitTolerance),
                    stride);
}

} // namespace oracle
