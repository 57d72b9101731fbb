// SPDX-License-Identifier: MIT
// A glut32.dll with the faults the Windows check exists to catch, for its tests, one chosen by
// SPIN_FAULT (as the Linux check's tests choose theirs): every call the program makes goes on to
// the real glut32.dll (renamed glutorig.dll beside it), but
//   tilted     every frame drawn a quarter degree further round than the program turns it
//   still      every frame drawn unturned: the square does not turn
//   clockwise  every frame drawn turned the other way
//   colour     every colour of the square 3 per cent short (a black fog of 3 per cent over it)
//   stops      the program ends, with status 0, after 100 frames
//   crash      the program ends as an access violation ends it, after 100 frames (ended so, not
//              by a real fault, which would leave Wine's debugger holding it)
//   escape     Escape (character 27) never reaches the program
//   unwritable frame 360's file cannot be written where the probe writes it (a folder of its
//              name there, made after frame 100): the probe's own failure, which the check must
//              not take for the GL's
// The turning faults work from the modelview matrix the program's frame starts from: the
// program's own rotation comes on top of it, a quarter degree a frame as the oracle counts them.
#include "oracle.h"

#include <windows.h>

#include <GL/gl.h>

namespace
{

HMODULE real()
{
    static HMODULE module = LoadLibraryA("glutorig.dll");
    return module;
}

template <typename Function> Function forwarded(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(real(), name)));
}

bool is(const char* fault)
{
    char chosen[32] = "";
    GetEnvironmentVariableA("SPIN_FAULT", chosen, sizeof chosen);
    return lstrcmpA(chosen, fault) == 0;
}

using Callback = void (*)();
using KeyCallback = void (*)(unsigned char, int, int);
Callback display = nullptr, idle = nullptr;
KeyCallback keys = nullptr;
unsigned long framesDrawn = 0;

// A frame of the program's, drawn from a modelview matrix of the fault's.
void drawTurned(Callback draw)
{
    const double turned = static_cast<double>(oracle::angleOfFrame(framesDrawn++));
    double extra = 0;
    if (is("tilted"))
        extra = static_cast<double>(oracle::spinStep);
    else if (is("still"))
        extra = -turned;
    else if (is("clockwise"))
        extra = -2 * turned;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(extra, 0, 0, 1);
    if (is("colour"))
    {
        // Linear fog, black, whose factor at the square's depth (eye distance 0) is 0.97.
        const GLfloat black[4] = {0, 0, 0, 1};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, black);
        glFogf(GL_FOG_START, 1.0f - 1.0f / 0.97f);
        glFogf(GL_FOG_END, 1.0f);
    }
    draw();
    glDisable(GL_FOG);
    glLoadIdentity();
}

void onDisplay()
{
    drawTurned(display);
}

void onIdle()
{
    drawTurned(idle);
}

void onKey(unsigned char key, int x, int y)
{
    if (key != 27 || !is("escape"))
        keys(key, x, y);
}

} // namespace

extern "C" void __stdcall glutDisplayFunc(Callback draw)
{
    display = draw;
    forwarded<void(__stdcall*)(Callback)>("glutDisplayFunc")(draw ? onDisplay : nullptr);
}

extern "C" void __stdcall glutIdleFunc(Callback draw)
{
    idle = draw;
    forwarded<void(__stdcall*)(Callback)>("glutIdleFunc")(draw ? onIdle : nullptr);
}

extern "C" void __stdcall glutKeyboardFunc(KeyCallback handler)
{
    keys = handler;
    forwarded<void(__stdcall*)(KeyCallback)>("glutKeyboardFunc")(handler ? onKey : nullptr);
}

extern "C" void __stdcall glutSwapBuffers()
{
    static unsigned long shown = 0;
    // Ended after frame 100, but only once the check has had time to find the window: drawn
    // flat out, 100 frames can come and go before its first look, and a program it never saw a
    // window of is a check that could not be made, not a frame never drawn.
    const bool ends = ++shown > 100 && (is("stops") || is("crash"));
    if (ends)
        Sleep(2000);
    if (ends && is("stops"))
        ExitProcess(0);
    if (ends)
        TerminateProcess(GetCurrentProcess(), 0xc0000005u); // STATUS_ACCESS_VIOLATION
    char folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("PROBE_DIR", folder, MAX_PATH - 32);
    if (shown == 100 && is("unwritable") && length > 0 && length < MAX_PATH - 32)
    {
        lstrcatA(folder, "\\frame-360.bin.partial");
        CreateDirectoryA(folder, nullptr);
    }
    forwarded<void(__stdcall*)()>("glutSwapBuffers")();
}
