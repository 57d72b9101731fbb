// SPDX-License-Identifier: MIT
#include "program_calls.h"

#include <GL/gl.h>

#include <cstring>
#include <sstream>

namespace calls
{

using oracle::Corner;
using oracle::corners;

// Copies the float's bits unchanged, so GlArg's == compares patterns, not values: 1.0f is held as
// 0x3f800000, and 0.0f and -0.0f count as different.
GlArg floatArg(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {GlArg::real, bits, nullptr};
}

float asFloat(const GlArg& arg)
{
    float value = 0;
    std::memcpy(&value, &arg.bits, sizeof value);
    return value;
}

std::vector<GlCall> frameCalls(float angle)
{
    std::vector<GlCall> calls = {
        {"glClear", {{GlArg::enumeration, GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"}}},
        {"glPushMatrix", {}},
        {"glRotatef", {floatArg(angle), floatArg(0.0f), floatArg(0.0f), floatArg(1.0f)}},
        {"glBegin", {{GlArg::enumeration, GL_QUADS, "GL_QUADS"}}},
    };
    for (const Corner& corner : corners)
    {
        // The colour goes before its vertex because glVertex2f takes the colour current at that
        // moment; swapped, each corner would get the previous one's.
        calls.push_back(
            {"glColor3f", {floatArg(corner.red), floatArg(corner.green), floatArg(corner.blue)}});
        calls.push_back({"glVertex2f", {floatArg(corner.x), floatArg(corner.y)}});
    }
    calls.push_back({"glEnd", {}});
    calls.push_back({"glPopMatrix", {}});
    calls.push_back({"glutSwapBuffers", {}});
    return calls;
}

GlCall viewportCall(int width, int height)
{
    // A negative value wraps to its unsigned pattern, -1 to 0xffffffff, and describe casts it back
    // to print -1.
    auto integer = [](int value) {
        return GlArg{GlArg::integer, static_cast<std::uint32_t>(value), nullptr};
    };
    return {"glViewport", {integer(0), integer(0), integer(width), integer(height)}};
}

std::string describe(const GlCall& call)
{
    std::ostringstream text;
    text << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
    {
        const GlArg& arg = call.args[i];
        text << (i ? ", " : "");
        // An enumeration without a usable name falls through to its value in hex.
        if (arg.kind == GlArg::enumeration && arg.enumName != nullptr && *arg.enumName != '\0')
            text << arg.enumName;
        else if (arg.kind == GlArg::enumeration)
            text << "0x" << std::hex << arg.bits << std::dec;
        else if (arg.kind == GlArg::integer)
            text << static_cast<std::int32_t>(arg.bits);
        else
            text << asFloat(arg);
    }
    text << ")";
    return text.str();
}

} // namespace calls
