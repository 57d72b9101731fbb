// SPDX-License-Identifier: MIT
// Benchmark-only preload for the Wayland program and its reference: counts buffer swaps at EGL,
// below any toolkit (bench/frame_count.cpp says what it is told and does).
#include "frame_count.h"

#include <EGL/egl.h>

#include <dlfcn.h>

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    using Swap = EGLBoolean (*)(EGLDisplay, EGLSurface);
    static const Swap realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    const long long started = frameClock();
    const EGLBoolean swapped = realSwap(display, surface);
    frameShown(started);
    return swapped;
}
