// SPDX-License-Identifier: MIT
// A private Xvfb on a display number of its own choosing (-displayfd), with one connection to it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>

namespace harness
{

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
    pid_t pid() const
    {
        return pid_;
    }
    // Ends the server under whatever runs on it: asks it to stop, and after a few seconds makes
    // it stop.
    void kill();

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

} // namespace harness
