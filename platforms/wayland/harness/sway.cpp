// SPDX-License-Identifier: MIT
#include "sway.h"

#include "ordinary_user.h"
#include "wait.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace wayland
{

// Writes sway's config into its runtime folder, starts sway there and polls the folder until both
// sockets show. The names found, socket_ and ipc_, are what clientEnv and command work from later.
// The constructor returns only with both set, and throws otherwise.
Sway::Sway(const SwayTools& tools, int refreshHz) : tools_(tools)
{
    const std::string dir = runtime_.path();
    {
        // The inner block closes the file, and so flushes it, before sway starts and reads it.
        std::ofstream config(dir + "/config");
        config << "xwayland disable\n"
               << "output * mode --custom 1280x720@" << refreshHz << "Hz\n"
               << "default_border none\n"
               << "default_floating_border none\n"
               << "for_window [app_id=\"spinning-square\"] floating enable\n";
    }
    harness::Spawn what;
    // Empty unless we are root; as root this also changes the folder's owner, so it must come
    // before the start.
    what.argv = asOrdinaryUser(tools_.setpriv, dir);
    what.argv.insert(what.argv.end(), {tools_.sway, "--config", dir + "/config"});
    what.env = harness::environmentWith({"XDG_RUNTIME_DIR=" + dir, "WLR_BACKENDS=headless",
                                         "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                         "HOME=" + dir},
                                        {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XAUTHORITY"});
    sway_ = std::make_unique<harness::Process>(what, logs_.path());
    const bool up = harness::waitUntil(
        [&]
        {
            for (const auto& entry : std::filesystem::directory_iterator(dir))
            {
                const std::string name = entry.path().filename();
                // The socket test passes over the lock file (wayland-1.lock beside wayland-1),
                // which has the same prefix.
                if (entry.is_socket() && name.rfind("wayland-", 0) == 0)
                    socket_ = name;
                else if (entry.is_socket() && name.rfind("sway-ipc.", 0) == 0)
                    ipc_ = entry.path();
            }
            // A sway that has exited ends the wait too, so a failed start is reported without
            // waiting out the 10 seconds.
            return (!socket_.empty() && !ipc_.empty()) || !sway_->running();
        },
        10s, 20ms);
    if (!up || !sway_->running())
        throw std::runtime_error("sway did not start; it said: " + sway_->output());
}

std::vector<std::string> Sway::clientEnv() const
{
    return {"XDG_RUNTIME_DIR=" + runtime_.path(), "WAYLAND_DISPLAY=" + socket_};
}

harness::Finished Sway::command(const std::string& text) const
{
    harness::Spawn what;
    // The socket is named outright, so no SWAYSOCK is needed.
    what.argv = {tools_.swaymsg, "-s", ipc_, text};
    what.env = harness::environmentWith({});
    return harness::runToEnd(what, 10s);
}

} // namespace wayland
