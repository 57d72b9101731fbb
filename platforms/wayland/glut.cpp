// SPDX-License-Identifier: MIT
// The GLUT calls the program makes, over Wayland: one xdg-shell toplevel, desktop OpenGL through
// EGL, keys through libxkbcommon. Flat free functions and static state, as the program is.
//
// Frames are paced by the compositor's frame callbacks alone, and the swap never waits (swap
// interval 0): a frame is drawn when the compositor asks for one, or once at a new size, so
// that a hidden window, whose callbacks stop, draws next to nothing, never blocks in a swap on
// a buffer the compositor holds, and still has its keys, its close and its configures handled
// as they come.
//
// The window is framed and titled: by the compositor where it offers to (xdg-decoration), by
// libdecor, loaded when it is there, where the compositor leaves the frame to its clients. It
// is drawn at the screen's pixels: 352x288 in the desktop's units, times the scale of the
// outputs it is on, or the fractional scale the compositor prefers.
//
// Built with SPIN_X11_PROGRAM (the Debian package's build), it is the one installed command for
// both kinds of session: it opens here where the session is Wayland, and otherwise, or where
// Wayland cannot be used (or only libdecor 0.1 would frame it, cutting its title, on screens at
// scale 1) and there is an X display, becomes the X11 program (freeglut, GLX) with its command
// line whole.
#include <GL/glut.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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
zxdg_decoration_manager_v1* decorationManager = nullptr;
zxdg_toplevel_decoration_v1* decoration = nullptr;
wp_viewporter* viewporter = nullptr;
wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
wp_viewport* viewport = nullptr;
wp_fractional_scale_v1* fractionalScale = nullptr;

EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLSurface eglSurface = EGL_NO_SURFACE;
EGLContext eglContext = EGL_NO_CONTEXT;

xkb_context* keys = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* keyState = nullptr;

// The window's size is in the desktop's units; what GL draws, and the program is told of, is in
// the screen's pixels: that size times the scale.
int windowWidth = 300, windowHeight = 300; // GLUT's own default size
bool configured = false;

// The outputs (screens) the compositor has, their scales, and which the window is on.
struct Output
{
    wl_output* output;
    uint32_t name;
    int scale;
    bool entered;
};
Output outputs[16] = {};

int preferredScale = 0; // the whole scale the compositor prefers for the window; 0: not said
int fractional120 = 0;  // the fractional scale it prefers, in 120ths; 0: not said

// What the window was last drawn at: its size in pixels and in the desktop's units, and how the
// compositor was told to scale it (a whole buffer scale, or 0 for the viewport's).
struct Shown
{
    int width, height, windowWidth, windowHeight, bufferScale;
    bool operator==(const Shown& other) const
    {
        return width == other.width && height == other.height && windowWidth == other.windowWidth &&
               windowHeight == other.windowHeight && bufferScale == other.bufferScale;
    }
};
Shown shown = {0, 0, 0, 0, 0};
int committedScale = 1; // the buffer scale the compositor was last given

void (*displayFunc)() = nullptr;
void (*idleFunc)() = nullptr;
void (*reshapeFunc)(int, int) = nullptr;
void (*keyboardFunc)(unsigned char, int, int) = nullptr;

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

// The window cannot be framed: a desktop with X too frames the X11 program's window; with no X,
// the window opens here unframed. Either way, said once.
void cannotFrame(const char* what)
{
#ifdef SPIN_X11_PROGRAM
    if (isSet("DISPLAY"))
        cannotOpen(what);
#endif
    std::fprintf(stderr, "%s: %s; the window has no frame\n", programName, what);
    std::fflush(stderr);
}

// libdecor, for a compositor that leaves the window's frame to its clients (GNOME's, Weston):
// loaded when the window is made, so that the program starts without it. Its calls, as its
// documented interface gives them; its objects are opaque.
struct Decor;
struct DecorFrame;
struct DecorConfiguration;
struct DecorState;
struct DecorInterface
{
    void (*error)(Decor*, int error, const char* message);
    void (*reserved[10])();
};
struct DecorFrameInterface
{
    void (*configure)(DecorFrame*, DecorConfiguration*, void* data);
    void (*close)(DecorFrame*, void* data);
    void (*commit)(DecorFrame*, void* data);
    void (*dismissPopup)(DecorFrame*, const char* seatName, void* data);
    void (*reserved[10])();
};
struct DecorCalls
{
    Decor* (*create)(wl_display*, const DecorInterface*);
    DecorFrame* (*decorate)(Decor*, wl_surface*, const DecorFrameInterface*, void*);
    void (*setTitle)(DecorFrame*, const char*);
    void (*setAppId)(DecorFrame*, const char*);
    void (*map)(DecorFrame*);
    void (*commit)(DecorFrame*, DecorState*, DecorConfiguration*);
    DecorState* (*newState)(int, int);
    void (*freeState)(DecorState*);
    bool (*contentSize)(DecorConfiguration*, DecorFrame*, int*, int*);
    int (*dispatch)(Decor*, int);
    bool (*isFloating)(DecorFrame*);
};
DecorCalls decor = {};
Decor* decorContext = nullptr;
DecorFrame* decorFrame = nullptr;

// libdecor's calls, if it can be loaded with every one of them.
bool loadDecor()
{
    void* library = dlopen("libdecor-0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    const auto take = [&](auto& call, const char* name)
    {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        return call != nullptr;
    };
    if (take(decor.create, "libdecor_new") && take(decor.decorate, "libdecor_decorate") &&
        take(decor.setTitle, "libdecor_frame_set_title") &&
        take(decor.setAppId, "libdecor_frame_set_app_id") &&
        take(decor.map, "libdecor_frame_map") && take(decor.commit, "libdecor_frame_commit") &&
        take(decor.newState, "libdecor_state_new") &&
        take(decor.freeState, "libdecor_state_free") &&
        take(decor.contentSize, "libdecor_configuration_get_content_size") &&
        take(decor.dispatch, "libdecor_dispatch") &&
        take(decor.isFloating, "libdecor_frame_is_floating"))
        return true;
    dlclose(library);
    return false;
}

// libdecor 0.1's own frame (Debian 12's) keeps its title to the left of a fade that starts five
// buttons from the right edge, which in a window this narrow leaves room for "GLUT example";
// 0.2 on shows it whole. Nothing libdecor is asked says which it is; the name of the file it was
// loaded from does (libdecor-0.so.0.<100 times the minor release plus the micro one>.…).
bool cutsTheTitle()
{
    Dl_info loaded;
    char file[PATH_MAX];
    if (dladdr(reinterpret_cast<void*>(decor.create), &loaded) == 0 ||
        loaded.dli_fname == nullptr || realpath(loaded.dli_fname, file) == nullptr)
        return false;
    const char* name = std::strrchr(file, '/');
    name = name != nullptr ? name + 1 : file;
    static const char prefix[] = "libdecor-0.so.0.";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return false;
    const char* number = name + sizeof prefix - 1;
    char* after = nullptr;
    const long release = std::strtol(number, &after, 10);
    return after != number && *after == '.' && release >= 100 && release < 200;
}

// A wl_compositor recent enough for the surface to be told the scale the compositor prefers,
// where wayland-client knows of it.
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
const uint32_t compositorVersion = 6;
#else
const uint32_t compositorVersion = 4;
#endif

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

// The scale of each output, as it says; the window's scale follows from the outputs it is on.
void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t)
{
}
void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, int32_t factor)
{
    static_cast<Output*>(data)->scale = factor > 0 ? factor : 1;
}
void outputNamed(void*, wl_output*, const char*) {}
void outputDescribed(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode,  outputDone,
                                           outputScale,    outputNamed, outputDescribed};

Output* outputOf(const wl_output* output)
{
    for (Output& each : outputs)
        if (each.output != nullptr && each.output == output)
            return &each;
    return nullptr;
}

// The whole scale to draw at: the compositor's preference where it says one, otherwise the
// largest of the outputs the window is on (of all outputs, before it is on any), so that it is
// sharp on each.
int wholeScale()
{
    if (preferredScale > 0)
        return preferredScale;
    int onIt = 0, any = 0;
    for (const Output& each : outputs)
        if (each.output != nullptr)
        {
            any = each.scale > any ? each.scale : any;
            if (each.entered)
                onIt = each.scale > onIt ? each.scale : onIt;
        }
    return onIt > 0 ? onIt : any > 0 ? any : 1;
}

void globalAdded(void*, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t version)
{
    const auto bind = [&](const wl_interface* kind, uint32_t most)
    { return wl_registry_bind(registry, name, kind, version < most ? version : most); };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, compositorVersion));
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
    else if (std::strcmp(interface, wl_output_interface.name) == 0)
    {
        for (Output& each : outputs)
            if (each.output == nullptr)
            {
                each = {static_cast<wl_output*>(bind(&wl_output_interface, 3)), name, 1, false};
                wl_output_add_listener(each.output, &outputListener, &each);
                break;
            }
    }
    else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
        decorationManager = static_cast<zxdg_decoration_manager_v1*>(
            bind(&zxdg_decoration_manager_v1_interface, 1));
    else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
        viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
        fractionalScaleManager = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
}
// An output unplugged: the window is no longer on it.
void globalRemoved(void*, wl_registry*, uint32_t name)
{
    for (Output& each : outputs)
        if (each.output != nullptr && each.name == name)
        {
            if (wl_output_get_version(each.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(each.output);
            else
                wl_output_destroy(each.output);
            each = {};
        }
}
const wl_registry_listener registryListener = {globalAdded, globalRemoved};

// The window -------------------------------------------------------------------------------------

// The outputs the window is on, and the scale the compositor prefers for it.
void surfaceEntered(void*, wl_surface*, wl_output* output)
{
    if (Output* entered = outputOf(output))
        entered->entered = true;
}
void surfaceLeft(void*, wl_surface*, wl_output* output)
{
    if (Output* left = outputOf(output))
        left->entered = false;
}
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
void surfaceScalePreferred(void*, wl_surface*, int32_t factor)
{
    preferredScale = factor > 0 ? factor : 0;
}
void surfaceTransformPreferred(void*, wl_surface*, uint32_t) {}
const wl_surface_listener surfaceListener = {surfaceEntered, surfaceLeft, surfaceScalePreferred,
                                             surfaceTransformPreferred};
#else
const wl_surface_listener surfaceListener = {surfaceEntered, surfaceLeft};
#endif

void fractionalScalePreferred(void*, wp_fractional_scale_v1*, uint32_t scale)
{
    fractional120 = static_cast<int>(scale);
}
const wp_fractional_scale_v1_listener fractionalScaleListener = {fractionalScalePreferred};

// The frame the compositor draws or leaves to us; asked for server-side, it is what it says.
void decorationConfigured(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}
const zxdg_toplevel_decoration_v1_listener decorationListener = {decorationConfigured};

void surfaceConfigured(void*, xdg_surface* given, uint32_t serial)
{
    xdg_surface_ack_configure(given, serial);
    configured = true;
}
const xdg_surface_listener shellSurfaceListener = {surfaceConfigured};

// The size the window was last given while floating (not maximised, full-screen or tiled): a
// size of 0 leaves the choice to us, and that is it, so that a window restored is the size it
// was before.
int floatingWidth = 0, floatingHeight = 0;
void sizeGiven(int width, int height, bool floating)
{
    if (width > 0 && height > 0)
    {
        windowWidth = width;
        windowHeight = height;
    }
    else if (floatingWidth > 0)
    {
        windowWidth = floatingWidth;
        windowHeight = floatingHeight;
    }
    if (floating)
    {
        floatingWidth = windowWidth;
        floatingHeight = windowHeight;
    }
}

void toplevelConfigured(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array* states)
{
    bool floating = true;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        if (state[i] != XDG_TOPLEVEL_STATE_ACTIVATED && state[i] != XDG_TOPLEVEL_STATE_RESIZING)
            floating = false;
    sizeGiven(width, height, floating);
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

// libdecor's frame around the window: its configures give the content's size (the frame's own
// parts are outside it, so the viewport follows the content alone); its close button ends the
// program as the compositor's close does.
void decorConfigured(DecorFrame* frame, DecorConfiguration* configuration, void*)
{
    int width = 0, height = 0;
    if (!decor.contentSize(configuration, frame, &width, &height))
        width = height = 0;
    sizeGiven(width, height, false);
    DecorState* state = decor.newState(windowWidth, windowHeight);
    decor.commit(frame, state, configuration);
    decor.freeState(state);
    // Whether it is floating is known once the configuration is applied.
    if (decor.isFloating(frame))
    {
        floatingWidth = windowWidth;
        floatingHeight = windowHeight;
    }
    configured = true;
}
void decorClosed(DecorFrame*, void*)
{
    std::exit(0);
}
// The frame's parts are subsurfaces of the window, shown when the window is next committed.
void decorCommitAsked(DecorFrame*, void*)
{
    wl_surface_commit(surface);
}
void decorPopupDismissed(DecorFrame*, const char*, void*) {}
const DecorFrameInterface decorFrameInterface = {
    decorConfigured, decorClosed, decorCommitAsked, decorPopupDismissed, {}};

// libdecor's own account of what went wrong: the window stays, with whatever frame it has.
void decorFailed(Decor*, int, const char* message)
{
    std::fprintf(stderr, "%s: libdecor: %s\n", programName, message);
    std::fflush(stderr);
}
const DecorInterface decorInterface = {decorFailed, {}};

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
    // What libdecor's frame has to do besides (its GTK plugin's own events).
    if (decorContext != nullptr && decor.dispatch(decorContext, 0) < 0)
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

// The window's size in pixels, and how the compositor is to scale it: the fractional scale
// through the viewport where the compositor prefers one, otherwise a whole buffer scale.
bool scalable()
{
    return wl_surface_get_version(surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
}

Shown wanted()
{
    if (fractional120 > 0 && viewport != nullptr)
        return {(windowWidth * fractional120 + 60) / 120, (windowHeight * fractional120 + 60) / 120,
                windowWidth, windowHeight, 0};
    const int scale = scalable() ? wholeScale() : 1;
    return {windowWidth * scale, windowHeight * scale, windowWidth, windowHeight, scale};
}

// The next frames are drawn at this size (the buffer scale goes with the first of them that EGL
// draws at it: glutSwapBuffers).
void reshapeTo(const Shown& size)
{
    shown = size;
    wl_egl_window_resize(eglWindow, size.width, size.height, 0, 0);
    if (viewport != nullptr)
        wp_viewport_set_destination(viewport, size.bufferScale == 0 ? size.windowWidth : -1,
                                    size.bufferScale == 0 ? size.windowHeight : -1);
    if (reshapeFunc != nullptr)
        reshapeFunc(size.width, size.height);
    else
        glViewport(0, 0, size.width, size.height);
}

// libdecor's frame around the window, made where the compositor leaves frames to its clients;
// false where there is none to be had.
const char* unframed = "the compositor draws no window frames, and libdecor cannot be loaded";
bool decorateWindow(const char* title)
{
    if (decorationManager != nullptr || !loadDecor())
        return false;
    if (cutsTheTitle())
    {
        // Where X11 is as sharp (every screen at scale 1), the desktop's frame there shows the
        // title whole; on a scaled screen the window stays here, sharp, in libdecor's frame.
        const char* cut = "libdecor 0.1 cannot show the window's whole title";
#ifdef SPIN_X11_PROGRAM
        if (isSet("DISPLAY") && wholeScale() == 1)
            cannotOpen(cut);
#endif
        std::fprintf(stderr, "%s: %s\n", programName, cut);
        std::fflush(stderr);
    }
    unframed = "the compositor draws no window frames, and libdecor cannot frame the window";
    decorContext = decor.create(display, &decorInterface);
    if (decorContext == nullptr)
        return false;
    decorFrame = decor.decorate(decorContext, surface, &decorFrameInterface, nullptr);
    if (decorFrame == nullptr)
        return false;
    decor.setTitle(decorFrame, title);
    decor.setAppId(decorFrame, "spinning-square");
    decor.map(decorFrame);
    return true;
}

// The window as a toplevel of our own, framed by the compositor where it offers to be asked.
void makeToplevel(const char* title)
{
    shellSurface = xdg_wm_base_get_xdg_surface(windowManager, surface);
    xdg_surface_add_listener(shellSurface, &shellSurfaceListener, nullptr);
    toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, title);
    xdg_toplevel_set_app_id(toplevel, "spinning-square");
    if (decorationManager != nullptr)
    {
        decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager, toplevel);
        zxdg_toplevel_decoration_v1_add_listener(decoration, &decorationListener, nullptr);
        zxdg_toplevel_decoration_v1_set_mode(decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    else
        cannotFrame(unframed);
    wl_surface_commit(surface);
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
    // What the globals just bound say of themselves: the outputs' scales, the keyboard's keymap.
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
    wl_surface_add_listener(surface, &surfaceListener, nullptr);
    if (fractionalScaleManager != nullptr && viewporter != nullptr)
    {
        fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScaleManager, surface);
        wp_fractional_scale_v1_add_listener(fractionalScale, &fractionalScaleListener, nullptr);
        viewport = wp_viewporter_get_viewport(viewporter, surface);
    }
    if (!decorateWindow(title))
        makeToplevel(title);
    while (!configured)
        handleEvents(-1);

    const EGLConfig config = chooseConfig();
    eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (eglContext == EGL_NO_CONTEXT)
        cannotOpen("EGL cannot make a desktop OpenGL context");
    // At the screen's pixels from the first frame, where the scale is known already.
    const Shown size = wanted();
    eglWindow = wl_egl_window_create(surface, size.width, size.height);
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

// GLUT's request for a new size of the window, in the desktop's units: taken at once, as a
// floating window may, and handed to libdecor's frame where it frames the window. The program
// never asks; the check's probe does, from inside the process (the executable exports it), where
// no other Wayland client may resize the window.
extern "C" __attribute__((visibility("default"))) void glutReshapeWindow(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    sizeGiven(width, height, true);
    if (decorFrame != nullptr)
    {
        DecorState* state = decor.newState(windowWidth, windowHeight);
        decor.commit(decorFrame, state, nullptr);
        decor.freeState(state);
    }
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
    // The buffer scale changes with the first buffer drawn at the new pixels (EGL may draw one
    // more at the old size first): a buffer is never shown at another's scale, which would
    // change the window's size on the desktop.
    const int scale = shown.bufferScale == 0 ? 1 : shown.bufferScale;
    EGLint width = 0, height = 0;
    if (scale != committedScale && scalable() &&
        eglQuerySurface(eglDisplay, eglSurface, EGL_WIDTH, &width) &&
        eglQuerySurface(eglDisplay, eglSurface, EGL_HEIGHT, &height) && width == shown.width &&
        height == shown.height)
    {
        wl_surface_set_buffer_scale(surface, scale);
        committedScale = scale;
    }
    eglSwapBuffers(eglDisplay, eglSurface);
}

extern "C" void glutMainLoop()
{
    for (;;)
    {
        // A frame when the compositor asks for one (its callback for the last frame has come),
        // or at once at a new size or scale; meanwhile, and for a hidden window whose callbacks
        // have stopped, the compositor's events are handled as they come.
        const Shown size = wanted();
        if (frameCallback != nullptr && size == shown)
        {
            handleEvents(-1);
            continue;
        }
        if (!(size == shown))
            reshapeTo(size);
        if (idleFunc != nullptr)
            idleFunc();
        else if (displayFunc != nullptr)
            displayFunc();
        handleEvents(0);
    }
}
