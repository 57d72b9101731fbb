// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace oracle
{

namespace
{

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
        const double a = angleDegrees * M_PI / 180.0;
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

    // The colour GL interpolates at p with this split, as 8-bit values; false if p is outside.
    bool shade(Split split, Point p, int rgb[3]) const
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
                rgb[k] = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
            }
            return true;
        }
        return false;
    }
};

bool near(const unsigned char* seen, const int expected[3], int steps)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(seen[k] - expected[k]) > steps)
            return false;
    return true;
}

std::string rgbText(const int c[3])
{
    std::ostringstream s;
    s << "(" << c[0] << "," << c[1] << "," << c[2] << ")";
    return s.str();
}

// Pixels that are off, and the first of them.
struct Tally
{
    long mismatches = 0;
    std::string first;

    void note(int x, int y, const int expected[3], const unsigned char* seen)
    {
        if (mismatches++ > 0)
            return;
        const int saw[3] = {seen[0], seen[1], seen[2]};
        std::ostringstream s;
        s << "at (" << x << "," << y << ") expected " << rgbText(expected) << ", saw "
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
Tallies measure(const Image& seen, const Outline& outline, const Tolerance& tolerance, long limit)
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
            if (outline.distanceToEdge(p) < tolerance.edgePixels)
                continue;
            const unsigned char* pixel = seen.at(x, y);
            if (!outline.inside(p))
            {
                const int black[3] = {0, 0, 0};
                if (!near(pixel, black, tolerance.backgroundSteps))
                    t.background.note(x, y, black, pixel);
                continue;
            }
            ++t.squarePixels;
            for (int s = 0; s < 2; ++s)
            {
                int expected[3] = {0, 0, 0};
                if (!outline.shade(static_cast<Split>(s), p, expected) ||
                    !near(pixel, expected, tolerance.colourSteps))
                    t.split[s].note(x, y, expected, pixel);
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

Image expectedImage(int width, int height, const Viewport& viewport, double angleDegrees,
                    Split split)
{
    return renderSquare(corners, width, height, viewport, angleDegrees, split);
}

Image renderSquare(const Corner (&table)[4], int width, int height, const Viewport& viewport,
                   double angleDegrees, Split split)
{
    const Outline outline(table, angleDegrees, viewport);
    Image image = Image::filled(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int rgb[3] = {0, 0, 0};
            if (outline.inside({x + 0.5, y + 0.5}) && outline.shade(split, {x + 0.5, y + 0.5}, rgb))
                for (int k = 0; k < 3; ++k)
                    image.at(x, y)[k] = static_cast<unsigned char>(rgb[k]);
        }
    return image;
}

std::size_t differingBytes(const Image& a, const Image& b)
{
    const std::size_t common = std::min(a.rgba.size(), b.rgba.size());
    std::size_t differing = std::max(a.rgba.size(), b.rgba.size()) - common;
    for (std::size_t i = 0; i < common; ++i)
        differing += a.rgba[i] != b.rgba[i];
    return differing;
}

Verdict compare(const Image& seen, const Viewport& viewport, double angleDegrees)
{
    const Tolerance& tolerance = eightBitTolerance;
    const Outline outline(corners, angleDegrees, viewport);
    const Tallies t = measure(seen, outline, tolerance, std::numeric_limits<long>::max());
    const int best = t.split[0].mismatches <= t.split[1].mismatches ? 0 : 1;
    Verdict verdict;
    verdict.matches =
        t.background.mismatches == 0 && t.split[best].mismatches == 0 && t.squarePixels > 0;

    std::ostringstream report;
    report << seen.width << "x" << seen.height << " picture, viewport " << viewport
           << ", against the square at " << angleDegrees << " degrees: " << t.squarePixels
           << " pixels inside the square, " << t.background.mismatches
           << " background pixels off black by more than " << tolerance.backgroundSteps << "/255"
           << (t.background.mismatches ? " (first " + t.background.first + ")" : "") << ", "
           << t.split[best].mismatches << " square pixels off by more than "
           << tolerance.colourSteps << "/255"
           << (t.split[best].mismatches ? " (first " + t.split[best].first + ")" : "");
    verdict.report = report.str();
    verdict.expected =
        expectedImage(seen.width, seen.height, viewport, angleDegrees, static_cast<Split>(best));
    return verdict;
}

std::optional<double> fitAngle(const Image& seen, const Viewport& viewport)
{
    const Tolerance& tolerance = eightBitTolerance;
    for (std::uint64_t k = 0; k < framesPerTurn; ++k)
    {
        const double angle = static_cast<double>(angleOfFrame(k));
        const Tallies t = measure(seen, Outline(corners, angle, viewport), tolerance, 0);
        if (t.background.mismatches == 0 && t.squarePixels > 0 &&
            std::min(t.split[0].mismatches, t.split[1].mismatches) == 0)
            return angle;
    }
    return std::nullopt;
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
