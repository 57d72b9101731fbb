// SPDX-License-Identifier: MIT
// spin-check --program=PATH --probe=PATH --output=DIR [--shader-cache=DIR] [--preload=PATH]...
//
// Whether this machine's OpenGL and GLUT draw the program exactly. Runs it on the display named
// by DISPLAY, with that display's GL driver (or, with no DISPLAY, on a private Xvfb), captures
// the frames of checkedFrames and a frame drawn after a resize through the frame probe, judges
// each against the exact picture, and ends it with Escape. Prints the GL renderer and version, then
// one verdict. On the first difference it names the frame and the pixel, seen and expected,
// saves both pictures as PNG files in DIR and exits 1; 2 for a wrong command line.
#include "input.h"
#include "oracle.h"
#include "picture.h"
#include "png_file.h"
#include "session.h"
#include "window.h"

#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace std::chrono_literals;
using namespace harness;

namespace
{

// The first frame the square is turned in, then a quarter turn and a whole turn.
const std::uint64_t checkedFrames[] = {1, oracle::framesPerTurn / 4, oracle::framesPerTurn};
const int resizedWidth = 500, resizedHeight = 200;

// "1, 360, 1440", for the verdict.
std::string checkedFramesText()
{
    std::string text;
    for (const auto k : checkedFrames)
        text += (text.empty() ? "" : ", ") + std::to_string(k);
    return text;
}

// One frame against the exact picture at its angle; on a difference, says so and saves both.
bool drawnExactly(const frames::Frame& frame, const std::string& output)
{
    const double angle = static_cast<double>(oracle::angleOfFrame(frame.index));
    const oracle::Verdict verdict = oracle::compare(frame.image, frame.viewport, angle);
    if (verdict.matches)
        return true;
    const std::string name = output + "/frame-" + std::to_string(frame.index);
    writePng(name + "-seen.png", frame.image);
    writePng(name + "-expected.png", verdict.expected);
    std::printf("frame %llu is not drawn exactly: %s\nsaved what it drew as %s-seen.png and the "
                "exact picture as %s-expected.png\n",
                static_cast<unsigned long long>(frame.index), verdict.report.c_str(), name.c_str(),
                name.c_str());
    return false;
}

int check(const std::string& output)
{
    ProbedSession session(
        ProgramRun().capturing({std::begin(checkedFrames), std::end(checkedFrames)}));
    const Window window = session.window();
    if (window == 0)
    {
        std::printf("no window titled \"%s\" appeared; the program said:\n%s", oracle::windowTitle,
                    session.program().output().c_str());
        return 1;
    }
    const auto renderer = session.glRenderer();
    if (!renderer)
    {
        std::printf("the program drew no frame; it said:\n%s", session.program().output().c_str());
        return 1;
    }
    const auto lineBreak = renderer->find('\n');
    std::printf("GL renderer: %s\nGL version: %s", renderer->substr(0, lineBreak).c_str(),
                renderer->substr(lineBreak + 1).c_str());
    std::printf("display: %s (%s)\n", session.server().name().c_str(),
                told().xServer == XServerKind::Existing ? "yours" : "a private Xvfb");

    for (const auto k : checkedFrames)
    {
        const auto frame = session.frame(k);
        if (!frame)
        {
            std::printf("frame %llu was never drawn; the program said:\n%s",
                        static_cast<unsigned long long>(k), session.program().output().c_str());
            return 1;
        }
        if (!drawnExactly(*frame, output))
            return 1;
    }

    resize(session.display(), window, resizedWidth, resizedHeight);
    const auto resized = session.frameDrawnAtSize(resizedWidth, resizedHeight);
    if (!resized || resized->image.width != resizedWidth || resized->image.height != resizedHeight)
    {
        std::printf("the window did not take the size %dx%d it was given (a window manager may "
                    "refuse it)\n",
                    resizedWidth, resizedHeight);
        return 1;
    }
    if (!drawnExactly(*resized, output))
        return 1;

    pressKey(session.display(), window, XK_Escape);
    const auto status = session.program().waitForExit(5s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    {
        std::printf("Escape did not end it with status 0: it %s\n",
                    status ? describeStatus(*status).c_str() : "was still running after 5 s");
        return 1;
    }
    std::printf("frames %s and a resize to %dx%d drawn exactly; Escape ended it with status 0\n",
                checkedFramesText().c_str(), resizedWidth, resizedHeight);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool ours = arg.rfind("--program=", 0) == 0 || arg.rfind("--probe=", 0) == 0 ||
                          arg.rfind("--shader-cache=", 0) == 0 || arg.rfind("--preload=", 0) == 0;
        if (arg.rfind("--output=", 0) == 0)
            output = arg.substr(std::string("--output=").size());
        else if (!ours || !takeFlag(arg))
        {
            std::fprintf(stderr,
                         "usage: %s --program=PATH --probe=PATH --output=DIR "
                         "[--shader-cache=DIR] [--preload=PATH]...\n",
                         argv[0]);
            return 2;
        }
    }
    const Told& run = told();
    if (run.program.empty() || run.probe.empty() || output.empty())
    {
        std::fprintf(stderr, "%s: --program, --probe and --output are needed\n", argv[0]);
        return 2;
    }
    // The user's own display and driver where there is one.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
    {
        told().xServer = XServerKind::Existing;
        told().display = display;
    }
    try
    {
        std::filesystem::create_directories(output);
        return check(output);
    }
    catch (const std::exception& e)
    {
        std::printf("%s\n", e.what());
        return 1;
    }
}
