// SPDX-License-Identifier: MIT
// The calls the program makes, as the tests model them: every function of each interface it
// imports, and the GL calls of one frame and of a resize, argument by argument, with a float
// known by its exact bits. The frame routine's tests compare a recording of its calls with these,
// the GL call trace compares apitrace's, and the Windows build's image tests its imports.
#pragma once

#include "oracle.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace calls
{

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

} // namespace calls
