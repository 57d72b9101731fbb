// SPDX-License-Identifier: MIT
#include "x_server.h"

#include "input.h"
#include "xvfb.h"

#include <X11/extensions/XInput.h>

#include <stdexcept>
#include <tuple>

namespace harness
{

std::optional<XServerKind> kindSeenOn(Display* display)
{
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    std::optional<XServerKind> seen;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = devices[i].name != nullptr ? devices[i].name : "";
        if (name == "Xvfb keyboard")
            seen = XServerKind::Xvfb;
        else if (name.rfind("xwayland-keyboard:", 0) == 0)
            seen = XServerKind::Xwayland;
    }
    if (devices != nullptr)
        XFreeDeviceList(devices);
    return seen;
}

// Windows come and go while the harness looks at them (a toolkit's helper windows, a program
// that just ended); a request about a window that is already gone must not end the test
// process, as Xlib's default handler would. Callers see such failures in the calls' results.
static int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

XServer::XServer(int width, int height)
{
    XSetErrorHandler(ignoreXError);
    switch (told().xServer)
    {
    case XServerKind::Existing:
        name_ = told().display;
        break;
    case XServerKind::Xwayland:
        name_ = weston_.emplace(width, height).display();
        break;
    case XServerKind::Xvfb:
        std::tie(xvfb_, name_) = startXvfb(width, height, told().xvfbDepth);
        break;
    }
    display_ = XOpenDisplay(name_.c_str());
    try
    {
        if (display_ == nullptr)
            throw std::runtime_error("cannot open display " + name_);
        primeInput(display_);
    }
    catch (...)
    {
        kill(); // a constructor that throws has no destructor
        throw;
    }
}

XServer::~XServer()
{
    kill();
}

void XServer::kill()
{
    // Our own connection goes first: a server that vanishes under a connection ends the process
    // that holds it (Xlib's I/O error handler).
    if (display_ != nullptr)
    {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (weston_)
        weston_->stop();
    if (xvfb_ > 0)
        stopServer(xvfb_);
    xvfb_ = -1;
}

} // namespace harness
