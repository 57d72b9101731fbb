// SPDX-License-Identifier: MIT
// The kernel services on Linux.
//
// The command line is taken from the arguments that glibc hands to every start-up constructor,
// not from main: the entry routine then takes nothing from its caller on every system, and no
// file is read. It is joined into a copy of its own, made once at start-up in memory mapped for
// it, as a system keeps a process's command line: the arguments themselves stay exactly as the
// kernel laid them out, so that what the C library, the GL driver and /proc/PID/cmdline see of
// the process (its name among them) is what it was started with.
#include "kernel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Passing (argc, argv, envp) to constructors is glibc's; another C library (musl, say) calls
// them with nothing, and this layer would read garbage. Refuse to build there rather than guess.
#if !defined(__GLIBC__)
#error                                                                                             \
    "the command line is taken from glibc's arguments to start-up constructors; port this for another C library"
#endif

static char noCommandLine[] = "";
static char* commandLine = noCommandLine;

// A process started with standard input, output or error closed would have the next file it
// opens (the X connection, say) take that number, and the first message a library prints would
// go into it: into the X protocol stream, where the server then waits for the rest of a request
// that never comes. Each closed one is opened on /dev/null instead, as long-lived programs do.
static void openClosedStandardStreams()
{
    for (int stream = 0; stream <= 2; ++stream)
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF)
        {
            // The lower ones are open by now, so this is the number it gets.
            const int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != stream)
            {
                dup2(opened, stream);
                close(opened);
            }
        }
}

// The arguments joined by single spaces, in a copy made once that lasts as long as the process.
static void copyCommandLine(int argc, char** argv)
{
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return;
    std::size_t length = 0;
    for (int i = 0; i < argc; ++i)
        length += std::strlen(argv[i]) + 1; // and a space after it, or the final NUL
    void* memory =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return; // no memory for it at start-up: an empty command line
    char* line = static_cast<char*>(memory);
    char* end = line;
    for (int i = 0; i < argc; ++i)
    {
        const std::size_t size = std::strlen(argv[i]);
        std::memcpy(end, argv[i], size);
        end += size;
        *end++ = ' ';
    }
    end[-1] = '\0';
    commandLine = line;
}

// Runs before main, before anything else of the program.
__attribute__((constructor)) static void startProcess(int argc, char** argv, char**)
{
    openClosedStandardStreams();
    copyCommandLine(argc, argv);
}

char* GetCommandLineA()
{
    return commandLine;
}

void ExitProcess(unsigned int status)
{
    // No exit handlers, no flushing: the process ends here.
    _exit(static_cast<int>(status));
}
