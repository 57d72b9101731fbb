// SPDX-License-Identifier: MIT
// The GLUT calls the program makes, over Wayland: one xdg-shell toplevel, desktop OpenGL through
// EGL, keys through libxkbcommon. Flat free functions and static state, as the program is.
//
// Frames are paced by the compositor's frame callbacks, with a time-out of our own, and the
// swap never waits (swap interval 0): a hidden window, whose callbacks stop, still has its
// keys, its close and its configures handled.
//
// Built with SPIN_X11_PROGRAM (the Debian package's build), it is the one installed command for
// both kinds of session: it opens here where the session is Wayland, and otherwise, or where
// Wayland cannot be used and there is an X display, becomes the X11 program (freeglut, GLX) with
// its command line whole.
#include <GL/glut.h>

#include "xdg-shell-client-protocol.h"

#include <EGL/egl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

const char* programName = "spinning-square";

wl_display* display = nullptr;
wl_compositor* compositor = nullptr;
xdg_wm_base* windowManager = nullptr;
wl_seat* seat = nullptr;
wl_keyboard* keyboard = nullptr;
wl_surface* surface = nullptr;
xdg_surface* shellSurface = nullptr;
xdg_toplevel* toplevel = nullptr;
wl_egl_window* eglWindow = nullptr;
wl_callback* frameCallback = nullptr;

EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLSurface eglSurface = EGL_NO_SURFACE;
EGLContext eglContext = EGL_NO_CONTEXT;

xkb_context* keys = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* keyState = nullptr;

int windowWidth = 300, windowHeight = 300; // GLUT's own default size
int shownWidth = 0, shownHeight = 0;       // the size the program was last told of
bool configured = false;

void (*displayFunc)() = nullptr;
void (*idleFunc)() = nullptr;
void (*reshapeFunc)(int, int) = nullptr;
void (*keyboardFunc)(unsigned char, int, int) = nullptr;

// The longest a frame waits for the compositor's callback before the next is drawn anyway.
const int frameWaitMilliseconds = 100;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", programName, what);
    std::fflush(stderr);
    _exit(1);
}

#ifdef SPIN_X11_PROGRAM
// The command line as it was given (the program hands GLUT all of it as one name): glibc passes
// (argc, argv, envp) to an executable's constructors.
char** commandLine = nullptr;
__attribute__((constructor)) void keepCommandLine(int, char** argv, char**)
{
    commandLine = argv;
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The same process becomes the X11 program, with the command line it was given.
[[noreturn]] void openOnX11()
{
    execv(SPIN_X11_PROGRAM, commandLine);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", programName, SPIN_X11_PROGRAM,
                 std::strerror(errno));
    std::fflush(stderr);
    _exit(1);
}
#endif

// Wayland cannot be used (before the window is shown): where there is an X display too, the
// program opens there instead and says so once; otherwise it ends with the reason.
[[noreturn]] void cannotOpen(const char* what)
{
#ifdef SPIN_X11_PROGRAM
    if (isSet("DISPLAY"))
    {
        std::fprintf(stderr, "%s: %s; opening on X11 instead\n", programName, what);
        std::fflush(stderr);
        openOnX11();
    }
#endif
    fail(what);
}

// Registry --------------------------------------------------------------------------------------

void pinged(void*, xdg_wm_base* base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener windowManagerListener = {pinged};

void keymapGiven(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
    {
        close(fd);
        fail("the compositor's keymap is not one libxkbcommon reads");
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        fail("the compositor's keymap cannot be read");
    xkb_keymap* given =
        xkb_keymap_new_from_string(keys, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (given == nullptr)
        fail("the compositor's keymap cannot be compiled");
    xkb_state_unref(keyState);
    xkb_keymap_unref(keymap);
    keymap = given;
    keyState = xkb_state_new(keymap);
}

void keyboardEntered(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboardLeft(void*, wl_keyboard*, uint32_t, wl_surface*) {}

// A key pressed: the character it types, with Control's transformation (Control+[ is 27), as
// GLUT gives characters to the keyboard callback.
void keyChanged(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || keyState == nullptr || keyboardFunc == nullptr)
        return;
    const uint32_t typed = xkb_state_key_get_utf32(keyState, key + 8);
    if (typed > 0 && typed < 256)
        keyboardFunc(static_cast<unsigned char>(typed), 0, 0);
}

void modifiersChanged(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                      uint32_t locked, uint32_t group)
{
    if (keyState != nullptr)
        xkb_state_update_mask(keyState, depressed, latched, locked, 0, 0, group);
}

void repeatGiven(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener keyboardListener = {keymapGiven, keyboardEntered,  keyboardLeft,
                                               keyChanged,  modifiersChanged, repeatGiven};

// A seat's keyboard comes and goes (the last one unplugged, a new one plugged in): the one we
// hold is let go with it, and a new one taken when there is one again.
void seatCapabilities(void*, wl_seat* given, uint32_t capabilities)
{
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && keyboard == nullptr)
    {
        keyboard = wl_seat_get_keyboard(given);
        wl_keyboard_add_listener(keyboard, &keyboardListener, nullptr);
    }
    else if (!hasKeyboard && keyboard != nullptr)
    {
        if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard);
        else
            wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
}
void seatNamed(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {seatCapabilities, seatNamed};

void globalAdded(void*, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t version)
{
    const auto bind = [&](const wl_interface* kind, uint32_t most)
    { return wl_registry_bind(registry, name, kind, version < most ? version : most); };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    {
        windowManager = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(windowManager, &windowManagerListener, nullptr);
    }
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
    {
        seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(seat, &seatListener, nullptr);
    }
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {globalAdded, globalRemoved};

// The window -------------------------------------------------------------------------------------

void surfaceConfigured(void*, xdg_surface* given, uint32_t serial)
{
    xdg_surface_ack_configure(given, serial);
    configured = true;
}
const xdg_surface_listener shellSurfaceListener = {surfaceConfigured};

// A size of 0 leaves the choice to us: the size the window has.
void toplevelConfigured(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    if (width > 0 && height > 0)
    {
        windowWidth = width;
        windowHeight = height;
    }
}
// The compositor's close ends the program, as GLUT's window close does.
void toplevelClosed(void*, xdg_toplevel*)
{
    std::exit(0);
}
// Sent only to a newer xdg_wm_base than the one bound (version 1).
void toplevelBounded(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapable(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {toplevelConfigured, toplevelClosed, toplevelBounded,
                                                toplevelCapable};

void frameDone(void*, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    frameCallback = nullptr;
}
const wl_callback_listener frameListener = {frameDone};

// Now, in milliseconds of the monotonic clock.
long long millisecondsNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads and handles what the compositor sent, waiting up to this long for it; a lost connection
// ends the program with one line.
void handleEvents(int waitMilliseconds)
{
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    if (wl_display_flush(display) < 0 && errno != EAGAIN)
    {
        wl_display_cancel_read(display);
        fail("lost its Wayland compositor");
    }
    pollfd ready = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) > 0)
    {
        if (wl_display_read_events(display) < 0)
            fail("lost its Wayland compositor");
    }
    else
        wl_display_cancel_read(display);
    if (wl_display_dispatch_pending(display) < 0)
        fail("lost its Wayland compositor");
}

// An RGB configuration of desktop OpenGL for a window, with no alpha: with alpha, the
// compositor would let the desktop show through the cleared black.
EGLConfig chooseConfig()
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             1,
                             EGL_GREEN_SIZE,
                             1,
                             EGL_BLUE_SIZE,
                             1,
                             EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(eglDisplay, wanted, configs, 64, &count) || count == 0)
        cannotOpen("EGL has no desktop OpenGL configuration for a Wayland window");
    // EGL lists the deepest first: 8 bits a channel, as GLUT_RGB gives on X, where there is
    // such a configuration; otherwise the first without alpha.
    const auto attribute = [](EGLConfig config, EGLint name)
    {
        EGLint value = -1;
        eglGetConfigAttrib(eglDisplay, config, name, &value);
        return value;
    };
    EGLConfig chosen = nullptr;
    for (EGLint i = 0; i < count; ++i)
    {
        if (attribute(configs[i], EGL_ALPHA_SIZE) != 0)
            continue;
        if (attribute(configs[i], EGL_RED_SIZE) == 8 &&
            attribute(configs[i], EGL_GREEN_SIZE) == 8 && attribute(configs[i], EGL_BLUE_SIZE) == 8)
            return configs[i];
        if (chosen == nullptr)
            chosen = configs[i];
    }
    if (chosen == nullptr)
        cannotOpen("EGL has no desktop OpenGL configuration without alpha for a Wayland window");
    return chosen;
}

} // namespace

extern "C" void glutInit(int*, char** argVector)
{
    if (argVector != nullptr && argVector[0] != nullptr)
        programName = argVector[0];
#ifdef SPIN_X11_PROGRAM
    // A Wayland session is one that names its compositor, as other toolkits decide; clearing
    // WAYLAND_DISPLAY asks for X11.
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET"))
        openOnX11();
#endif
    display = wl_display_connect(nullptr);
    if (display == nullptr)
    {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        static char missing[128];
        std::snprintf(missing, sizeof missing, "no Wayland compositor at %s",
                      name != nullptr && name[0] != '\0' ? name : "wayland-0");
        cannotOpen(missing);
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (compositor == nullptr || windowManager == nullptr)
        cannotOpen("the Wayland compositor offers no xdg-shell (xdg_wm_base) window");
    keys = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (keys == nullptr)
        fail("libxkbcommon cannot start");
    // A keymap that cannot be compiled is the program's one line; libxkbcommon's own account of
    // it is for whoever asks (XKB_LOG_LEVEL).
    if (std::getenv("XKB_LOG_LEVEL") == nullptr)
        xkb_context_set_log_level(keys, XKB_LOG_LEVEL_CRITICAL);

    eglDisplay = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
    if (eglDisplay == EGL_NO_DISPLAY || !eglInitialize(eglDisplay, nullptr, nullptr))
        cannotOpen("EGL cannot be used on this Wayland display");
    if (!eglBindAPI(EGL_OPENGL_API))
        cannotOpen("EGL offers no desktop OpenGL here");
}

extern "C" void glutInitDisplayMode(unsigned int) {}

extern "C" void glutInitWindowSize(int width, int height)
{
    if (width > 0 && height > 0)
    {
        windowWidth = width;
        windowHeight = height;
    }
}

extern "C" int glutCreateWindow(const char* title)
{
    surface = wl_compositor_create_surface(compositor);
    shellSurface = xdg_wm_base_get_xdg_surface(windowManager, surface);
    xdg_surface_add_listener(shellSurface, &shellSurfaceListener, nullptr);
    toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, title);
    xdg_toplevel_set_app_id(toplevel, "spinning-square");
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0)
            fail("lost its Wayland compositor");

    const EGLConfig config = chooseConfig();
    eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (eglContext == EGL_NO_CONTEXT)
        cannotOpen("EGL cannot make a desktop OpenGL context");
    eglWindow = wl_egl_window_create(surface, windowWidth, windowHeight);
    eglSurface = eglCreateWindowSurface(eglDisplay, config,
                                        reinterpret_cast<EGLNativeWindowType>(eglWindow), nullptr);
    if (eglSurface == EGL_NO_SURFACE ||
        !eglMakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext))
        cannotOpen("EGL cannot draw into a Wayland window");
    eglSwapInterval(eglDisplay, 0);
    return 1;
}

extern "C" void glutDisplayFunc(void (*callback)())
{
    displayFunc = callback;
}

extern "C" void glutIdleFunc(void (*callback)())
{
    idleFunc = callback;
}

extern "C" void glutReshapeFunc(void (*callback)(int, int))
{
    reshapeFunc = callback;
}

extern "C" void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    keyboardFunc = callback;
}

extern "C" void glutSwapBuffers()
{
    // Asked before the swap commits the frame, so that the callback is for this one.
    if (frameCallback == nullptr)
    {
        frameCallback = wl_surface_frame(surface);
        wl_callback_add_listener(frameCallback, &frameListener, nullptr);
    }
    eglSwapBuffers(eglDisplay, eglSurface);
}

extern "C" void glutMainLoop()
{
    long long swapped = millisecondsNow();
    for (;;)
    {
        // Until the compositor asks for the next frame, or the wait is over (a hidden window's
        // callback may never come); events are handled meanwhile either way.
        const long long waited = millisecondsNow() - swapped;
        handleEvents(frameCallback == nullptr || waited >= frameWaitMilliseconds
                         ? 0
                         : static_cast<int>(frameWaitMilliseconds - waited));
        if (frameCallback != nullptr)
        {
            if (millisecondsNow() - swapped < frameWaitMilliseconds)
                continue;
            wl_callback_destroy(frameCallback);
            frameCallback = nullptr;
        }
        if (windowWidth != shownWidth || windowHeight != shownHeight)
        {
            shownWidth = windowWidth;
            shownHeight = windowHeight;
            wl_egl_window_resize(eglWindow, shownWidth, shownHeight, 0, 0);
            if (reshapeFunc != nullptr)
                reshapeFunc(shownWidth, shownHeight);
            else
                glViewport(0, 0, shownWidth, shownHeight);
        }
        if (idleFunc != nullptr)
            idleFunc();
        else if (displayFunc != nullptr)
            displayFunc();
        swapped = millisecondsNow();
    }
}
