// SPDX-License-Identifier: MIT
// A preload for the real program on X, for the tests and for spin-check: wraps glutSwapBuffers
// with the frame probe (probe_core.h says what it does and how it is told), the drawable's size
// read from the X server when a frame is captured.
#include "probe_core.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

namespace
{

void drawableSize(unsigned& width, unsigned& height)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    XGetGeometry(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &root, &x, &y, &width, &height,
                 &border, &depth);
}

} // namespace

extern "C" void glutSwapBuffers()
{
    using SwapFn = void (*)();
    static SwapFn realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    probe::beforeSwap(drawableSize);
    realSwap();
    probe::afterSwap();
}
