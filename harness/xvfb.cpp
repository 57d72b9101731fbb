// SPDX-License-Identifier: MIT
#include "xvfb.h"

#include "process.h"
#include "told.h"
#include "x_authority.h"

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace harness
{

// Starts Xvfb servers and ends server processes. startXvfb gives Xvfb the write end of a pipe and
// reads the display number back from it, so the name it returns belongs to a server that already
// accepts connections. The caller owns the returned pid and must end it with stopServer, which
// also reaps it.
void stopServer(pid_t server)
{
    ::kill(server, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(server, &status, WNOHANG) == server; }, 5s))
    {
        ::kill(server, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie.
        waitpid(server, &status, 0);
    }
}

std::pair<pid_t, std::string> startXvfb(int width, int height, int depth)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    Spawn xvfb;
    // Only the clients of this process, and those it starts, may connect.
    const std::string& authority = privateAuthority();
    xvfb.argv = {told().xvfb,
                 "-auth",
                 authority,
                 "-displayfd",
                 std::to_string(fds[1]),
                 "-nolisten",
                 "tcp",
                 "-noreset",
                 "-screen",
                 "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x" +
                     std::to_string(depth)};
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
    // With our copy of the write end closed, read returns 0 if Xvfb exits early, instead of poll
    // waiting out its time.
    close(fds[1]);

    // Xvfb writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd waiting = {fds[0], POLLIN, 0};
    // The number may arrive in pieces, and the 10 seconds apply to each wait.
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
        stopServer(pid);
        throw std::runtime_error("Xvfb did not report a display");
    }
    // "7\n" becomes ":7".
    return {pid, ":" + number.substr(0, number.find('\n'))};
}

} // namespace harness
