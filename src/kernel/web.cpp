// The kernel services in a web page. A page has no command line: the program's name stands for
// it. Ending the process ends the program: the runtime shuts down, drawing stops for good, and
// the page learns the status through Module.onExit.
#include "kernel.h"

#include <emscripten.h>

static char programName[] = "spinning-square";

char* GetCommandLineA()
{
    return programName;
}

// The toolkit's pending idle timer holds the runtime alive, so a plain exit would only pause it.
// Let go of that hold for the exit, then give it back, so that the timer, when it fires, finds
// the program ended and does nothing.
// clang-format off
EM_JS(void, endProgram, (int status), {
    var held = runtimeKeepaliveCounter;
    runtimeKeepaliveCounter = 0;
    noExitRuntime = false;
    try { exit(status); } finally { runtimeKeepaliveCounter = held; }
});
// clang-format on

void ExitProcess(unsigned int status)
{
    endProgram(static_cast<int>(status));
    __builtin_unreachable();
}
