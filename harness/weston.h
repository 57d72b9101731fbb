// SPDX-License-Identifier: MIT
// A Weston of our own with Xwayland in it, which is how a Wayland desktop runs an X program. It
// runs on its X11 back end in a private Xvfb, with a private XDG_RUNTIME_DIR and no weston.ini,
// so a session the user may have is never touched; ending it ends everything it started.
#pragma once

#include "files.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace harness
{

class Weston
{
  public:
    // Starts it on a screen of this size, once its Xwayland listens; throws, with the end of its
    // log, if it does not.
    Weston(int width, int height);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Xwayland's display, ":N".
    const std::string& display() const
    {
        return display_;
    }
    // Stops Weston and all it started, then its Xvfb.
    void stop();

  private:
    TempDir runtimeDir_; // XDG_RUNTIME_DIR (mkdtemp's: mode 0700, as it must be)
    pid_t hostPid_ = -1; // the Xvfb Weston shows on
    pid_t pid_ = -1;     // Weston
    std::string display_;
};

} // namespace harness
