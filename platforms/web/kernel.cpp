// SPDX-License-Identifier: MIT
// The kernel services in a web page. A page has no command line: the program's name stands for
// it. Ending the process ends the program: the runtime shuts down, drawing stops for good, and
// the page learns the status through Module.onExit.
#include "kernel/kernel.h"

#include <emscripten.h>

static char programName[] = "spinning-square";

char* GetCommandLineA()
{
    return programName;
}

// The toolkit calls the program only through the runtime's callback wrapper (glut.js), which
// takes the exception the shutdown ends this call with: the caller's frame ends here.
void ExitProcess(unsigned int status)
{
    emscripten_force_exit(static_cast<int>(status));
    __builtin_unreachable();
}
