// SPDX-License-Identifier: MIT
// A desktop's session for the tests, as a desktop's login makes one: a runtime folder given to
// the ordinary user its compositor runs as (ordinary_user.h), a session bus of its own
// (dbus-daemon) that both we and that user may use, and commands run as that user in it, so that
// a session the user may have is never touched. What it starts ends with it, the bus last.
#pragma once

#include "files.h"
#include "process.h"

#include <memory>
#include <string>
#include <vector>

struct sd_bus;

namespace wayland
{

class DesktopSession
{
  public:
    // `desktop` names it in what it throws.
    DesktopSession(const std::string& desktop, const std::string& dbusDaemon,
                   const std::string& setpriv);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& runtimeDir() const
    {
        return runtime_.path();
    }
    // A command run as the session's user, in the session (its runtime folder its home, the
    // session's bus, nothing of the display this process may have), with these NAME=value too.
    harness::Spawn command(const std::vector<std::string>& words,
                           const std::vector<std::string>& env = {}) const;
    // Starts it for as long as the session lasts, and waits for the socket it makes; throws,
    // with all the session's commands said, if it never makes it or ends.
    harness::Process& start(const harness::Spawn& what, const std::string& socket);
    // Our connection to the session's bus.
    sd_bus* bus() const
    {
        return bus_;
    }
    // What everything it started said.
    std::string log() const;
    // Where the logs of the commands it started are.
    const std::string& logDir() const
    {
        return logs_.path();
    }

  private:
    std::string desktop_;
    harness::TempDir runtime_, logs_;
    std::vector<std::string> asUser_;
    std::vector<std::unique_ptr<harness::Process>> started_;
    sd_bus* bus_ = nullptr;
};

} // namespace wayland
