// SPDX-License-Identifier: MIT
// A program on its own private X server: any command (another platform's build under the loader
// that runs it, say), or the program under test with the frame probe in it, whose frames can then
// be captured by number.
#pragma once

#include "files.h"
#include "frame_file.h"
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

// The program under test with the frame probe in it, and how to run it: by default as the binary
// was told (told()).
struct ProgramRun
{
    std::string program = told().program;
    std::vector<std::string> args;
    std::vector<std::string> preloads = told().preloads; // besides the probe
    std::vector<std::string> wrapper;          // run it under this: wrapper..., program, args...
    std::vector<std::string> env = told().env; // further NAME=value
    std::vector<std::string> unsetEnv;         // names to take out of its environment
    std::vector<std::uint64_t> capture;        // frames to capture by number, as they are drawn
    std::uint64_t exitAfter = 0; // ends it with status 0 after this many frames; 0: never
    std::set<int> closedStreams; // standard streams it starts with closed

    ProgramRun& withArgs(std::vector<std::string> a)
    {
        args = std::move(a);
        return *this;
    }
    ProgramRun& capturing(std::vector<std::uint64_t> frames)
    {
        capture = std::move(frames);
        return *this;
    }
    ProgramRun& endingAfter(std::uint64_t frames)
    {
        exitAfter = frames;
        return *this;
    }
    ProgramRun& under(std::vector<std::string> command)
    {
        wrapper = std::move(command);
        return *this;
    }
    ProgramRun& withEnv(std::vector<std::string> entries)
    {
        env.insert(env.end(), entries.begin(), entries.end());
        return *this;
    }
    ProgramRun& withoutEnv(std::vector<std::string> names)
    {
        unsetEnv.insert(unsetEnv.end(), names.begin(), names.end());
        return *this;
    }
    ProgramRun& running(std::string path)
    {
        program = std::move(path);
        return *this;
    }
    ProgramRun& withClosedStreams(std::set<int> streams)
    {
        closedStreams = std::move(streams);
        return *this;
    }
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
    // A file the probe writes at the first frame, once it is there.
    std::optional<std::string> probeNote(const std::string& name, Millis timeout);

    std::set<std::uint64_t> captured_;
    unsigned requests_ = 0;
};

} // namespace harness
