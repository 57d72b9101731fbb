// SPDX-License-Identifier: MIT
// The program's entry: sets up the toolkit and the one window, registers the handlers and
// hands the thread to the toolkit's main loop for good.
#include "kernel/kernel.h"
#include "spin/spin.h"

#include <GL/glut.h>

static const char windowTitle[] = "GLUT example for QIRO";

// The toolkit gets a count of 1, so it reads the whole command line as its program name and
// parses none of it as options: a geometry or any other toolkit option has no effect.
static int argCount = 1;
static char* argVector[2] = {nullptr, nullptr};

// The viewport always covers the whole client area, at exactly the size the toolkit reports.
static void reshapeWindow(int width, int height)
{
    glViewport(0, 0, width, height);
}

// Escape ends the process on the spot; every other key is ignored.
static void handleKey(unsigned char key, int, int)
{
    if (key == 27)
        ExitProcess(0);
}

PROGRAM_ENTRY
{
    argVector[0] = GetCommandLineA();
    glutInit(&argCount, argVector);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(352, 288);
    glutCreateWindow(windowTitle);
    glutDisplayFunc(drawFrame);
    glutIdleFunc(drawFrame);
    glutReshapeFunc(reshapeWindow);
    glutKeyboardFunc(handleKey);
    glutMainLoop();

    // The main loop is not expected to come back; if a toolkit ever returns from it, stop here.
    ExitProcess(0);
}
