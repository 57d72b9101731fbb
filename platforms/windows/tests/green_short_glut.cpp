// SPDX-License-Identifier: MIT
// A glut32.dll that draws wrong, for the Windows check's tests: every call the program makes goes
// on to the real glut32.dll (renamed glutreal.dll beside it), but before each swap it darkens
// every green component to 0.97 of what was drawn, as a faulty GL would.
#include <windows.h>

#include <GL/gl.h>

namespace
{
using Swap = void(__stdcall*)();

Swap realSwap()
{
    static Swap swap = reinterpret_cast<Swap>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("glutreal.dll"), "glutSwapBuffers")));
    return swap;
}
} // namespace

extern "C" void __stdcall glutSwapBuffers()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor3f(1.0f, 0.97f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glPopAttrib();
    realSwap()();
}
