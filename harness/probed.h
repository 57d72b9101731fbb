// SPDX-License-Identifier: MIT
// The program under test with the frame probe in it (frame_probe.cpp), on whatever display it is
// run on: how it is run (ProgramRun), and what the probe gives back from inside its process, read
// from the folder the probe writes into: frames by number as they are drawn, the next frame drawn
// after a request, and the notes it leaves at the first frame. ProbedSession runs it on a private
// X server of its own; the check of a user's GL stack runs it on the user's display or its own
// Xvfb, with no more of the harness than this.
#pragma once

#include "frame_file.h"
#include "process.h"
#include "told.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harness
{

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

// What to start: the program with the probe preloaded and told where to write and what to
// capture, in this folder, under the run's wrapper and environment (DISPLAY is the caller's).
Spawn probedSpawn(const ProgramRun& run, const std::string& dir);

// Frame `index`, once the probe has written it in `dir`; nothing if the program ends first or the
// time runs out.
std::optional<frames::Frame> capturedFrame(const std::string& dir, std::uint64_t index,
                                           Process& program, Millis timeout);
// Asks the probe for the next frame the program draws (request `n`, counted from 1 for each
// program) and waits for it. The probe's signal handler is in place before the program's main
// runs, so that a request never ends the program.
std::optional<frames::Frame> requestedFrame(const std::string& dir, unsigned n, Process& program,
                                            Millis timeout);
// The frame of request `n`, already made, once the program draws it: for a request that went
// unanswered in its time (a window that draws nothing while hidden).
std::optional<frames::Frame> askedFrame(const std::string& dir, unsigned n, Process& program,
                                        Millis timeout);
// A note the probe writes at the first frame ("gl-renderer", "invocation-name", "machine"),
// once it is there.
std::optional<std::string> probeNote(const std::string& dir, const std::string& name,
                                     Millis timeout);
// The first frame drawn whole at this window size (window, viewport and the buffer GL drew into
// all of it), taking frames from `next` until then or the time-out; if none comes in time, the
// last frame taken, so that a caller can show what it saw. With slack, a size that many pixels
// off either way is that size too (a size in the desktop's units, times a screen's fractional
// scale, rounded).
std::optional<frames::Frame> frameAtSize(const std::function<std::optional<frames::Frame>()>& next,
                                         int width, int height, Millis timeout, int slack = 0);

} // namespace harness
