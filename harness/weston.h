// SPDX-License-Identifier: MIT
// A Weston of our own: with Xwayland in it, which is how a Wayland desktop runs an X program, or
// for Wayland clients alone. It runs on its X11 back end in a private Xvfb (whose screen is its
// output, and whose XTest input reaches its seat), with a private XDG_RUNTIME_DIR and no
// weston.ini, so a session the user may have is never touched; ending it ends everything it
// started.
#pragma once

#include "files.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness
{

class Weston
{
  public:
    // Starts it on a screen of this size, its output at this whole scale, once its Xwayland
    // listens (without Xwayland, once its socket is there); throws, with the end of its log, if
    // it does not.
    Weston(int width, int height, bool xwayland = true, int scale = 1);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Xwayland's display, ":N".
    const std::string& display() const
    {
        return display_;
    }
    // The X display Weston shows on: its screen is Weston's output, its input Weston's seat's.
    const std::string& host() const
    {
        return hostName_;
    }
    // What a Wayland client of it is given.
    std::vector<std::string> clientEnv() const
    {
        return {"XDG_RUNTIME_DIR=" + runtimeDir_.path(), "WAYLAND_DISPLAY=wayland-spin"};
    }
    // Its log, with what its own clients printed.
    std::string log() const;
    // Stops Weston and all it started, then its Xvfb.
    void stop();

  private:
    TempDir runtimeDir_; // XDG_RUNTIME_DIR (mkdtemp's: mode 0700, as it must be)
    pid_t hostPid_ = -1; // the Xvfb Weston shows on
    pid_t pid_ = -1;     // Weston
    std::string display_;
    std::string hostName_;
};

} // namespace harness
