// SPDX-License-Identifier: MIT
// spin-check --program=PATH --probe=PATH [--wayland-probe=PATH] [--output=DIR]
//            [--shader-cache=DIR] [--preload=PATH]... [--xvfb=PATH]
// spinning-square-check [--output=DIR]   (as the Debian package installs it: its program and
//                                         probes are the installed ones)
//
// Whether this machine's OpenGL and GLUT draw the program exactly, as oracle/check.h defines
// the check. On X11 (GLX): runs the program on the display DISPLAY names, with that display's GL
// driver and the user's own GL settings and preloads (or, with no DISPLAY, on a private Xvfb only
// it may use). On Wayland (EGL), where the session is Wayland (WAYLAND_DISPLAY set) and the
// program has an EGL probe: on the user's compositor, with DISPLAY left out. Either way it takes
// the checked frames from inside the program's process through the frame probe, judges each at
// the framebuffer's bits, resizes the window and judges the next frame drawn at the new size, and
// ends it with Escape. Prints which path, the GL renderer and version and one verdict; on a
// difference saves both pictures as PNG files in DIR (by default the user's cache folder,
// spinning-square-check in it). Exits with the check's outcome: 0 exact, 1 not, 2 could not check.
#include "check.h"
#include "files.h"
#include "input.h"
#include "oracle.h"
#include "picture.h"
#include "png_file.h"
#include "probed.h"
#include "wait.h"
#include "window.h"
#include "xvfb.h"

#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// What the frame probe said of its own failure (a frame file it cannot write, say), or "": a
// fault of the check's, never the GL's.
std::string probesFault(Process& program)
{
    static const std::string mark = "frame probe: ";
    const std::string said = program.output();
    for (std::size_t at = said.find(mark); at != std::string::npos; at = said.find(mark, at + 1))
        if (at == 0 || said[at - 1] == '\n')
        {
            const auto end = said.find('\n', at);
            return "the frame probe failed: " +
                   said.substr(at + mark.size(), end == std::string::npos ? std::string::npos
                                                                          : end - at - mark.size());
        }
    return "";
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

// What the check does to the window, the one part that differs by path: whether the program's
// window is there (after its first frame), making it the resized size, and typing Escape into it.
// Each says why it could not, or "" when done.
struct WindowActions
{
    std::function<std::string(Process&)> found;
    std::function<void()> stopped; // a frame did not come: anything to learn first
    std::function<std::string()> resize;
    std::function<std::string()> escape;
    bool scales = false; // its window is drawn at the screen's scale (Wayland's)
};

// The program under the check, its frames from inside it through the probe: frames 1, 360 and
// 1440 judged at its bits, then the next frame drawn at the resized size, then Escape.
check::Outcome judgeRun(Process& program, const std::string& dir, const std::string& output,
                        const WindowActions& window)
{
    oracle::ChannelBits bits;
    int pixelWidth = oracle::windowWidth, pixelHeight = oracle::windowHeight; // frame 1's
    bool named = false;
    std::uint64_t last = 0; // the last frame judged
    // Frames come as fast as the display asks for them (60 a second on most screens, where 1080
    // frames take 18 s): a frame is waited for twice as long as the frames before it took, at
    // the least 20 s.
    auto firstAt = std::chrono::steady_clock::now(), lastAt = firstAt;
    for (const auto k : check::frames)
    {
        const auto took = last < 2 ? Millis(0)
                                   : std::chrono::duration_cast<Millis>(lastAt - firstAt) *
                                         static_cast<long>(k - last) / static_cast<long>(last - 1);
        const auto frame = capturedFrame(dir, k, program, std::max<Millis>(20s, 2 * took));
        lastAt = std::chrono::steady_clock::now();
        if (k == check::frames[0])
            firstAt = lastAt;
        if (k == check::frames[0] && !frame && !program.running())
        {
            say(check::couldNotCheckLine(check::noWindowWhy(program.output().c_str()).c_str()));
            return check::couldNotCheck;
        }
        if (!named)
        {
            if (const std::string why = window.found(program); !why.empty())
            {
                say(check::couldNotCheckLine(why.c_str()));
                return check::couldNotCheck;
            }
            if (const auto renderer = probeNote(dir, "gl-renderer", 1s))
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
            window.stopped();
            if (const std::string fault = probesFault(program); !fault.empty())
            {
                say(check::couldNotCheckLine(fault.c_str()));
                return check::couldNotCheck;
            }
            say(check::neverDrawnLine(k, howItStopped(program).c_str()));
            return check::notExact;
        }
        bits = frame->bits;
        if (k == check::frames[0])
        {
            pixelWidth = frame->image.width;
            pixelHeight = frame->image.height;
        }
        last = k;
        if (!drawnExactly(*frame, output))
            return check::notExact;
    }

    if (const std::string why = window.resize(); !why.empty())
    {
        say(check::couldNotCheckLine(why.c_str()));
        return check::couldNotCheck;
    }
    // The window is given the size in the desktop's units: on a screen whose scale it is drawn
    // at (Wayland's), its frames are that times the scale, rounded as the window rounds it. The
    // scale is frame 1's pixels over 352x288, where they are 352x288's shape (a compositor that
    // gave the window another size at first, a tiling one, scales nothing of the check's).
    const bool scaled =
        window.scales &&
        (pixelWidth != oracle::windowWidth || pixelHeight != oracle::windowHeight) &&
        std::abs(pixelWidth * oracle::windowHeight - pixelHeight * oracle::windowWidth) <=
            oracle::windowWidth;
    if (!scaled)
    {
        pixelWidth = oracle::windowWidth;
        pixelHeight = oracle::windowHeight;
    }
    const int resizedWidth = check::resizedWidth * pixelWidth / oracle::windowWidth;
    const int resizedHeight = check::resizedHeight * pixelHeight / oracle::windowHeight;
    unsigned requests = 0;
    const auto resized = frameAtSize([&] { return requestedFrame(dir, ++requests, program, 10s); },
                                     resizedWidth, resizedHeight, 10s, scaled ? 1 : 0);
    if (!resized || std::abs(resized->image.width - resizedWidth) > (scaled ? 1 : 0) ||
        std::abs(resized->image.height - resizedHeight) > (scaled ? 1 : 0))
    {
        if (const std::string fault = probesFault(program); !fault.empty())
        {
            say(check::couldNotCheckLine(fault.c_str()));
            return check::couldNotCheck;
        }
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

    if (const std::string why = window.escape(); !why.empty())
    {
        say(check::couldNotCheckLine(why.c_str()));
        return check::couldNotCheck;
    }
    const auto status = program.waitForExit(std::chrono::seconds{check::escapeSeconds});
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    {
        say(check::escapeLine(
            (status ? howItEnded(*status)
                    : "was still running after " + std::to_string(check::escapeSeconds) + " s")
                .c_str()));
        return check::notExact;
    }
    say(check::exactLine(bits, pixelWidth, pixelHeight));
    return check::exact;
}

// On X: the window found, resized and typed into from outside, as any X client may.
check::Outcome checkOnX11(Display* display, const std::string& output)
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

    Window window = 0;
    WindowActions actions;
    actions.found = [&](Process& running) -> std::string
    {
        window = findWindow(display, oracle::windowTitle, 10s);
        if (window != 0)
            return std::string();
        // The display going away ends the program too: that is said as such (displayLost).
        XSync(display, False);
        return check::noWindowWhy(running.output().c_str()).c_str();
    };
    actions.stopped = [&] { XSync(display, False); };
    actions.resize = [&]
    {
        resize(display, window, check::resizedWidth, check::resizedHeight);
        return std::string();
    };
    actions.escape = [&]
    {
        pressKey(display, window, XK_Escape);
        return std::string();
    };
    return judgeRun(program, dir.path(), output, actions);
}

// What the EGL probe was asked, done: "" once it has taken the ask, or why it could not.
std::string askedProbe(Process& program, const std::string& dir, const std::string& ask)
{
    writeWhole(dir + "/ask", {ask});
    const bool taken = waitUntil([&] { return ::access((dir + "/ask").c_str(), F_OK) != 0; }, 10s);
    if (const auto refused = probeNote(dir, "ask-refused", 0ms))
        return "the program could not be asked to " + ask + ": " +
               refused->substr(0, refused->find('\n'));
    if (taken)
        return "";
    // Not taken: its probe could not say why not, or it drew no more.
    if (const std::string fault = probesFault(program); !fault.empty())
        return fault;
    return "the program neither took nor refused the ask to " + ask + " in 10 s";
}

// On Wayland, where no client may resize or type into another's window: the program is asked
// from inside, through the EGL probe (its configure event, its key), on the user's compositor.
// DISPLAY is left out, so that it cannot open on X11 instead.
check::Outcome checkOnWayland(const std::string& output)
{
    TempDir dir;
    ProgramRun how;
    how.capture.assign(std::begin(check::frames), std::end(check::frames));
    Spawn what = probedSpawn(how, dir.path());
    what.env = environmentWith(what.env, {"DISPLAY", "XAUTHORITY"});
    Process program(std::move(what), dir.path());
    checkedProgram = program.pid();

    WindowActions actions;
    actions.found = [](Process&) { return std::string(); };
    actions.stopped = [] {};
    actions.resize = [&]
    {
        return askedProbe(program, dir.path(),
                          "resize " + std::to_string(check::resizedWidth) + " " +
                              std::to_string(check::resizedHeight));
    };
    actions.escape = [&] { return askedProbe(program, dir.path(), "key Escape"); };
    actions.scales = true;
    return judgeRun(program, dir.path(), output, actions);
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
                 "usage: %s [--output=DIR] [--program=PATH --probe=PATH] [--wayland-probe=PATH] "
                 "[--shader-cache=DIR] [--preload=PATH]... [--xvfb=PATH]\n",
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
    // The EGL probe for the Wayland path, where the program has one (the package's command).
#ifdef SPIN_CHECK_WAYLAND_PROBE
    std::string waylandProbe = SPIN_CHECK_WAYLAND_PROBE;
#else
    std::string waylandProbe;
#endif
    std::string output = defaultOutput();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--wayland-probe=", 0) == 0)
        {
            waylandProbe = arg.substr(std::string("--wayland-probe=").size());
            continue;
        }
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
    // A Wayland session, as the program decides it, is checked on Wayland where the program can
    // be probed there; WAYLAND_DISPLAY= asks for X11, as it does of the program.
    const auto isSet = [](const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool onWayland =
        !waylandProbe.empty() && (isSet("WAYLAND_DISPLAY") || isSet("WAYLAND_SOCKET"));
    if (onWayland)
        told().probe = waylandProbe;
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
    if (onWayland)
    {
        say("path: on Wayland (EGL)");
        const char* name = std::getenv("WAYLAND_DISPLAY");
        say(std::string("display: ") +
            (name != nullptr && *name != '\0' ? name : "WAYLAND_SOCKET") + " (yours)");
        try
        {
            return checkOnWayland(output);
        }
        catch (const std::exception& e)
        {
            say(check::couldNotCheckLine(e.what()));
            return check::couldNotCheck;
        }
    }
    say("path: on X11 (GLX)");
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
        const check::Outcome outcome = checkOnX11(display, output);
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
