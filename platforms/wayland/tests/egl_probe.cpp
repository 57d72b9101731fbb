// SPDX-License-Identifier: MIT
// A preload for the native Wayland program, for its tests and its check: wraps eglSwapBuffers,
// which our GLUT layer calls once for each glutSwapBuffers, with the frame probe (probe_core.h),
// the buffer's size as EGL has it. It links libOpenGL and libEGL only, so that nothing of X
// comes into the process with it.
#include "probe_core.h"

#include <EGL/egl.h>

#include <dlfcn.h>

namespace
{

EGLDisplay swappedDisplay = EGL_NO_DISPLAY;
EGLSurface swappedSurface = EGL_NO_SURFACE;

void surfaceSize(unsigned& width, unsigned& height)
{
    EGLint w = 0, h = 0;
    eglQuerySurface(swappedDisplay, swappedSurface, EGL_WIDTH, &w);
    eglQuerySurface(swappedDisplay, swappedSurface, EGL_HEIGHT, &h);
    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
}

} // namespace

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    using SwapFn = EGLBoolean (*)(EGLDisplay, EGLSurface);
    static SwapFn realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    swappedDisplay = display;
    swappedSurface = surface;
    probe::beforeSwap(surfaceSize);
    const EGLBoolean swapped = realSwap(display, surface);
    probe::afterSwap();
    return swapped;
}
