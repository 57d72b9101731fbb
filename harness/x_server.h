// SPDX-License-Identifier: MIT
// The X server a session runs on, of the kind the binary was told of (told().xServer): an Xvfb
// of its own (xvfb.h), Xwayland under a Weston of its own (weston.h), or a display that is
// already there; and one connection to it.
#pragma once

#include "told.h"
#include "weston.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <sys/types.h>

namespace harness
{

// Which kind of server is on the other end, told by the input devices it has ("Xvfb keyboard",
// or Xwayland's "xwayland-keyboard:N" for its compositor's seat); nothing if neither.
std::optional<XServerKind> kindSeenOn(Display* display);

class XServer
{
  public:
    explicit XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const // ":N"
    {
        return name_;
    }
    Display* display() const
    {
        return display_;
    }
    // Ends the server under whatever runs on it: asks it to stop, and after a few seconds makes
    // it stop (under Weston, Weston and its Xwayland both).
    void kill();

  private:
    pid_t xvfb_ = -1;
    std::optional<Weston> weston_;
    std::string name_;
    Display* display_ = nullptr;
};

} // namespace harness
