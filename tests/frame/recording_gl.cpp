// SPDX-License-Identifier: MIT
#include "recording_gl.h"

#include <GL/glut.h>

namespace recording
{

bool keepCalls = false;
std::vector<calls::GlCall> keptCalls;
// Doubles as the zero-based number of the frame being drawn, since it grows only at the swap that
// ends a frame.
std::uint64_t framesDrawn = 0;
float lastAngle = 0.0f;
std::uint64_t wrongAngles = 0;
// Means something only once wrongAngles is above 0, as 0 is also a real frame number.
std::uint64_t firstWrongFrame = 0;
float firstWrongAngle = 0.0f;

static void keep(const char* name, std::vector<calls::GlArg> args = {})
{
    // Storing only on request keeps memory flat over the millions of frames of the long run.
    if (keepCalls)
        keptCalls.push_back({name, std::move(args)});
}

static calls::GlArg enumeration(GLenum value)
{
    // Compared by value; the name is the oracle's to give.
    return {calls::GlArg::enumeration, value, ""};
}

} // namespace recording

using namespace recording;
using calls::floatArg;

extern "C"
{
    void glClear(GLbitfield mask)
    {
        keep("glClear", {enumeration(mask)});
    }
    void glPushMatrix()
    {
        keep("glPushMatrix");
    }
    void glPopMatrix()
    {
        keep("glPopMatrix");
    }
    void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
    {
        keep("glRotatef", {floatArg(angle), floatArg(x), floatArg(y), floatArg(z)});
        lastAngle = angle;
        // Runs whether or not calls are kept. The comparison is exact: frame 3 must give 0.75. The
        // old count is 0 only at the first mismatch, so later ones are counted without replacing
        // its details.
        if (angle != oracle::angleOfFrame(framesDrawn) && wrongAngles++ == 0)
        {
            firstWrongFrame = framesDrawn;
            firstWrongAngle = angle;
        }
    }
    void glBegin(GLenum mode)
    {
        keep("glBegin", {enumeration(mode)});
    }
    void glEnd()
    {
        keep("glEnd");
    }
    void glColor3f(GLfloat r, GLfloat g, GLfloat b)
    {
        keep("glColor3f", {floatArg(r), floatArg(g), floatArg(b)});
    }
    void glVertex2f(GLfloat x, GLfloat y)
    {
        keep("glVertex2f", {floatArg(x), floatArg(y)});
    }
    void glutSwapBuffers()
    {
        keep("glutSwapBuffers");
        ++framesDrawn;
    }
}
