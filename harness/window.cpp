// SPDX-License-Identifier: MIT
#include "window.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

using namespace std::chrono_literals;

namespace harness
{

// Finds windows by walking the server's tree with Xlib requests and filtering on title, map state
// or owning client. findWindow polls searchTree, while the two viewableWindowsOf functions ask the
// X-Resource extension about clients and compare resource ID bits. Windows can vanish between two
// requests, so a failed request yields an empty, zero or default result that counts as no match.
// That relies on an X error handler that returns, such as the one XServer installs.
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

// Every window under this one, depth first.
static void collectTree(Display* display, Window parent, std::vector<Window>& into)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        into.push_back(children[i]);
        collectTree(display, children[i], into);
    }
    if (children != nullptr)
        XFree(children);
}

// Depth first, ending at the first match. A child with the right title that is not viewable is
// still searched, since a viewable one may lie beneath it; the parent itself is not tested.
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
    // The length of 1 counts 32-bit units, enough for one ID. Xlib hands format 32 data back as an
    // array of unsigned long, even where a long has 64 bits, hence the cast below.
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
            // Searched anew at each poll, so a window destroyed and replaced meanwhile is not held
            // on to.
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
    // A window already gone leaves the defaults, whose viewable is false, so the searches pass
    // over it.
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return g;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own origin gives the root position: at (4, 24) in a
    // borderless frame at (100, 50), it is (104, 74).
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    g.viewable = attributes.map_state == IsViewable;
    return g;
}

std::vector<Window> viewableWindowsOfItsClient(Display* display, Window window)
{
    int count = 0;
    XResClient* clients = nullptr;
    if (XResQueryClients(display, &count, &clients) == 0)
        return {};
    XID base = 0, mask = 0;
    // A client's IDs share its base outside the mask bits. With base 0x400000 and mask 0x1fffff,
    // window 0x400007 gives 0x400000 and matches.
    for (int i = 0; i < count; ++i)
        if ((window & ~clients[i].resource_mask) == clients[i].resource_base)
        {
            base = clients[i].resource_base;
            mask = clients[i].resource_mask;
        }
    if (clients != nullptr)
        XFree(clients);
    std::vector<Window> all, its;
    if (base == 0)
        return its;
    collectTree(display, DefaultRootWindow(display), all);
    for (Window w : all)
        if ((w & ~mask) == base && geometry(display, w).viewable)
            its.push_back(w);
    return its;
}

std::vector<Window> viewableWindowsOfProcess(Display* display, pid_t pid)
{
    XResClientIdSpec everyClient{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    // Success is 0 here, unlike XResQueryClients above, where 0 means failure.
    if (XResQueryClientIds(display, 1, &everyClient, &count, &ids) != Success)
        return {};
    std::vector<XID> clients;
    for (long i = 0; i < count; ++i)
        if (XResGetClientPid(&ids[i]) == pid)
            clients.push_back(ids[i].spec.client);
    XResClientIdsDestroy(count, ids);
    std::vector<Window> its;
    // A client's ID lies in its own resource range, so it can stand in for a window in this call.
    for (XID client : clients)
        for (Window w : viewableWindowsOfItsClient(display, client))
            its.push_back(w);
    return its;
}

void resize(Display* display, Window window, int width, int height)
{
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // XResizeWindow only queues the request; XSync sends it and waits for a round trip. False
    // keeps events already queued.
    XSync(display, False);
}

} // namespace harness
