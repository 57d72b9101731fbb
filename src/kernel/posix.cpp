// The kernel services on Linux.
//
// The command line is taken from the arguments that glibc hands to every start-up constructor,
// not from main: the entry routine then takes nothing from its caller on every system, and no
// file is read. execve lays the argument strings out back to back, each ending in a NUL, so
// turning the NULs between them into spaces joins the whole command line in place: no copy, no
// allocation, no length limit, and it lives as long as the process.
#include "kernel.h"

#include <cstring>
#include <unistd.h>

static char noCommandLine[] = "";
static char* commandLine = noCommandLine;

__attribute__((constructor)) static void joinCommandLine(int argc, char** argv, char**)
{
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return;
    for (int i = 1; i < argc; ++i)
    {
        char* end = argv[i - 1] + std::strlen(argv[i - 1]);
        // Strings that do not follow one another were not laid out by execve; stop joining
        // there rather than overwrite memory that is not ours.
        if (end + 1 != argv[i])
            break;
        *end = ' ';
    }
    commandLine = argv[0];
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
