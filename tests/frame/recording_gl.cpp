#include "recording_gl.h"

#include <GL/glut.h>

#include <cstring>

namespace recording
{

bool keepCalls = false;
std::vector<Call> calls;
std::uint64_t framesDrawn = 0;
float lastAngle = 0.0f;
std::uint64_t wrongAngles = 0;
std::uint64_t firstWrongFrame = 0;
float firstWrongAngle = 0.0f;

std::uint32_t bits(float value)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

static void keep(const char* name, std::vector<std::uint32_t> args = {})
{
    if (keepCalls)
        calls.push_back({name, std::move(args)});
}

} // namespace recording

using namespace recording;

extern "C"
{
    void glClear(GLbitfield mask)
    {
        keep("glClear", {mask});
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
        keep("glRotatef", {bits(angle), bits(x), bits(y), bits(z)});
        lastAngle = angle;
        // Exact: every multiple of 0.25 below 360 is a float.
        const float expected = static_cast<float>(framesDrawn % 1440) * 0.25f;
        if (angle != expected && wrongAngles++ == 0)
        {
            firstWrongFrame = framesDrawn;
            firstWrongAngle = angle;
        }
    }
    void glBegin(GLenum mode)
    {
        keep("glBegin", {mode});
    }
    void glEnd()
    {
        keep("glEnd");
    }
    void glColor3f(GLfloat r, GLfloat g, GLfloat b)
    {
        keep("glColor3f", {bits(r), bits(g), bits(b)});
    }
    void glVertex2f(GLfloat x, GLfloat y)
    {
        keep("glVertex2f", {bits(x), bits(y)});
    }
    void glutSwapBuffers()
    {
        keep("glutSwapBuffers");
        ++framesDrawn;
    }
}
