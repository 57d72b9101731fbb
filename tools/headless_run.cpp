// headless-run PROGRAM OUTPUT.png [SECONDS]
//
// Starts a private virtual X server, runs PROGRAM on it for a few seconds, saves a PNG of its
// window, then presses Escape and reports how the program ended. Exits 0 only if the window
// appeared, the picture was saved and the program ended with status 0.
#include "harness.h"

#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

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
        Process process({program}, {"DISPLAY=" + server.name()}, logs.path());
        const Window window = findWindow(server.display(), "GLUT example for QIRO", 10s);
        if (window == 0)
        {
            std::fprintf(stderr, "no window appeared; the program said:\n%s\n",
                         process.output().c_str());
            return 1;
        }
        std::printf("window \"GLUT example for QIRO\" is up on virtual display %s\n",
                    server.name().c_str());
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
