// SPDX-License-Identifier: MIT
// The practical limit for the program: the very same frame routine, in a window of the same
// size, visual and double buffering, on raw Xlib + GLX with no toolkit at all. Events are taken
// as the toolkit takes them (everything pending, then one frame); a resize sets the viewport and
// Escape ends it, so the two can be driven alike.
#include "oracle.h"
#include "spin/spin.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>
#include <unistd.h>

static Display* display = nullptr;
static Window window = 0;

// What the toolkit does to show a frame: flush, then swap.
extern "C" void glutSwapBuffers()
{
    glFlush();
    glXSwapBuffers(display, window);
}

int main()
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const int screen = DefaultScreen(display);
    // The attributes the toolkit asks for an RGB, double-buffered window.
    const int attributes[] = {
        GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (configs == nullptr || count == 0)
        return 1;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);

    const Window root = RootWindow(display, screen);
    XSetWindowAttributes settings = {};
    settings.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    settings.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          VisibilityChangeMask | FocusChangeMask;
    window = XCreateWindow(display, root, -1, -1, static_cast<unsigned>(oracle::windowWidth),
                           static_cast<unsigned>(oracle::windowHeight), 0, visual->depth,
                           InputOutput, visual->visual, CWColormap | CWEventMask, &settings);
    XStoreName(display, window, (std::string(oracle::windowTitle) + " (reference)").c_str());
    const GLXContext context =
        glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XMapWindow(display, window);
    glXMakeContextCurrent(display, window, window, context);

    for (;;)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureNotify)
                glViewport(0, 0, event.xconfigure.width, event.xconfigure.height);
            else if (event.type == KeyPress)
            {
                char text[8] = {};
                KeySym key = 0;
                if (XLookupString(&event.xkey, text, sizeof text, &key, nullptr) == 1 &&
                    text[0] == 27)
                    _exit(0);
            }
        }
        drawFrame();
    }
}
