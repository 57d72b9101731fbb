// SPDX-License-Identifier: MIT
// A private sway for the Wayland build's tests and benchmark: headless (no outputs' hardware,
// no input devices of its own), drawing with pixman, Xwayland off, and the program's window
// floating at the size it asks for with no border, so that the size the compositor is told to
// give the window is the size the program draws at. Its output asks for frames 480 times a
// second unless told otherwise (1440 frames take 3 seconds, not 24). It runs as an ordinary user
// (ordinary_user.h).
#pragma once

#include "files.h"
#include "process.h"

#include <memory>
#include <string>
#include <vector>

namespace wayland
{

struct SwayTools
{
    std::string sway;    // the compositor
    std::string swaymsg; // its command client
    std::string setpriv; // runs it as nobody when we are root
};

class Sway
{
  public:
    // Starts it, its output refreshing this many times a second, and waits for its sockets;
    // throws, with what it said, if it does not come up.
    explicit Sway(const SwayTools& tools, int refreshHz = 480);

    // What a client of this compositor is given: the compositor and nothing of X.
    std::vector<std::string> clientEnv() const;
    // A sway command, as swaymsg sends it; what it answered.
    harness::Finished command(const std::string& text) const;
    harness::Process& process()
    {
        return *sway_;
    }

  private:
    SwayTools tools_;
    harness::TempDir runtime_, logs_;
    std::unique_ptr<harness::Process> sway_;
    std::string socket_, ipc_;
};

} // namespace wayland
