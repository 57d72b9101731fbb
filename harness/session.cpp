// SPDX-License-Identifier: MIT
#include "session.h"

#include "files.h"
#include "oracle.h"
#include "window.h"

#include <stdexcept>

namespace harness
{

// Runs a program on the session's X server and finds its window; the probed variant also fetches
// frames and notes that the probe leaves in the session's folder. Both constructors go through
// `start`, which settles the environment and creates the process.
Session::Session(const Launch& launch)
{
    Spawn what;
    what.argv = launch.command;
    what.env = launch.env;
    start(std::move(what));
}

void Session::start(Spawn what, const std::vector<std::string>& unsetEnv)
{
    // Put first, so a DISPLAY entry already in the run's environment wins, as the last of a name
    // counts.
    what.env.insert(what.env.begin(), "DISPLAY=" + server_.name());
    // On X: the installed command would open on a Wayland session the tests run in.
    std::vector<std::string> unset = unsetEnv;
    unset.insert(unset.end(), {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    what.env = environmentWith(what.env, unset);
    program_.emplace(std::move(what), dir());
}

Window Session::window(Millis timeout)
{
    // A found window is remembered; while it is 0, each call searches again.
    if (window_ == 0)
        window_ = findWindow(display(), oracle::windowTitle, timeout);
    return window_;
}

ProbedSession::ProbedSession(const ProgramRun& run)
    : captured_(run.capture.begin(), run.capture.end())
{
    start(probedSpawn(run, dir()), run.unsetEnv);
}

std::optional<frames::Frame> ProbedSession::frame(std::uint64_t index, Millis timeout)
{
    // The probe writes numbered files only for the frames in `run.capture`, so waiting for another
    // would just use up the time-out.
    if (captured_.count(index) == 0)
        throw std::logic_error("frame " + std::to_string(index) +
                               " is not among the frames this session captures");
    return capturedFrame(dir(), index, program(), timeout);
}

std::optional<std::string> ProbedSession::invocationName(Millis timeout)
{
    return probeNote(dir(), "invocation-name", timeout);
}

std::optional<std::string> ProbedSession::glRenderer(Millis timeout)
{
    return probeNote(dir(), "gl-renderer", timeout);
}

std::optional<std::string> ProbedSession::machine(Millis timeout)
{
    return probeNote(dir(), "machine", timeout);
}

std::optional<frames::Frame> ProbedSession::nextFrame(Millis timeout)
{
    // The probe's signal handler is in place once the program is far enough to show a window.
    if (window() == 0)
        return std::nullopt;
    // Counted up before use, so the first request waits for next-1.bin, in step with the probe's
    // own count.
    return requestedFrame(dir(), ++requests_, program(), timeout);
}

std::optional<frames::Frame> ProbedSession::frameDrawnAtSize(int width, int height, Millis timeout)
{
    return frameAtSize([&] { return nextFrame(timeout); }, width, height, timeout);
}

} // namespace harness
