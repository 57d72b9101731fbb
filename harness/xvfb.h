// SPDX-License-Identifier: MIT
// Xvfb, a virtual X server of our own: started on a display number of its own choosing
// (-displayfd), admitting only the clients that hold this process's cookie (x_authority.h),
// stopped when done.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>

namespace harness
{

// Starts an Xvfb with one screen of this size and depth (bits a pixel), once it accepts
// connections; its pid and ":N".
// Throws if it does not start.
std::pair<pid_t, std::string> startXvfb(int width, int height, int depth = 24);

// Asks a server (or any child) to stop, and after a few seconds makes it stop; waits for it.
void stopServer(pid_t server);

} // namespace harness
