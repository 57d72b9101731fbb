// SPDX-License-Identifier: MIT
// A private X server with one connection to it: Xvfb on a display number of its own choosing
// (-displayfd), or Xwayland under a Weston of its own, which is how a Wayland desktop runs an X
// program. Weston gets a private XDG_RUNTIME_DIR, its own Xvfb to show on and no weston.ini, so
// a session the user may have is never touched.
#pragma once

#include "process.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <sys/types.h>

namespace harness
{

enum class XServerKind
{
    Xvfb,
    Xwayland,
    Existing, // a display that is already there (the user's): connected to, never started
};
// The kind every XServer of this process is, as the test binary was told (--x-server), and for
// Existing, the display's name.
XServerKind& xServerKind();
std::string& existingDisplay();
// "xvfb" or "xwayland"; nothing for any other name.
std::optional<XServerKind> xServerKindNamed(const std::string& name);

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
    void startWeston(int width, int height);

    pid_t pid_ = -1;
    std::optional<TempDir> runtimeDir_; // Weston's
    pid_t hostPid_ = -1;                // the Xvfb Weston shows on
    std::string hostName_;
    std::string name_;
    Display* display_ = nullptr;
};

} // namespace harness
