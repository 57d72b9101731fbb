// frame-check FRAME...
//
// Compares captured frames (the frame probe's format: number, viewport, RGBA rows bottom-up)
// with the square computed for each frame's own angle, a quarter degree per frame. Prints what
// it expected and saw for each; exits 0 only if every frame matches. Lets a capture made
// elsewhere (a browser, say) be judged by the same reference picture as the live tests.
#include "harness.h"
#include "picture.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FRAME...\n", argv[0]);
        return 2;
    }
    bool allMatch = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string path = argv[i];
        const auto frame = harness::readFrame(path);
        if (!frame)
        {
            std::printf("%s: not a frame\n", path.c_str());
            allMatch = false;
            continue;
        }
        const auto verdict =
            picture::compare(*frame, picture::angleOfFrame(frame->index), path + "-mismatch");
        std::printf("%s: %s: %s\n", path.c_str(), verdict.matches ? "matches" : "DIFFERS",
                    verdict.report.c_str());
        allMatch = allMatch && verdict.matches;
    }
    return allMatch ? 0 : 1;
}
