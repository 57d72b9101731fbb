// SPDX-License-Identifier: MIT
#include "desktop_session.h"

#include "ordinary_user.h"
#include "wait.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace wayland
{

// The steps build on each other: asUser_ has to be set before command() puts it in front of the
// daemon's words, and the daemon has to run before the connection is tried.
DesktopSession::DesktopSession(const std::string& desktop, const std::string& dbusDaemon,
                               const std::string& setpriv)
    : desktop_(desktop)
{
    const std::string dir = runtime_.path();
    asUser_ = asOrdinaryUser(setpriv, dir);
    // The bus lets in its user, and us.
    {
        // The inner block closes the stream, so the whole configuration is on disk before the
        // daemon reads it.
        std::ofstream config(dir + "/bus.conf");
        config << "<busconfig><type>session</type><listen>unix:path=" << dir << "/bus</listen>"
               << "<auth>EXTERNAL</auth><policy context=\"default\">"
               << "<allow user=\"" << ordinaryUserName() << "\"/>"
               << (asUser_.empty() ? "" : "<allow user=\"root\"/>")
               << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
               << "</policy></busconfig>\n";
    }
    start(command({dbusDaemon, "--config-file=" + dir + "/bus.conf", "--nofork"}), dir + "/bus");
    // Its socket is there a moment before it listens on it.
    const std::string address = "unix:path=" + dir + "/bus";
    harness::waitUntil(
        [&]
        {
            sd_bus* bus = nullptr;
            // Being a bus client makes sd_bus_start send the Hello that a message bus expects
            // first. Each try takes a new object, and a failed one is dropped below; unref accepts
            // null, should sd_bus_new itself fail.
            if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0)
            {
                bus_ = bus;
                return true;
            }
            sd_bus_unref(bus);
            return false;
        },
        10s, 20ms);
    if (bus_ == nullptr)
        throw std::runtime_error("cannot connect to " + desktop_ + "'s session bus");
}

DesktopSession::~DesktopSession()
{
    sd_bus_flush_close_unref(bus_);
    // Newest first: the daemon was started first, so it outlives whatever uses its bus. A vector's
    // own destructor promises no such order.
    while (!started_.empty())
        started_.pop_back();
}

harness::Spawn DesktopSession::command(const std::vector<std::string>& words,
                                       const std::vector<std::string>& env) const
{
    const std::string dir = runtime_.path();
    harness::Spawn what;
    what.argv = asUser_;
    what.argv.insert(what.argv.end(), words.begin(), words.end());
    std::vector<std::string> all = {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir,
                                    "GSETTINGS_BACKEND=memory",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/bus"};
    all.insert(all.end(), env.begin(), env.end());
    // Nothing of the display this process may have, but what the command is given.
    std::vector<std::string> unset;
    // A name the caller sets is kept: with "WAYLAND_DISPLAY=wayland-spin" in env, WAYLAND_DISPLAY
    // is not unset. The "=" keeps a longer name with the same beginning from matching.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "LD_PRELOAD"})
        if (std::none_of(env.begin(), env.end(),
                         [&](const std::string& entry)
                         { return entry.rfind(std::string(name) + "=", 0) == 0; }))
            unset.push_back(name);
    what.env = harness::environmentWith(all, unset);
    return what;
}

harness::Process& DesktopSession::start(const harness::Spawn& what, const std::string& socket)
{
    // Kept before the wait, so that log() has its output if we throw. The vector holds pointers,
    // so the returned reference stays good as more are started.
    started_.push_back(std::make_unique<harness::Process>(what, logs_.path()));
    harness::Process& process = *started_.back();
    std::error_code ignored;
    // A process that ends also stops the wait, hence the second look at running(): a socket left
    // by a dead process is no success.
    if (!harness::waitUntil(
            [&] { return std::filesystem::exists(socket, ignored) || !process.running(); }, 30s) ||
        !process.running())
        throw std::runtime_error(desktop_ + "'s desktop did not start; it said: " + log());
    return process;
}

std::string DesktopSession::log() const
{
    std::string all;
    for (const auto& process : started_)
        all += process->output();
    return all;
}

} // namespace wayland
