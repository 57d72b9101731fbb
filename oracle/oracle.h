// SPDX-License-Identifier: MIT
// The program as its users and its tests see it, in one place, with no X and no processes: the
// window, the square's corners, the step, the GL calls of one frame and the angle of frame k.
// Every test takes the program's constants from here; none restates them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

// All the program calls of each interface it uses: the system's, OpenGL's and the toolkit's.
inline const std::set<std::string> kernelFunctions = {"GetCommandLineA", "ExitProcess"};
inline const std::set<std::string> glFunctions = {"glClear", "glPushMatrix", "glRotatef",
                                                  "glBegin", "glColor3f",    "glVertex2f",
                                                  "glEnd",   "glPopMatrix",  "glViewport"};
inline const std::set<std::string> glutFunctions = {
    "glutInit",        "glutInitDisplayMode", "glutInitWindowSize", "glutCreateWindow",
    "glutDisplayFunc", "glutIdleFunc",        "glutReshapeFunc",    "glutKeyboardFunc",
    "glutMainLoop",    "glutSwapBuffers"};

// One argument of a GL call, as the program passes it: an enum or bit mask by value (with its
// name), an integer, or a float by its exact bit pattern.
struct GlArg
{
    enum Kind
    {
        enumeration,
        integer,
        real
    } kind;
    std::uint32_t bits;
    const char* enumName; // for an enumeration

    bool operator==(const GlArg& other) const
    {
        return kind == other.kind && bits == other.bits;
    }
};
GlArg floatArg(float value);
float asFloat(const GlArg& arg);

struct GlCall
{
    std::string name;
    std::vector<GlArg> args;
};

// The calls of one frame drawn at this angle, in order: the clear, the rotation, the quad's four
// corners, and the swap.
std::vector<GlCall> frameCalls(float angle);
// The one call the program makes on a resize.
GlCall viewportCall(int width, int height);

// "glColor3f(1, 0.1, 0.1)", for reports.
std::string describe(const GlCall& call);

} // namespace oracle
