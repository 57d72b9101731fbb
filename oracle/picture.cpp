// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace oracle
{

namespace
{

// The height and width go along unchecked, so they must agree with the length of rgba, four bytes
// to a pixel.
Pixels pixelsOf(const Image& image)
{
    return {image.rgba.data(), image.width, image.height};
}

} // namespace

Image Image::filled(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    Image image;
    image.width = width;
    image.height = height;
    // Widened before multiplying, so the product is formed in size_t and not in int. A 352 by 288
    // picture takes 405504 bytes.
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

// Starts from opaque black, so whatever drawSquare leaves untouched already is the expected
// background.
Image expectedImage(int width, int height, const Viewport& viewport, double angleDegrees,
                    Split split, const ChannelBits& bits)
{
    Image image = Image::filled(width, height, 0, 0, 0);
    drawSquare(image.rgba.data(), corners, width, height, viewport, angleDegrees, split, bits);
    return image;
}

// No bits are passed here, so drawSquare's own default for them applies.
Image renderSquare(const Corner (&table)[4], int width, int height, const Viewport& viewport,
                   double angleDegrees, Split split)
{
    Image image = Image::filled(width, height, 0, 0, 0);
    drawSquare(image.rgba.data(), table, width, height, viewport, angleDegrees, split);
    return image;
}

// Compares bytes only, not shapes: a 2 by 1 and a 1 by 2 picture with the same bytes differ by 0.
std::size_t differingBytes(const Image& a, const Image& b)
{
    const std::size_t common = std::min(a.rgba.size(), b.rgba.size());
    // The longer picture's tail counts in full: lengths 8 and 12 start the count at 4.
    std::size_t differing = std::max(a.rgba.size(), b.rgba.size()) - common;
    for (std::size_t i = 0; i < common; ++i)
        differing += a.rgba[i] != b.rgba[i];
    return differing;
}

Verdict compare(const Image& seen, const Viewport& viewport, double angleDegrees,
                const ChannelBits& bits)
{
    const Judgement judgement = judge(pixelsOf(seen), viewport, angleDegrees, bits);
    Verdict verdict;
    verdict.matches = judgement.matches;
    verdict.report =
        report(judgement, seen.width, seen.height, viewport, angleDegrees, bits).c_str();
    // A background pixel that is off is named before one in the square.
    verdict.firstOff =
        judgement.background.count ? judgement.background.first : judgement.square.first;
    // Drawn with the split the judgement settled on, so the saved picture is the one the seen
    // picture was measured against.
    verdict.expected =
        expectedImage(seen.width, seen.height, viewport, angleDegrees, judgement.split, bits);
    return verdict;
}

// Tries 0, 0.25 and so on up to 359.75 and returns the first that fits, so the smallest angle wins
// when several do.
std::optional<double> fitAngle(const Image& seen, const Viewport& viewport, const ChannelBits& bits)
{
    for (std::uint64_t k = 0; k < framesPerTurn; ++k)
    {
        const double angle = static_cast<double>(angleOfFrame(k));
        if (fits(pixelsOf(seen), viewport, angle, bits))
            return angle;
    }
    return std::nullopt;
}

double closestAngle(const Image& seen, const Viewport& viewport, const ChannelBits& bits)
{
    auto from = [&](double angle, int stride)
    { return distanceFrom(pixelsOf(seen), viewport, angle, bits, stride); };
    // Every angle on one pixel in 64 first, then the few nearest on every pixel: the whole
    // picture at each of 1440 angles would take seconds.
    std::vector<std::pair<long, double>> sampled;
    for (std::uint64_t k = 0; k < framesPerTurn; ++k)
    {
        const double angle = static_cast<double>(angleOfFrame(k));
        sampled.emplace_back(from(angle, 8), angle);
    }
    const std::size_t nearest = std::min<std::size_t>(16, sampled.size());
    // Pairs order by distance and then by angle, so equal distances favour the smaller angle. An
    // angle outside these 16 is never measured on every pixel.
    std::partial_sort(sampled.begin(), sampled.begin() + static_cast<std::ptrdiff_t>(nearest),
                      sampled.end());
    // Starts at the largest long, so that a measured distance replaces it.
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
        // Indexes the corner table by the enumerator's value, so Tint's first four must stay in
        // the order of corners.
        return corners[static_cast<int>(tint)].tint;
    case Tint::black:
        return "black";
    case Tint::other:
        break;
    }
    return "no corner's tint";
}

// The pixel must lie inside the picture, since at() checks no bounds. Alpha is ignored.
Tint tintAt(const Image& image, int x, int y)
{
    const unsigned char* seen = image.at(x, y);
    auto within = [&](float r, float g, float b)
    {
        const float colour[3] = {r, g, b};
        // For a 0.1 component the target is about 25.5: a byte of 65 is 39.5 away and passes, 66
        // is 40.5 away and fails.
        for (int k = 0; k < 3; ++k)
            if (std::abs(seen[k] - colour[k] * 255.0f) >= static_cast<float>(tintReach))
                return false;
        return true;
    };
    for (int i = 0; i < 4; ++i)
        if (within(corners[i].red, corners[i].green, corners[i].blue))
            return static_cast<Tint>(i);
    // Black cannot be confused with a corner, as each corner has a channel at 255.
    return within(0, 0, 0) ? Tint::black : Tint::other;
}

} // namespace oracle
