// SPDX-License-Identifier: MIT
// spin-check --program=PATH --probe=PATH [--output=DIR] [--shader-cache=DIR] [--preload=PATH]...
//            [--xvfb=PATH]
// spinning-square-check [--output=DIR]   (as the Debian package installs it: its program and
//                                         probe are the installed ones)
//
// Whether this machine's OpenGL and GLUT draw the program exactly. Runs it on the display named
// by DISPLAY, with that display's GL driver and the user's own GL settings and preloads (or, with
// no DISPLAY, on a private Xvfb), captures the frames of checkedFrames and a frame drawn after a
// resize through the frame probe, judges each against the exact picture at the framebuffer's
// depth, and ends it with Escape. Prints the GL renderer and version, then one verdict. On the
// first difference it names the frame and the pixel, seen and expected, and saves both pictures
// as PNG files in DIR (by default the user's cache folder, spinning-square-check in it). Exits
// 0 when every frame is exact, 1 when one is not (or the program fails), 2 when it could not
// check: a wrong command line, no display and no Xvfb, a display that closes, a program that
// shows no window, a folder it cannot write.
#include "input.h"
#include "oracle.h"
#include "picture.h"
#include "png_file.h"
#include "session.h"
#include "window.h"

#include <X11/keysym.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace std::chrono_literals;
using namespace harness;

namespace
{

enum Outcome
{
    exact = 0,
    notExact = 1,
    couldNotCheck = 2
};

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

// The program being checked, for the display's end: Xlib ends a client whose display goes away,
// and the program must not outlive the check.
pid_t checkedProgram = -1;
std::string displayName;

int displayLost(Display*)
{
    std::printf("could not check: the display %s closed during the check\n", displayName.c_str());
    std::fflush(stdout);
    if (checkedProgram > 0)
        ::kill(checkedProgram, SIGKILL);
    _exit(couldNotCheck);
}

// One frame against the exact picture at its angle and depth; on a difference, says so and saves
// both.
bool drawnExactly(const frames::Frame& frame, const std::string& output)
{
    const double angle = static_cast<double>(oracle::angleOfFrame(frame.index));
    const oracle::Verdict verdict = oracle::compare(frame.image, frame.viewport, angle, frame.bits);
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

Outcome check(const std::string& output)
{
    ProbedSession session(
        ProgramRun().capturing({std::begin(checkedFrames), std::end(checkedFrames)}));
    checkedProgram = session.program().pid();
    displayName = session.server().name();
    const Window window = session.window();
    if (window == 0)
    {
        std::printf("could not check: no window titled \"%s\" appeared; the program said:\n%s",
                    oracle::windowTitle, session.program().output().c_str());
        return couldNotCheck;
    }
    const auto renderer = session.glRenderer();
    if (!renderer)
    {
        std::printf("could not check: the program drew no frame; it said:\n%s",
                    session.program().output().c_str());
        return couldNotCheck;
    }
    const auto lineBreak = renderer->find('\n');
    std::printf("GL renderer: %s\nGL version: %s", renderer->substr(0, lineBreak).c_str(),
                renderer->substr(lineBreak + 1).c_str());
    std::printf("display: %s (%s)\n", session.server().name().c_str(),
                told().xServer == XServerKind::Existing ? "yours" : "a private Xvfb");

    oracle::ChannelBits bits;
    for (const auto k : checkedFrames)
    {
        const auto frame = session.frame(k);
        if (!frame)
        {
            // The display going away ends the program too: that is said as such (displayLost).
            XSync(session.display(), False);
            std::printf("frame %llu was never drawn; the program said:\n%s",
                        static_cast<unsigned long long>(k), session.program().output().c_str());
            return notExact;
        }
        bits = frame->bits;
        if (!drawnExactly(*frame, output))
            return notExact;
    }

    resize(session.display(), window, resizedWidth, resizedHeight);
    const auto resized = session.frameDrawnAtSize(resizedWidth, resizedHeight);
    if (!resized || resized->image.width != resizedWidth || resized->image.height != resizedHeight)
    {
        std::printf("could not check: the window did not take the size %dx%d it was given (a "
                    "window manager may refuse it)\n",
                    resizedWidth, resizedHeight);
        return couldNotCheck;
    }
    if (!drawnExactly(*resized, output))
        return notExact;

    pressKey(session.display(), window, XK_Escape);
    const auto status = session.program().waitForExit(5s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    {
        std::printf("Escape did not end it with status 0: it %s\n",
                    status ? describeStatus(*status).c_str() : "was still running after 5 s");
        return notExact;
    }
    std::printf("frames %s and a resize to %dx%d drawn exactly at %s bits; Escape ended it with "
                "status 0\n",
                checkedFramesText().c_str(), resizedWidth, resizedHeight,
                oracle::describe(bits).c_str());
    return exact;
}

// Where the pictures go unless told: the user's cache folder.
std::string defaultOutput()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache != nullptr && *cache == '/')
        return std::string(cache) + "/spinning-square-check";
    if (home != nullptr && *home == '/')
        return std::string(home) + "/.cache/spinning-square-check";
    return "";
}

// Whether the folder can take the pictures: made if need be, and a file written into it.
bool writable(const std::string& folder, std::string& why)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string probe = folder + "/.writable";
    if (!error)
    {
        std::ofstream file(probe);
        if (file << "" && file.flush())
        {
            file.close();
            std::filesystem::remove(probe, error);
            return true;
        }
    }
    why = error ? error.message() : "a file cannot be written there";
    return false;
}

int usage(const char* name)
{
    std::fprintf(stderr,
                 "usage: %s [--output=DIR] [--program=PATH --probe=PATH] [--shader-cache=DIR] "
                 "[--preload=PATH]... [--xvfb=PATH]\n",
                 name);
    return couldNotCheck;
}

} // namespace

int main(int argc, char** argv)
{
    // The installed check's program and probe are the package's.
#ifdef SPIN_CHECK_PROGRAM
    told().program = SPIN_CHECK_PROGRAM;
    told().probe = SPIN_CHECK_PROBE;
#endif
    std::string output = defaultOutput();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool ours = arg.rfind("--program=", 0) == 0 || arg.rfind("--probe=", 0) == 0 ||
                          arg.rfind("--shader-cache=", 0) == 0 || arg.rfind("--preload=", 0) == 0 ||
                          arg.rfind("--xvfb=", 0) == 0;
        if (arg.rfind("--output=", 0) == 0)
            output = arg.substr(std::string("--output=").size());
        else if (!ours || !takeFlag(arg))
            return usage(argv[0]);
    }
    const Told& run = told();
    if (run.program.empty() || run.probe.empty())
    {
        std::fprintf(stderr, "%s: --program and --probe are needed\n", argv[0]);
        return usage(argv[0]);
    }
    if (output.empty())
    {
        std::printf("could not check: no folder for the pictures (HOME is not set): give "
                    "--output=DIR\n");
        return couldNotCheck;
    }
    if (std::string why; !writable(output, why))
    {
        std::printf("could not check: cannot write the pictures into %s: %s\n", output.c_str(),
                    why.c_str());
        return couldNotCheck;
    }
    // The user's own display, driver, GL settings and preloads where there are any.
    told().usersDriverSettings = true;
    if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr)
        told().usersPreload = preload;
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
    {
        told().xServer = XServerKind::Existing;
        told().display = display;
    }
    else if (!std::filesystem::exists(run.xvfb))
    {
        std::printf("could not check: there is no display (DISPLAY is not set) and no Xvfb (%s) "
                    "to make one: run this where a display is, or install Xvfb\n",
                    run.xvfb.c_str());
        return couldNotCheck;
    }
    XSetIOErrorHandler(displayLost);
    try
    {
        return check(output);
    }
    catch (const std::exception& e)
    {
        std::printf("could not check: %s\n", e.what());
        return couldNotCheck;
    }
}
