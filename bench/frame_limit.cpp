// SPDX-License-Identifier: MIT
// Benchmark-only preload: counts buffer swaps at GLX, below any toolkit (frame_count.cpp says
// what it is told and does).
#include "frame_count.h"

#include <GL/glx.h>

#include <dlfcn.h>

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    realSwap(display, drawable);
    frameShown();
}
