// SPDX-License-Identifier: MIT
#include "x_server.h"

#include "process.h"

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace harness
{

// Windows come and go while the harness looks at them (a toolkit's helper windows, a program
// that just ended); a request about a window that is already gone must not end the test
// process, as Xlib's default handler would. Callers see such failures in the calls' results.
static int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

XServer::XServer(int width, int height)
{
    XSetErrorHandler(ignoreXError);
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
    try
    {
        pid_ = spawn(xvfb);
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
        kill();
        throw std::runtime_error("Xvfb did not report a display");
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
    {
        kill();
        throw std::runtime_error("cannot open display " + name_);
    }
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
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const pid_t server = pid_;
    if (!waitUntil([&] { return waitpid(server, &status, WNOHANG) == server; }, 5s))
    {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

} // namespace harness
