// SPDX-License-Identifier: MIT
// The kernel services in a web page. A page has no command line: the program's name stands for
// it. Ending the process ends the program: the runtime shuts down, drawing stops for good, and
// the page learns the status through Module.onExit.
#include "kernel/kernel.h"

#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>

static char programName[] = "spinning-square";
static int endingStatus = 0;

char* GetCommandLineA()
{
    return programName;
}

// In a page the toolkit's idle pass, due a few milliseconds later, is all that keeps the program
// going. The exit is made that pass: with nothing else pending, the runtime shuts down there for
// good (-sEXIT_RUNTIME), and Emscripten's callback wrapper around the pass takes the exception
// that the shutdown ends it with.
static void endProgram()
{
    emscripten_force_exit(endingStatus);
}

void ExitProcess(unsigned int status)
{
    endingStatus = static_cast<int>(status);
    glutIdleFunc(endProgram);
    // Back to the page's event loop, not to the toolkit: the caller's frame ends here.
    emscripten_unwind_to_js_event_loop();
}
