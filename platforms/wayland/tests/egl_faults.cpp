// SPDX-License-Identifier: MIT
// EGL that cannot give the program what it needs, for its fault tests: preloaded into the real
// program, one fault chosen by SPIN_EGL_FAULT:
//   no-config      eglChooseConfig finds no configuration
//   no-desktop-gl  eglBindAPI refuses desktop OpenGL
// Anything else, or none: EGL as it is.
#include <EGL/egl.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{

bool is(const char* fault)
{
    static const char* const chosen = std::getenv("SPIN_EGL_FAULT");
    return chosen != nullptr && std::strcmp(chosen, fault) == 0;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* wanted, EGLConfig* configs,
                                      EGLint room, EGLint* count)
{
    static const auto choose =
        next<EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>(
            "eglChooseConfig");
    if (is("no-config"))
    {
        *count = 0;
        return EGL_TRUE;
    }
    return choose(display, wanted, configs, room, count);
}

extern "C" EGLBoolean eglBindAPI(EGLenum api)
{
    static const auto bind = next<EGLBoolean (*)(EGLenum)>("eglBindAPI");
    if (is("no-desktop-gl") && api == EGL_OPENGL_API)
        return EGL_FALSE;
    return bind(api);
}
