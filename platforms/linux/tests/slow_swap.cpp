// SPDX-License-Identifier: MIT
// For spin-check's test of a display that closes during the check, preloaded into the real
// program: every frame shown 20 ms late, so that the check is sure to be under way, waiting for
// its frames, when the display goes.
#include <GL/glx.h>
#include <dlfcn.h>
#include <time.h>

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using SwapFn = void (*)(Display*, GLXDrawable);
    static const auto realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    const timespec late = {0, 20000000};
    nanosleep(&late, nullptr);
    realSwap(display, drawable);
}
