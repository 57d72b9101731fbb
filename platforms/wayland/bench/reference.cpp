// SPDX-License-Identifier: MIT
// The practical limit for the native Wayland program: the very same frame routine, in a window
// of the same size, on raw wayland-client, xdg-shell and EGL with no toolkit at all. The same
// configuration (8-8-8 without alpha, desktop OpenGL) and the same pacing: each frame asks for
// the compositor's callback and is swapped without waiting (swap interval 0), and the next is
// drawn once the callback has come. Escape is not read: the benchmark's frame counter ends it.
#include "oracle.h"
#include "spin/spin.h"

#include "xdg-shell-client-protocol.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Static state, because the listeners are all registered with a null data pointer and have no
// other way to hand anything to main.
wl_display* display = nullptr;
wl_compositor* compositor = nullptr;
xdg_wm_base* windowManager = nullptr;
wl_surface* surface = nullptr;
EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLSurface eglSurface = EGL_NO_SURFACE;
// Both are set by listeners, which run while main dispatches events. frameDue starts true because
// no callback is pending before the first frame; waiting for one would never end.
bool configured = false, frameDue = true;

// A client that leaves pings unanswered may be treated by the compositor as hung.
void pinged(void*, xdg_wm_base* base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener windowManagerListener = {pinged};

// Called once for each global the compositor announces, during main's round trip. What is not
// recognised is passed over, and a pointer still null afterwards tells main that the interface is
// not there.
void globalAdded(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    {
        windowManager =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        // Added as soon as the object is bound, so that no ping arrives without a handler.
        xdg_wm_base_add_listener(windowManager, &windowManagerListener, nullptr);
    }
}
// Empty, but it has to be there: libwayland aborts on an event whose listener entry is null.
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {globalAdded, globalRemoved};

void surfaceConfigured(void*, xdg_surface* given, uint32_t serial)
{
    // xdg-shell wants the configure acknowledged before the commit that answers it, hence before
    // main draws anything.
    xdg_surface_ack_configure(given, serial);
    configured = true;
}
const xdg_surface_listener shellSurfaceListener = {surfaceConfigured};

// The size proposed is ignored: the window keeps the oracle's size, so the work per frame stays
// the same. A request to close is ignored too.
void toplevelConfigured(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void toplevelClosed(void*, xdg_toplevel*) {}
// This event and the next belong to later versions of xdg-shell than the version 1 bound above, so
// they do not arrive; the entries only complete the listener.
void toplevelBounded(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapable(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {toplevelConfigured, toplevelClosed, toplevelBounded,
                                                toplevelCapable};

// A frame callback fires once. Its proxy is destroyed here, or one would be left behind for every
// frame.
void frameDone(void*, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    frameDue = true;
}
const wl_callback_listener frameListener = {frameDone};

// Prints the reason, with errno's text where errno is set, and returns 1 so that main can return
// it as its exit status.
int fail(const char* what)
{
    std::fprintf(stderr, "wayland-reference: %s%s%s\n", what, errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return 1;
}

} // namespace

// What the toolkit does to show a frame: ask for the next frame's callback, then swap.
extern "C" void glutSwapBuffers()
{
    // The request belongs to the surface's next commit, which eglSwapBuffers makes. Asked after
    // the swap, it would wait for a commit that comes only with the next frame, and main would
    // wait for ever.
    wl_callback_add_listener(wl_surface_frame(surface), &frameListener, nullptr);
    frameDue = false;
    eglSwapBuffers(eglDisplay, eglSurface);
}

// Opens the window, then draws until the process is ended from elsewhere: the last loop has no way
// out but a lost connection.
int main()
{
    display = wl_display_connect(nullptr);
    if (display == nullptr)
        return fail("no Wayland compositor");
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
    // Blocks until the compositor has answered the registry request, so that globalAdded has seen
    // every global before the pointers are tested.
    wl_display_roundtrip(display);
    if (compositor == nullptr || windowManager == nullptr)
        return fail("the compositor offers no xdg-shell");

    eglDisplay = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
    // The API is bound before the context is created, since EGL would otherwise make one for
    // OpenGL ES.
    if (!eglInitialize(eglDisplay, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return fail("no desktop OpenGL through EGL");
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             0,
                             EGL_NONE};
    // EGL lists the deepest first, from "at least 8": the first of exactly 8-8-8.
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(eglDisplay, wanted, configs, 64, &count))
        return fail("EGL has no configuration for a window");
    EGLConfig config = nullptr;
    // The sizes asked for are minimums, so a 10-10-10 configuration also qualifies and is listed
    // ahead of 8-8-8; the exact test passes over it.
    for (EGLint i = 0; i < count && config == nullptr; ++i)
    {
        EGLint red = 0, green = 0, blue = 0;
        eglGetConfigAttrib(eglDisplay, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(eglDisplay, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(eglDisplay, configs[i], EGL_BLUE_SIZE, &blue);
        if (red == 8 && green == 8 && blue == 8)
            config = configs[i];
    }
    if (config == nullptr)
        return fail("EGL has no 8-8-8 configuration without alpha");

    surface = wl_compositor_create_surface(compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(windowManager, surface);
    xdg_surface_add_listener(shellSurface, &shellSurfaceListener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    const std::string title = std::string(oracle::windowTitle) + " (reference)";
    xdg_toplevel_set_title(toplevel, title.c_str());
    xdg_toplevel_set_app_id(toplevel, "spinning-square");
    // A commit with no buffer asks for the first configure. xdg-shell allows no buffer on the
    // surface until that has come and been acknowledged, so the EGL window waits for the loop
    // below.
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0)
            return fail("lost the compositor before the window was configured");

    const EGLContext context = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    wl_egl_window* window =
        wl_egl_window_create(surface, oracle::windowWidth, oracle::windowHeight);
    eglSurface = eglCreateWindowSurface(eglDisplay, config,
                                        reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    if (!eglMakeCurrent(eglDisplay, eglSurface, eglSurface, context))
        return fail("EGL cannot draw into the window");
    // The interval applies to the current surface, so it is set after eglMakeCurrent. At 0 the
    // swap does not wait, and frameDue alone sets the pace.
    eglSwapInterval(eglDisplay, 0);
    glViewport(0, 0, oracle::windowWidth, oracle::windowHeight);
    for (;;)
    {
        // Dispatching sleeps until events come and runs their listeners; the loop goes round again
        // if frameDone was not among them.
        while (!frameDue)
            if (wl_display_dispatch(display) < 0)
                return fail("lost the compositor");
        // Only glutSwapBuffers above clears frameDue, so the wait holds only if the frame ends in
        // a swap.
        drawFrame();
    }
}
