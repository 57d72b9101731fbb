// SPDX-License-Identifier: MIT
// A fault for spin-check to find, preloaded into the real program: every rotation a quarter
// degree further than the program asks, so each frame shows the next frame's angle.
#include <GL/gl.h>
#include <dlfcn.h>

extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    using RotateFn = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
    static const auto realRotate = reinterpret_cast<RotateFn>(dlsym(RTLD_NEXT, "glRotatef"));
    realRotate(angle + 0.25f, x, y, z);
}
