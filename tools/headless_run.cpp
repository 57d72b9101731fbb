// SPDX-License-Identifier: MIT
// headless-run PROGRAM OUTPUT.png [SECONDS]
//
// Starts a private virtual X server, runs PROGRAM on it for a few seconds, saves a PNG of its
// window, then presses Escape and reports how the program ended. Exits 0 only if the window
// appeared, the picture was saved and the program ended with status 0.
#include "input.h"
#include "oracle.h"
#include "png_file.h"
#include "process.h"
#include "screen.h"
#include "window.h"
#include "x_server.h"

#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
using namespace harness;

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s PROGRAM OUTPUT.png [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1], output = argv[2];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    try
    {
        XServer server;
        TempDir logs;
        Spawn what;
        what.argv = {program};
        what.env = environmentWith({"DISPLAY=" + server.name()});
        Process process(what, logs.path());
        const Window window = findWindow(server.display(), oracle::windowTitle, 10s);
        if (window == 0)
        {
            std::fprintf(stderr, "no window appeared; the program said:\n%s\n",
                         process.output().c_str());
            return 1;
        }
        std::printf("window \"%s\" is up on virtual display %s\n", oracle::windowTitle,
                    server.name().c_str());
        // What a person would see after watching it for a while.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto picture = screenshot(server.display(), window);
        if (!picture)
        {
            std::fprintf(stderr, "could not read the window back\n");
            return 1;
        }
        writePng(output, *picture);
        std::printf("saved a %dx%d picture of the window to %s\n", picture->width, picture->height,
                    output.c_str());

        pressKey(server.display(), window, XK_Escape);
        const auto status = process.waitForExit(5s);
        if (!status)
        {
            std::fprintf(stderr, "Escape did not end the program\n");
            return 1;
        }
        std::printf("pressed Escape: the program %s\n", describeStatus(*status).c_str());
        return WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
