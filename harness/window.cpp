// SPDX-License-Identifier: MIT
#include "window.h"

#include <X11/Xatom.h>

using namespace std::chrono_literals;

namespace harness
{

static std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        result = name;
        XFree(name);
    }
    return result;
}

static Window searchTree(Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        if (windowName(display, children[i]) == title && geometry(display, children[i]).viewable)
            found = children[i];
        else
            found = searchTree(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// A window property of one window ID (the EWMH root properties below); 0 if it is not set.
static Window windowProperty(Display* display, Window of, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, of, XInternAtom(display, name, False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return value;
}

Window findWindow(Display* display, const std::string& title, Millis timeout)
{
    const Window root = DefaultRootWindow(display);
    Window window = 0;
    waitUntil(
        [&]
        {
            window = searchTree(display, root, title);
            return window != 0 && (windowProperty(display, root, "_NET_SUPPORTING_WM_CHECK") == 0 ||
                                   windowProperty(display, root, "_NET_ACTIVE_WINDOW") == window);
        },
        timeout, 5ms);
    return window;
}

Geometry geometry(Display* display, Window window)
{
    Geometry g;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return g;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    g.viewable = attributes.map_state == IsViewable;
    return g;
}

void resize(Display* display, Window window, int width, int height)
{
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

} // namespace harness
