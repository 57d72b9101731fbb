// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace oracle
{

namespace
{

// M_PI's value; M_PI itself is not standard C++, and some C libraries leave it out.
constexpr double pi = 3.14159265358979323846;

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
        const double a = angleDegrees * pi / 180.0;
        for (int i = 0; i < 4; ++i)
        {
            const double x = static_cast<double>(table[i].x);
            const double y = static_cast<double>(table[i].y);
            const double nx = x * std::cos(a) - y * std::sin(a);
            const double ny = x * std::sin(a) + y * std::cos(a);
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

std::string rgbText(const int c[3])
{
    std::ostringstream s;
    s << "(" << c[0] << "," << c[1] << "," << c[2] << ")";
    return s.str();
}

// Pixels that are off, and the first of them (its colours as GL reads them back).
struct Tally
{
    long mismatches = 0;
    std::string first;
    Pixel firstAt = {-1, -1};

    void note(const Levels& levels, int x, int y, const int expected[3], const unsigned char* seen)
    {
        if (mismatches++ > 0)
            return;
        firstAt = {x, y};
        const int saw[3] = {seen[0], seen[1], seen[2]};
        int wanted[3];
        for (int k = 0; k < 3; ++k)
            wanted[k] = levels.readBack(k, expected[k]);
        std::ostringstream s;
        s << "at (" << x << "," << y << ") expected " << rgbText(wanted) << ", saw "
          << rgbText(saw);
        first = s.str();
    }
};

struct Tallies
{
    Tally background, split[2];
    long squarePixels = 0;
};

// Goes over the picture from the middle row outwards, and stops early once both splits have
// more than `limit` pixels off (or the background has).
Tallies measure(const Image& seen, const Outline& outline, const Levels& levels, double edgePixels,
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
            const unsigned char* pixel = seen.at(x, y);
            if (!outline.inside(p))
            {
                const int black[3] = {0, 0, 0};
                if (!near(levels, pixel, black, levels.backgroundSteps))
                    t.background.note(levels, x, y, black, pixel);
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
                    t.split[s].note(levels, x, y, expected, pixel);
            }
        }
        if (t.background.mismatches > limit ||
            std::min(t.split[0].mismatches, t.split[1].mismatches) > limit)
            break;
    }
    return t;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const Viewport& viewport)
{
    return os << viewport.x << "," << viewport.y << " " << viewport.width << "x" << viewport.height;
}

Image Image::filled(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = 255;
    }
    return image;
}

std::string describe(const ChannelBits& bits)
{
    return std::to_string(bits.red) + "-" + std::to_string(bits.green) + "-" +
           std::to_string(bits.blue);
}

namespace
{

Image render(const Corner (&table)[4], int width, int height, const Viewport& viewport,
             double angleDegrees, Split split, const Levels& levels)
{
    const Outline outline(table, angleDegrees, viewport);
    Image image = Image::filled(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double rgb[3] = {0, 0, 0};
            if (outline.inside({x + 0.5, y + 0.5}) && outline.shade(split, {x + 0.5, y + 0.5}, rgb))
                for (int k = 0; k < 3; ++k)
                    image.at(x, y)[k] = levels.readBack(k, levels.stored(k, rgb[k]));
        }
    return image;
}

} // namespace

Image expectedImage(int width, int height, const Viewport& viewport, double angleDegrees,
                    Split split, const ChannelBits& bits)
{
    return render(corners, width, height, viewport, angleDegrees, split,
                  Levels(bits, eightBitTolerance));
}

Image renderSquare(const Corner (&table)[4], int width, int height, const Viewport& viewport,
                   double angleDegrees, Split split)
{
    return render(table, width, height, viewport, angleDegrees, split,
                  Levels(eightBits, eightBitTolerance));
}

std::size_t differingBytes(const Image& a, const Image& b)
{
    const std::size_t common = std::min(a.rgba.size(), b.rgba.size());
    std::size_t differing = std::max(a.rgba.size(), b.rgba.size()) - common;
    for (std::size_t i = 0; i < common; ++i)
        differing += a.rgba[i] != b.rgba[i];
    return differing;
}

Verdict compare(const Image& seen, const Viewport& viewport, double angleDegrees,
                const ChannelBits& bits)
{
    const Tolerance& tolerance = eightBitTolerance;
    const Levels levels(bits, tolerance);
    const Outline outline(corners, angleDegrees, viewport);
    const Tallies t =
        measure(seen, outline, levels, tolerance.edgePixels, std::numeric_limits<long>::max());
    const int best = t.split[0].mismatches <= t.split[1].mismatches ? 0 : 1;
    Verdict verdict;
    verdict.matches =
        t.background.mismatches == 0 && t.split[best].mismatches == 0 && t.squarePixels > 0;

    std::ostringstream report;
    report << seen.width << "x" << seen.height << " picture at " << describe(bits)
           << " bits, viewport " << viewport << ", against the square at " << angleDegrees
           << " degrees: " << t.squarePixels << " pixels inside the square, "
           << t.background.mismatches << " background pixels off black by more than "
           << levels.backgroundSteps << " steps"
           << (t.background.mismatches ? " (first " + t.background.first + ")" : "") << ", "
           << t.split[best].mismatches << " square pixels off by more than " << levels.colourSteps
           << (levels.colourSteps == 1 ? " step" : " steps")
           << (t.split[best].mismatches ? " (first " + t.split[best].first + ")" : "");
    verdict.report = report.str();
    verdict.firstOff = t.background.mismatches ? t.background.firstAt : t.split[best].firstAt;
    verdict.expected = expectedImage(seen.width, seen.height, viewport, angleDegrees,
                                     static_cast<Split>(best), bits);
    return verdict;
}

std::optional<double> fitAngle(const Image& seen, const Viewport& viewport, const ChannelBits& bits)
{
    const Tolerance& tolerance = eightBitTolerance;
    const Levels levels(bits, tolerance);
    for (std::uint64_t k = 0; k < framesPerTurn; ++k)
    {
        const double angle = static_cast<double>(angleOfFrame(k));
        const Tallies t =
            measure(seen, Outline(corners, angle, viewport), levels, tolerance.edgePixels, 0);
        if (t.background.mismatches == 0 && t.squarePixels > 0 &&
            std::min(t.split[0].mismatches, t.split[1].mismatches) == 0)
            return angle;
    }
    return std::nullopt;
}

namespace
{

// How far the picture is from the square at this outline, with the closer split: the sum over
// its pixels (those whose coordinates are multiples of the stride) of every channel's distance
// from the exact picture's, as GL reads it back.
long distance(const Image& seen, const Outline& outline, const Levels& levels, int stride)
{
    long sum[2] = {0, 0};
    for (int y = 0; y < seen.height; y += stride)
        for (int x = 0; x < seen.width; x += stride)
        {
            const Point p = {x + 0.5, y + 0.5};
            const unsigned char* pixel = seen.at(x, y);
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

double closestAngle(const Image& seen, const Viewport& viewport, const ChannelBits& bits)
{
    const Levels levels(bits, eightBitTolerance);
    auto from = [&](double angle, int stride)
    { return distance(seen, Outline(corners, angle, viewport), levels, stride); };
    // Every angle on one pixel in 64 first, then the few nearest on every pixel: the whole
    // picture at each of 1440 angles would take seconds.
    std::vector<std::pair<long, double>> sampled;
    for (std::uint64_t k = 0; k < framesPerTurn; ++k)
    {
        const double angle = static_cast<double>(angleOfFrame(k));
        sampled.emplace_back(from(angle, 8), angle);
    }
    const std::size_t nearest = std::min<std::size_t>(16, sampled.size());
    std::partial_sort(sampled.begin(), sampled.begin() + static_cast<std::ptrdiff_t>(nearest),
                      sampled.end());
    std::pair<long, double> closest = {std::numeric_limits<long>::max(), 0.0};
    for (std::size_t i = 0; i < nearest; ++i)
        closest = std::min(closest, std::pair{from(sampled[i].second, 1), sampled[i].second});
    return closest.second;
}

const char* nameOf(Tint tint)
{
    switch (tint)
    {
    case Tint::red:
    case Tint::blue:
    case Tint::green:
    case Tint::yellow:
        return corners[static_cast<int>(tint)].tint;
    case Tint::black:
        return "black";
    case Tint::other:
        break;
    }
    return "no corner's tint";
}

Tint tintAt(const Image& image, int x, int y)
{
    const unsigned char* seen = image.at(x, y);
    auto within = [&](float r, float g, float b)
    {
        const float colour[3] = {r, g, b};
        for (int k = 0; k < 3; ++k)
            if (std::abs(seen[k] - colour[k] * 255.0f) >= static_cast<float>(tintReach))
                return false;
        return true;
    };
    for (int i = 0; i < 4; ++i)
        if (within(corners[i].red, corners[i].green, corners[i].blue))
            return static_cast<Tint>(i);
    return within(0, 0, 0) ? Tint::black : Tint::other;
}

} // namespace oracle
