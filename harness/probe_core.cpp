// SPDX-License-Identifier: MIT
// The frame probe's work, whichever swap it wraps (frame_probe.cpp wraps glutSwapBuffers on X;
// a platform may wrap its own): counting frames and copying a frame's back buffer, exactly as
// drawn, just before it is shown (frame_file.h has the format).
//
//   PROBE_DIR         where captured frames go (required for any capture)
//   PROBE_FRAMES      frame numbers to capture, counted from 0 ("0,1,100") -> frame-<k>.bin
//   SIGUSR1           capture the next frame drawn -> next-<n>.bin, n = 1, 2, ... per request
//   PROBE_EXIT_AFTER  end the process with status 0 once this many frames have been shown
//
// At the first frame it also writes invocation-name: the program's name as the C library holds
// it (program_invocation_name), which is what the GL driver goes by when it picks settings; and
// gl-renderer: GL's renderer and version strings, a line each, which say what drew the frames;
// and machine: the machine the process runs as (uname's), which says what ran it.
//
// Pixels that GL did not read back (outside the buffer it drew into) keep alpha 0; everything
// it read has alpha 255, as the window has no alpha channel. GL's calls are the module's: it
// links the GL library the program draws through.
#include "probe_core.h"

#include "files.h"
#include "frame_file.h"

#include <GL/gl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{

std::atomic<unsigned> requestedCaptures{0};
unsigned servedCaptures = 0;
std::uint64_t framesShown = 0;
std::uint64_t exitAfter = 0;
std::set<std::uint64_t> wantedFrames;
std::string probeDir;

void onCaptureRequest(int)
{
    requestedCaptures.fetch_add(1);
}

// The handler goes in before main, so that a request can never find the default action (which
// would end the program); it touches nothing that C++ constructors set up.
__attribute__((constructor)) void installHandler()
{
    struct sigaction action = {};
    action.sa_handler = onCaptureRequest;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "frame probe: %s\n", why.c_str());
    std::abort();
}

void readSettings()
{
    if (const char* dir = std::getenv("PROBE_DIR"))
        probeDir = dir;
    if (const char* list = std::getenv("PROBE_FRAMES"))
    {
        const auto frames = frames::parseFrameList(list);
        if (!frames)
            fail(std::string("PROBE_FRAMES is not a list of frame numbers: \"") + list + "\"");
        wantedFrames.insert(frames->begin(), frames->end());
    }
    if (const char* n = std::getenv("PROBE_EXIT_AFTER"))
        exitAfter = std::strtoull(n, nullptr, 10);
    if (probeDir.empty())
        return;
    // Written whole: a reader never sees half of one.
    auto publish = [](const std::string& name, const std::string& text)
    {
        try
        {
            harness::writeWhole(probeDir + "/" + name, {text});
        }
        catch (const std::exception& e)
        {
            fail(e.what());
        }
    };
    auto glText = [](GLenum name)
    {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return std::string(value != nullptr ? value : "");
    };
    publish("invocation-name", program_invocation_name);
    publish("gl-renderer", glText(GL_RENDERER) + "\n" + glText(GL_VERSION) + "\n");
    struct utsname system = {};
    uname(&system);
    publish("machine", system.machine);
}

void capture(const std::string& name, probe::DrawableSize size)
{
    GLint viewport[4] = {}, bits[3] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    unsigned width = 0, height = 0;
    size(width, height);
    // One buffer for the life of the process, so that captures do not add to its memory as
    // time goes on (a soak measures that). Cleared each time: what GL does not read stays 0.
    static std::vector<unsigned char> pixels;
    pixels.assign(std::size_t{width} * height * 4, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    try
    {
        frames::writeFrameFile(probeDir + "/" + name, framesShown,
                               {viewport[0], viewport[1], viewport[2], viewport[3]},
                               {bits[0], bits[1], bits[2]}, static_cast<int>(width),
                               static_cast<int>(height), pixels.data());
    }
    catch (const std::exception& e)
    {
        fail(e.what());
    }
}

} // namespace

void probe::beforeSwap(DrawableSize size)
{
    static bool ready = (readSettings(), true);
    (void)ready;

    if (!probeDir.empty())
    {
        if (wantedFrames.count(framesShown) != 0)
            capture("frame-" + std::to_string(framesShown) + ".bin", size);
        if (requestedCaptures.load() > servedCaptures)
            capture("next-" + std::to_string(++servedCaptures) + ".bin", size);
    }
}

void probe::afterSwap()
{
    ++framesShown;
    if (exitAfter != 0 && framesShown >= exitAfter)
        _exit(0);
}
