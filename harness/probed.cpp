// SPDX-License-Identifier: MIT
#include "probed.h"

#include "files.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace harness
{

Spawn probedSpawn(const ProgramRun& run, const std::string& dir)
{
    if (run.program.empty() || told().probe.empty())
        throw std::logic_error("no program under test, or no frame probe: give the test binary "
                               "--program and --probe");
    std::string preload = told().probe;
    for (const auto& library : run.preloads)
        preload += ":" + library;
    if (!told().usersPreload.empty())
        preload = told().usersPreload + ":" + preload;
    Spawn what;
    what.argv = run.wrapper;
    // Under qemu the preloads are the emulated program's, not the emulator's own: qemu puts
    // them into that program's environment alone (-E). Everything else it passes on.
    if (!told().qemu.empty())
        what.argv.insert(what.argv.end(), {told().qemu, "-E", "LD_PRELOAD=" + preload});
    what.argv.push_back(run.program);
    what.argv.insert(what.argv.end(), run.args.begin(), run.args.end());
    what.env = glDriverEnvironment();
    if (told().qemu.empty())
        what.env.push_back("LD_PRELOAD=" + preload);
    what.env.insert(what.env.end(),
                    {"PROBE_DIR=" + dir, "PROBE_FRAMES=" + frames::frameList(run.capture)});
    if (run.exitAfter != 0)
        what.env.push_back("PROBE_EXIT_AFTER=" + std::to_string(run.exitAfter));
    what.env.insert(what.env.end(), run.env.begin(), run.env.end());
    what.closed = run.closedStreams;
    return what;
}

namespace
{

// The frame file at this path once it is there; nothing if the program ends first.
std::optional<frames::Frame> waitForFrameFile(const std::string& path, Process& program,
                                              Millis timeout)
{
    waitUntil([&] { return !program.running() || std::filesystem::exists(path); }, timeout);
    // A frame written just before the end still counts.
    if (!std::filesystem::exists(path))
        return std::nullopt;
    return frames::readFrame(path);
}

// Every pixel of the frame came from the buffer GL drew into (the probe leaves the rest at
// alpha 0).
bool drawnWhole(const frames::Frame& frame)
{
    for (std::size_t i = 3; i < frame.image.rgba.size(); i += 4)
        if (frame.image.rgba[i] != 255)
            return false;
    return true;
}

} // namespace

std::optional<frames::Frame> capturedFrame(const std::string& dir, std::uint64_t index,
                                           Process& program, Millis timeout)
{
    return waitForFrameFile(dir + "/frame-" + std::to_string(index) + ".bin", program, timeout);
}

std::optional<frames::Frame> requestedFrame(const std::string& dir, unsigned n, Process& program,
                                            Millis timeout)
{
    program.kill(SIGUSR1);
    return askedFrame(dir, n, program, timeout);
}

std::optional<frames::Frame> askedFrame(const std::string& dir, unsigned n, Process& program,
                                        Millis timeout)
{
    return waitForFrameFile(dir + "/next-" + std::to_string(n) + ".bin", program, timeout);
}

std::optional<std::string> probeNote(const std::string& dir, const std::string& name,
                                     Millis timeout)
{
    const std::string path = dir + "/" + name;
    if (!waitUntil([&] { return std::filesystem::exists(path); }, timeout))
        return std::nullopt;
    return readFile(path);
}

std::optional<frames::Frame> frameAtSize(const std::function<std::optional<frames::Frame>()>& next,
                                         int width, int height, Millis timeout, int slack)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<frames::Frame> last;
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto frame = next();
        if (!frame)
            break;
        last = std::move(frame);
        const int w = last->image.width, h = last->image.height;
        if (std::abs(w - width) <= slack && std::abs(h - height) <= slack &&
            last->viewport == oracle::Viewport{0, 0, w, h} && drawnWhole(*last))
            break;
    }
    return last;
}

} // namespace harness
