// SPDX-License-Identifier: MIT
// spin-check --program=PATH --probe=PATH [--output=DIR] [--shader-cache=DIR] [--preload=PATH]...
//            [--xvfb=PATH]
// spinning-square-check [--output=DIR]   (as the Debian package installs it: its program and
//                                         probe are the installed ones)
//
// Whether this machine's OpenGL and GLUT draw the program exactly, as oracle/check.h defines
// the check. Runs the program on the display DISPLAY names, with that display's GL driver and the
// user's own GL settings and preloads (or, with no DISPLAY, on a private Xvfb only it may use),
// takes the checked frames from inside its process through the frame probe, judges each at the
// framebuffer's bits, resizes the window and judges the next frame drawn at the new size, and
// ends it with Escape. Prints the GL renderer and version and one verdict; on a difference saves
// both pictures as PNG files in DIR (by default the user's cache folder, spinning-square-check in
// it). Exits with the check's outcome: 0 exact, 1 not, 2 could not check.
#include "check.h"
#include "files.h"
#include "input.h"
#include "oracle.h"
#include "picture.h"
#include "png_file.h"
#include "probed.h"
#include "window.h"
#include "xvfb.h"

#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace harness;

namespace
{

// Each line said at once, so that a reader of the output sees where the check is.
void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
void say(const oracle::Text& line)
{
    say(line.c_str());
}
void say(const std::string& line)
{
    say(line.c_str());
}

// The program being checked, for the display's end: Xlib ends a client whose display goes away,
// and the program must not outlive the check.
pid_t checkedProgram = -1;
std::string displayName;

int displayLost(Display*)
{
    say(check::couldNotCheckLine(
        ("the display " + displayName + " closed during the check").c_str()));
    if (checkedProgram > 0)
        ::kill(checkedProgram, SIGKILL);
    _exit(check::couldNotCheck);
}

// How the program ended, after "the program" or "it": "exited with status 0", "was killed by
// signal Segmentation fault".
std::string howItEnded(int status)
{
    return (WIFSIGNALED(status) ? "was " : "") + describeStatus(status);
}

// How the program stopped giving frames, for a frame that never came.
std::string howItStopped(Process& program)
{
    if (const auto status = program.waitForExit(0ms))
        return howItEnded(*status);
    return "was still running but did not draw it in time";
}

// One frame against the exact picture at its angle and bits; on a difference, says so and saves
// both.
bool drawnExactly(const frames::Frame& frame, const std::string& output)
{
    const double angle = static_cast<double>(oracle::angleOfFrame(frame.index));
    const oracle::Verdict verdict = oracle::compare(frame.image, frame.viewport, angle, frame.bits);
    if (verdict.matches)
        return true;
    const std::string seen = output + "/" + check::seenName(frame.index).c_str();
    const std::string expected = output + "/" + check::expectedName(frame.index).c_str();
    writePng(seen, frame.image);
    writePng(expected, verdict.expected);
    say(check::notExactLine(frame.index, verdict.report.c_str()));
    say(check::savedLine(seen.c_str(), expected.c_str()));
    return false;
}

check::Outcome checkProgram(Display* display, const std::string& output)
{
    TempDir dir;
    ProgramRun how;
    how.capture.assign(std::begin(check::frames), std::end(check::frames));
    Spawn what = probedSpawn(how, dir.path());
    what.env.insert(what.env.begin(), "DISPLAY=" + displayName);
    // The X11 path, which this check judges: on a Wayland session the installed command would
    // otherwise open there.
    what.env = environmentWith(what.env, {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    Process program(std::move(what), dir.path());
    checkedProgram = program.pid();

    const Window window = findWindow(display, oracle::windowTitle, 10s);
    if (window == 0)
    {
        say(check::couldNotCheckLine(check::noWindowWhy(program.output().c_str()).c_str()));
        return check::couldNotCheck;
    }
    oracle::ChannelBits bits;
    bool named = false;
    std::uint64_t last = 0; // the last frame judged
    for (const auto k : check::frames)
    {
        const auto frame = capturedFrame(dir.path(), k, program, 20s);
        if (!named)
        {
            if (const auto renderer = probeNote(dir.path(), "gl-renderer", 1s))
            {
                const auto lineBreak = renderer->find('\n');
                say(check::rendererLine(renderer->substr(0, lineBreak).c_str()));
                std::string version = renderer->substr(lineBreak + 1);
                while (!version.empty() && version.back() == '\n')
                    version.pop_back();
                say(check::versionLine(version.c_str()));
            }
            named = true;
        }
        if (!frame)
        {
            // The display going away ends the program too: that is said as such (displayLost).
            XSync(display, False);
            say(check::neverDrawnLine(k, howItStopped(program).c_str()));
            return check::notExact;
        }
        bits = frame->bits;
        last = k;
        if (!drawnExactly(*frame, output))
            return check::notExact;
    }

    resize(display, window, check::resizedWidth, check::resizedHeight);
    unsigned requests = 0;
    const auto resized =
        frameAtSize([&] { return requestedFrame(dir.path(), ++requests, program, 10s); },
                    check::resizedWidth, check::resizedHeight, 10s);
    if (!resized || resized->image.width != check::resizedWidth ||
        resized->image.height != check::resizedHeight)
    {
        if (!program.running())
        {
            say(check::neverDrawnLine((resized ? resized->index : last) + 1,
                                      howItStopped(program).c_str()));
            return check::notExact;
        }
        say(check::couldNotCheckLine(check::resizeRefusedWhy().c_str()));
        return check::couldNotCheck;
    }
    if (!drawnExactly(*resized, output))
        return check::notExact;

    pressKey(display, window, XK_Escape);
    const auto status = program.waitForExit(std::chrono::seconds{check::escapeSeconds});
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    {
        say(check::escapeLine(
            (status ? howItEnded(*status)
                    : "was still running after " + std::to_string(check::escapeSeconds) + " s")
                .c_str()));
        return check::notExact;
    }
    say(check::exactLine(bits));
    return check::exact;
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

// Whether the folder can take the pictures: made if need be (its parents too), and a file
// written into it.
bool writable(const std::string& folder, std::string& why)
{
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    const std::string probe = folder + "/.writable";
    std::FILE* file = std::fopen(probe.c_str(), "w");
    if (file != nullptr && std::fclose(file) == 0 && ::unlink(probe.c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

int usage(const char* name)
{
    std::fprintf(stderr,
                 "usage: %s [--output=DIR] [--program=PATH --probe=PATH] [--shader-cache=DIR] "
                 "[--preload=PATH]... [--xvfb=PATH]\n",
                 name);
    return check::couldNotCheck;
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
        say(check::couldNotCheckLine(
            "no folder for the pictures (HOME is not set): give --output=DIR"));
        return check::couldNotCheck;
    }
    if (std::string why; !writable(output, why))
    {
        say(check::couldNotCheckLine(check::unwritableWhy(output.c_str(), why.c_str()).c_str()));
        return check::couldNotCheck;
    }
    // Frames come from inside the program through the probe, or not at all: never judged without.
    if (::access(run.probe.c_str(), R_OK) != 0)
    {
        say(check::couldNotCheckLine(("there is no frame probe at " + run.probe +
                                      " to take the frames from inside the program")
                                         .c_str()));
        return check::couldNotCheck;
    }
    // The user's own display, driver, GL settings and preloads where there are any.
    told().usersDriverSettings = true;
    if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr)
        told().usersPreload = preload;
    pid_t xvfb = -1;
    try
    {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
        {
            displayName = display;
            say("display: " + displayName + " (yours)");
        }
        else if (::access(run.xvfb.c_str(), X_OK) != 0)
        {
            say(check::couldNotCheckLine(
                ("there is no display (DISPLAY is not set) and no Xvfb (" + run.xvfb +
                 ") to make one: run this where a display is, or install Xvfb")
                    .c_str()));
            return check::couldNotCheck;
        }
        else
        {
            std::tie(xvfb, displayName) = startXvfb(1280, 1024);
            say("display: " + displayName + " (a private Xvfb)");
        }
        Display* display = XOpenDisplay(displayName.c_str());
        if (display == nullptr)
        {
            say(check::couldNotCheckLine(("cannot connect to the display " + displayName).c_str()));
            if (xvfb > 0)
                stopServer(xvfb);
            return check::couldNotCheck;
        }
        XSetIOErrorHandler(displayLost);
        const check::Outcome outcome = checkProgram(display, output);
        XCloseDisplay(display);
        if (xvfb > 0)
            stopServer(xvfb);
        return outcome;
    }
    catch (const std::exception& e)
    {
        say(check::couldNotCheckLine(e.what()));
        if (xvfb > 0)
            stopServer(xvfb);
        return check::couldNotCheck;
    }
}
