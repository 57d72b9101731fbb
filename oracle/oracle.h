// SPDX-License-Identifier: MIT
// The program as its users and its tests see it, in one place, with no X and no processes: the
// window, the square's corners, the step and the angle of frame k. Every check and test takes
// the program's constants from here; none restates them. (The calls it makes, as the tests model
// them, are the tests' own: tests/support/program_calls.h.)
#pragma once

#include <cstdint>

namespace oracle
{

inline constexpr char windowTitle[] = "GLUT example for QIRO";
inline constexpr int windowWidth = 352;
inline constexpr int windowHeight = 288;

// One corner of the square: its colour, then its position in normalised device coordinates.
struct Corner
{
    float red, green, blue;
    float x, y;
    const char* tint; // the colour's name, as a person would say it
};

// In drawing order, anticlockwise from the lower left. The weak components are 0.1, not 0.
inline constexpr Corner corners[4] = {
    {1.0f, 0.1f, 0.1f, -0.6f, -0.6f, "red"},
    {0.1f, 0.1f, 1.0f, 0.6f, -0.6f, "blue"},
    {0.1f, 1.0f, 0.1f, 0.6f, 0.6f, "green"},
    {1.0f, 1.0f, 0.1f, -0.6f, 0.6f, "yellow"},
};

// A pixel just inside this corner of the upright square (frame 0) in a window of this size, a
// tenth of the way from the corner to the centre: clear of the outline, and plainly the corner's
// own tint. Counted from the left and from the bottom.
struct Pixel
{
    int x, y;
};
Pixel insideCorner(const Corner& corner, int width, int height);

// Degrees added after each frame; the square turns anticlockwise.
inline constexpr float spinStep = 0.25f;
// Frames in one full turn, which the step makes exactly.
inline constexpr std::uint64_t framesPerTurn = static_cast<std::uint64_t>(360.0f / spinStep);
static_assert(static_cast<float>(framesPerTurn) * spinStep == 360.0f,
              "the step divides a turn into whole frames");

// The angle frame k (counted from 0) is drawn at: exactly (0.25 k) mod 360, for every k.
float angleOfFrame(std::uint64_t k);

} // namespace oracle
