// SPDX-License-Identifier: MIT
// Prints the command line the kernel layer gives, then ends through it with the status named in
// EXIT_STATUS. Anything after that call, or left to exit handlers, must never appear.
#include "kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main()
{
    std::atexit([] { std::fputs("[exit handler ran]", stdout); });
    const char* line = GetCommandLineA();
    if (write(1, line, std::strlen(line)) < 0)
        return 3;
    std::fputs("[buffered, never flushed]", stdout);
    const char* status = std::getenv("EXIT_STATUS");
    ExitProcess(static_cast<unsigned>(std::strtoul(status ? status : "0", nullptr, 10)));
}
