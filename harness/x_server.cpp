// SPDX-License-Identifier: MIT
#include "x_server.h"

#include "files.h"
#include "input.h"

#include <X11/extensions/XInput.h>

#include <csignal>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace std::chrono_literals;

namespace harness
{

XServerKind& xServerKind()
{
    static XServerKind kind = XServerKind::Xvfb;
    return kind;
}

std::string& existingDisplay()
{
    static std::string name;
    return name;
}

std::optional<XServerKind> xServerKindNamed(const std::string& name)
{
    if (name == "xvfb")
        return XServerKind::Xvfb;
    if (name == "xwayland")
        return XServerKind::Xwayland;
    return std::nullopt;
}

std::optional<XServerKind> kindSeenOn(Display* display)
{
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    std::optional<XServerKind> seen;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = devices[i].name != nullptr ? devices[i].name : "";
        if (name == "Xvfb keyboard")
            seen = XServerKind::Xvfb;
        else if (name.rfind("xwayland-keyboard:", 0) == 0)
            seen = XServerKind::Xwayland;
    }
    if (devices != nullptr)
        XFreeDeviceList(devices);
    return seen;
}

// Windows come and go while the harness looks at them (a toolkit's helper windows, a program
// that just ended); a request about a window that is already gone must not end the test
// process, as Xlib's default handler would. Callers see such failures in the calls' results.
static int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Asks a server to stop, and after a few seconds makes it stop.
static void stop(pid_t server)
{
    ::kill(server, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(server, &status, WNOHANG) == server; }, 5s))
    {
        ::kill(server, SIGKILL);
        waitpid(server, &status, 0);
    }
}

// Weston ends what it started (its Xwayland, its shell's clients) as it stops; anything of its
// process group still running then is ended at once, and every one of them is waited for: this
// process is their subreaper, so they are its children once Weston is gone.
static void stopWeston(pid_t weston)
{
    stop(weston);
    ::kill(-weston, SIGKILL);
    int status = 0;
    while (waitpid(-weston, &status, 0) > 0)
    {
    }
}

// Starts an Xvfb on a display number of its own choosing; its pid and ":N".
static std::pair<pid_t, std::string> startXvfb(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    Spawn xvfb;
    xvfb.argv = {"/usr/bin/Xvfb",
                 "-displayfd",
                 std::to_string(fds[1]),
                 "-nolisten",
                 "tcp",
                 "-noreset",
                 "-screen",
                 "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24"};
    xvfb.env = environmentWith({});
    xvfb.keepFromChild = fds[0];
    pid_t pid = -1;
    try
    {
        pid = spawn(xvfb);
    }
    catch (...)
    {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);

    // Xvfb writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd waiting = {fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&waiting, 1, 10000) > 0)
    {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
    {
        stop(pid);
        throw std::runtime_error("Xvfb did not report a display");
    }
    return {pid, ":" + number.substr(0, number.find('\n'))};
}

// The last lines of a log, for a failure to show.
static std::string tailOf(const std::string& text, int lines = 15)
{
    std::size_t from = text.size();
    for (int n = 0; from > 0; --from)
        if (text[from - 1] == '\n' && from != text.size() && ++n == lines)
            break;
    return text.substr(from);
}

XServer::XServer(int width, int height)
{
    XSetErrorHandler(ignoreXError);
    if (xServerKind() == XServerKind::Existing)
        name_ = existingDisplay();
    else if (xServerKind() == XServerKind::Xwayland)
        startWeston(width, height);
    else
        std::tie(pid_, name_) = startXvfb(width, height);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
    {
        kill();
        throw std::runtime_error("cannot open display " + name_);
    }
    try
    {
        primeInput(display_);
    }
    catch (...)
    {
        kill();
        throw;
    }
}

// Weston on its X11 back end, in a private Xvfb: a compositor with a seat (keyboard and pointer),
// as a desktop's is. Weston's window manager gives an X window the keyboard only when its seat
// activates the window's surface, so a headless Weston, which has no seat, would never let a key
// reach the program.
void XServer::startWeston(int width, int height)
{
    std::tie(hostPid_, hostName_) = startXvfb(width, height);
    runtimeDir_.emplace(); // mkdtemp's: mode 0700, as XDG_RUNTIME_DIR must be
    const std::string log = runtimeDir_->path() + "/weston.log";
    Spawn weston;
    weston.argv = {"/usr/bin/weston",
                   "--backend=x11-backend.so",
                   "--use-pixman",
                   "--no-config",
                   "--xwayland",
                   "--socket=wayland-spin",
                   "--idle-time=0",
                   "--width=" + std::to_string(width),
                   "--height=" + std::to_string(height)};
    weston.log = log; // its log, and what it and its clients print
    weston.env = environmentWith({"XDG_RUNTIME_DIR=" + runtimeDir_->path(), "DISPLAY=" + hostName_},
                                 {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    weston.ownGroup = true; // Xwayland is its child: both end together
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    try
    {
        pid_ = spawn(weston);
    }
    catch (...)
    {
        kill(); // the Xvfb it would have shown on: a constructor that throws has no destructor
        throw;
    }

    // Weston picks the first free display number and logs it once Xwayland's sockets are open
    // (Xwayland itself starts when the first X client connects).
    const std::regex listening(R"(listening on display (:[0-9]+))");
    std::smatch found;
    std::string said;
    bool ended = false;
    int status = 0;
    waitUntil(
        [&]
        {
            said = readFile(log).value_or("");
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            return std::regex_search(said, found, listening) || ended;
        },
        10s, 10ms);
    if (found.empty() || ended)
    {
        if (ended)
        {
            ::kill(-pid_, SIGKILL); // it is reaped; anything it started goes too
            pid_ = -1;
        }
        kill();                            // Weston, if it still runs, and its Xvfb
        said = readFile(log).value_or(""); // all of it, now that it has ended
        throw std::runtime_error(std::string("Weston did not start Xwayland ") +
                                 (ended ? "(it " + describeStatus(status) + ")" : "within 10 s") +
                                 "; the end of its log:\n" + tailOf(said));
    }
    name_ = found[1];
}

XServer::~XServer()
{
    kill();
}

void XServer::kill()
{
    // Our own connection goes first: a server that vanishes under a connection ends the process
    // that holds it (Xlib's I/O error handler).
    if (display_ != nullptr)
    {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (pid_ > 0 && runtimeDir_)
        stopWeston(pid_);
    else if (pid_ > 0)
        stop(pid_);
    if (hostPid_ > 0)
        stop(hostPid_);
    pid_ = hostPid_ = -1;
}

} // namespace harness
