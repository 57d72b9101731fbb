// SPDX-License-Identifier: MIT
#include "weston.h"

#include "files.h"
#include "process.h"
#include "told.h"
#include "xvfb.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace harness
{

// The last lines of a log, for a failure to show.
static std::string tailOf(const std::string& text, int lines = 15)
{
    std::size_t from = text.size();
    for (int n = 0; from > 0; --from)
        if (text[from - 1] == '\n' && from != text.size() && ++n == lines)
            break;
    return text.substr(from);
}

// Weston on its X11 back end, in a private Xvfb: a compositor with a seat (keyboard and pointer),
// as a desktop's is. Weston's window manager gives an X window the keyboard only when its seat
// activates the window's surface, so a headless Weston, which has no seat, would never let a key
// reach the program.
Weston::Weston(int width, int height, bool xwayland, int scale)
{
    const auto [host, hostName] = startXvfb(width, height);
    hostPid_ = host;
    hostName_ = hostName;
    const std::string log = runtimeDir_.path() + "/weston.log";
    // Its settings are these alone (not the user's): no panel. The panel's client starts on its
    // own time, and a window mapped before the panel is up is placed as if there were none, its
    // title bar then under the panel, out of the pointer's reach.
    const std::string config = runtimeDir_.path() + "/weston.ini";
    writeWhole(config, {"[shell]\npanel-position=none\n"});
    Spawn weston;
    weston.argv = {told().weston,
                   "--backend=x11-backend.so",
                   "--use-pixman",
                   "--config=" + config,
                   "--socket=wayland-spin",
                   "--idle-time=0",
                   "--width=" + std::to_string(width),
                   "--height=" + std::to_string(height)};
    if (xwayland)
        weston.argv.push_back("--xwayland");
    if (scale != 1)
        weston.argv.push_back("--scale=" + std::to_string(scale));
    weston.log = log; // its log, and what it and its clients print
    weston.env = environmentWith({"XDG_RUNTIME_DIR=" + runtimeDir_.path(), "DISPLAY=" + hostName},
                                 {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    weston.ownGroup = true; // Xwayland is its child: both end together
    // Whatever Weston starts becomes this process's child once Weston is gone, to be waited for.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    try
    {
        pid_ = spawn(weston);
    }
    catch (...)
    {
        stop(); // the Xvfb it would have shown on: a constructor that throws has no destructor
        throw;
    }

    // Weston picks the first free display number and logs it once Xwayland's sockets are open
    // (Xwayland itself starts when the first X client connects); without it, its own socket is
    // what there is to wait for.
    const std::string listening = "listening on display :";
    const std::string socket = runtimeDir_.path() + "/wayland-spin";
    std::string found; // the display's name, ":N"
    std::string said;
    bool ended = false;
    int status = 0;
    waitUntil(
        [&]
        {
            said = readFile(log).value_or("");
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            for (std::size_t at = said.find(listening); at != std::string::npos && found.empty();
                 at = said.find(listening, at + 1))
            {
                const std::size_t digits = at + listening.size();
                const std::size_t end =
                    std::min(said.find_first_not_of("0123456789", digits), said.size());
                if (end > digits)
                    found = said.substr(digits - 1, end - digits + 1); // from its ':'
            }
            if (!xwayland && access(socket.c_str(), F_OK) == 0)
                found = "none";
            return !found.empty() || ended;
        },
        10s, 10ms);
    if (found.empty() || ended)
    {
        if (ended)
        {
            ::kill(-pid_, SIGKILL); // it is reaped; anything it started goes too
            pid_ = -1;
        }
        stop();                            // Weston, if it still runs, and its Xvfb
        said = readFile(log).value_or(""); // all of it, now that it has ended
        throw std::runtime_error(std::string("Weston did not start ") +
                                 (xwayland ? "Xwayland " : "") +
                                 (ended ? "(it " + describeStatus(status) + ")" : "within 10 s") +
                                 "; the end of its log:\n" + tailOf(said));
    }
    if (xwayland)
        display_ = found;
}

std::string Weston::log() const
{
    return readFile(runtimeDir_.path() + "/weston.log").value_or("");
}

Weston::~Weston()
{
    stop();
}

// Weston ends what it started (its Xwayland, its shell's clients) as it stops; anything of its
// process group still running then is ended at once, and every one of them is waited for.
void Weston::stop()
{
    if (pid_ > 0)
    {
        stopServer(pid_);
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(-pid_, &status, 0) > 0)
        {
        }
    }
    if (hostPid_ > 0)
        stopServer(hostPid_);
    pid_ = hostPid_ = -1;
}

} // namespace harness
