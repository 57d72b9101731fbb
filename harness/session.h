// SPDX-License-Identifier: MIT
// A program on its own private X server: any command (another platform's build under the loader
// that runs it, say), or the program under test with the frame probe in it, whose frames can then
// be captured by number.
#pragma once

#include "files.h"
#include "frame_file.h"
#include "probed.h"
#include "process.h"
#include "told.h"
#include "x_server.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harness
{

// Any command, run on the session's X server (DISPLAY is put into its environment).
struct Launch
{
    std::vector<std::string> command;
    std::vector<std::string> env; // further NAME=value
};

class Session
{
  public:
    explicit Session(const Launch& launch);

    XServer& server()
    {
        return server_;
    }
    Process& program()
    {
        return *program_;
    }
    Display* display() const
    {
        return server_.display();
    }
    const std::string& dir() const
    {
        return dir_.path();
    }
    // The program's window, found by its exact title once it is viewable; 0 if none in time.
    Window window(Millis timeout = std::chrono::seconds{10});

  protected:
    Session() = default;
    void start(Spawn what, const std::vector<std::string>& unsetEnv = {});

  private:
    TempDir dir_;
    XServer server_;
    std::optional<Process> program_;
    Window window_ = 0;
};

class ProbedSession : public Session
{
  public:
    explicit ProbedSession(const ProgramRun& run = ProgramRun());

    // A frame named in ProgramRun::capture, once the program has drawn it.
    std::optional<frames::Frame> frame(std::uint64_t index,
                                       Millis timeout = std::chrono::seconds{20});
    // The next frame the program draws after this call.
    std::optional<frames::Frame> nextFrame(Millis timeout = std::chrono::seconds{10});
    // The program's name as the C library in it holds it (program_invocation_name, which the GL
    // driver goes by), once it has drawn its first frame.
    std::optional<std::string> invocationName(Millis timeout = std::chrono::seconds{10});
    // GL's renderer and version strings, a line each, once it has drawn its first frame.
    std::optional<std::string> glRenderer(Millis timeout = std::chrono::seconds{10});
    // The machine the program's code runs as ("x86_64", "aarch64": uname's, which qemu gives as
    // the emulated one's), once it has drawn its first frame.
    std::optional<std::string> machine(Millis timeout = std::chrono::seconds{10});
    // The first frame drawn whole at this window size: window, viewport and the buffer GL drew
    // into (every pixel read back from it) all of this size. If none comes in time, the last
    // frame captured, so that a test can show what it saw.
    std::optional<frames::Frame> frameDrawnAtSize(int width, int height,
                                                  Millis timeout = std::chrono::seconds{10});

  private:
    std::set<std::uint64_t> captured_;
    unsigned requests_ = 0;
};

} // namespace harness
