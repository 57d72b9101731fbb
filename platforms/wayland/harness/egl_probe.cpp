// SPDX-License-Identifier: MIT
// A preload for the native Wayland program, for its tests and its check: wraps eglSwapBuffers,
// which our GLUT layer calls once for each glutSwapBuffers, with the frame probe (probe_core.h),
// the buffer's size as EGL has it. It links libOpenGL, libEGL and wayland-client only, so that
// nothing of X comes into the process with it.
//
// On Wayland no other client may resize a window or type into it, so the check asks the probe,
// from inside the program, for what it does from outside on X: a file PROBE_DIR/ask, read after
// a swap, holding "resize W H" (the window's configure event, as the compositor would send it)
// or "key Escape" (the key pressed on the program's keyboard, through its keymap). The probe
// removes the file once done, having written why not into PROBE_DIR/ask-refused if it could not
// (an ask it does not know included). A refusal it cannot write leaves the ask where it is, so
// that the check never reads it as done.
// The events reach the program through the listeners it gave wayland-client (wl_proxy_add_listener,
// taken here).
#include "files.h"
#include "probe_core.h"

#include "xdg-shell-client-protocol.h"

#include <EGL/egl.h>
#include <wayland-client.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// The program's window and keyboard, with the listeners and data it gave them.
struct Listened
{
    wl_proxy* proxy = nullptr;
    const void* listener = nullptr;
    void* data = nullptr;
};
Listened toplevel, keyboard;

// Linux's key code for Escape (input-event-codes.h's KEY_ESC), as Wayland sends key codes.
const uint32_t escapeKey = 1;

// Why not, written whole before the ask goes, so that the check finds it once the ask is gone;
// the ask stays if it cannot be.
void refuse(const std::string& dir, const std::string& why)
{
    try
    {
        harness::writeWhole(dir + "/ask-refused", {why, "\n"});
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "frame probe: %s\n", error.what());
        return;
    }
    ::unlink((dir + "/ask").c_str());
}

// What the check asked for, if anything, done.
void answerAsk()
{
    static const char* dir = std::getenv("PROBE_DIR");
    if (dir == nullptr)
        return;
    const std::string path = std::string(dir) + "/ask";
    if (::access(path.c_str(), R_OK) != 0)
        return;
    std::ifstream file(path);
    std::string asked;
    std::getline(file, asked);
    std::istringstream words(asked);
    std::string what;
    words >> what;
    if (what == "resize")
    {
        int32_t width = 0, height = 0;
        std::string more;
        if (!(words >> width >> height) || words >> more || width <= 0 || height <= 0)
            return refuse(dir,
                          "a resize needs a width and a height, both above 0 (\"" + asked + "\")");
        // GLUT's own request where the program's GLUT has it (ours exports it): it resizes a
        // window framed by libdecor too, whose configure handlers are libdecor's.
        using Reshape = void (*)(int, int);
        if (const auto reshape =
                reinterpret_cast<Reshape>(dlsym(RTLD_DEFAULT, "glutReshapeWindow")))
        {
            ::unlink(path.c_str());
            reshape(width, height);
            return;
        }
        if (toplevel.listener == nullptr)
            return refuse(dir, "the program has no xdg-shell window");
        wl_array states;
        wl_array_init(&states);
        static_cast<const xdg_toplevel_listener*>(toplevel.listener)
            ->configure(toplevel.data, reinterpret_cast<xdg_toplevel*>(toplevel.proxy), width,
                        height, &states);
        wl_array_release(&states);
        ::unlink(path.c_str());
        return;
    }
    else if (what == "key")
    {
        std::string key, more;
        words >> key;
        if (key != "Escape" || words >> more)
            return refuse(dir, "the probe types Escape alone, not " +
                                   (key.empty() ? std::string("nothing") : asked.substr(4)));
        if (keyboard.listener == nullptr)
            return refuse(dir, "the program has no keyboard (the compositor's seat has none)");
        const auto* listener = static_cast<const wl_keyboard_listener*>(keyboard.listener);
        const auto pressed = static_cast<uint32_t>(WL_KEYBOARD_KEY_STATE_PRESSED);
        ::unlink(path.c_str()); // Escape may end the program at once
        listener->key(keyboard.data, reinterpret_cast<wl_keyboard*>(keyboard.proxy), 0, 0,
                      escapeKey, pressed);
        return;
    }
    return refuse(dir, "the probe does not know the ask \"" + asked + "\"");
}

} // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data)
{
    using AddFn = int (*)(wl_proxy*, void (**)(void), void*);
    static AddFn realAdd = reinterpret_cast<AddFn>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    const char* kind = wl_proxy_get_class(proxy);
    if (std::strcmp(kind, "xdg_toplevel") == 0)
        toplevel = {proxy, implementation, data};
    else if (std::strcmp(kind, "wl_keyboard") == 0)
        keyboard = {proxy, implementation, data};
    return realAdd(proxy, implementation, data);
}

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    using SwapFn = EGLBoolean (*)(EGLDisplay, EGLSurface);
    static SwapFn realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    swappedDisplay = display;
    swappedSurface = surface;
    probe::beforeSwap(surfaceSize);
    const EGLBoolean swapped = realSwap(display, surface);
    probe::afterSwap();
    answerAsk();
    return swapped;
}
