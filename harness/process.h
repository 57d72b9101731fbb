// SPDX-License-Identifier: MIT
// Child processes: one way to start them, and a handle on one whose output is kept.
#pragma once

#include "wait.h"

#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness
{

// This process's environment with the `extra` NAME=value entries put in (replacing any of the
// same names; of several with one name the last counts) and the names in `unset` taken out.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra,
                                         const std::vector<std::string>& unset = {});

// What to start and how: its standard input reads /dev/null; its standard output and error go
// to `log` (appended) or to /dev/null, its standard error to `errorLog` instead if that is
// given; any of the standard streams 0, 1, 2 named in `closed` starts closed instead.
struct Spawn
{
    std::vector<std::string> argv;
    std::string file; // the program to run, when it is not argv[0]
    std::vector<std::string> env;
    std::string log;
    std::string errorLog;
    std::set<int> closed;
    int keepFromChild = -1; // a descriptor of ours that the child must not inherit
    bool ownGroup = false;  // a process group of its own, so that its children can be ended too
};

// Starts it; throws if it cannot.
pid_t spawn(const Spawn& what);

// A child process with its standard output and error kept in a file.
class Process
{
  public:
    // `what.log` is set to a file in `logDir`.
    Process(Spawn what, const std::string& logDir);
    ~Process(); // kills the process if it is still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const
    {
        return pid_;
    }
    bool running();
    // Waits up to the time-out for the process to end; gives its raw wait status.
    std::optional<int> waitForExit(Millis timeout);
    void kill(int signal);
    std::string output() const; // what it wrote to stdout and stderr so far

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string log_;
};

// How a command that was run to its end ended, and what it printed (standard output, and error
// unless the Spawn sends it to a log of its own).
struct Finished
{
    std::optional<int> status; // the raw wait status; nothing if it had to be killed
    std::string output;
};
// Runs it to the end; kills it if it is still running after the time-out.
Finished runToEnd(Spawn what, Millis timeout);

// "exited with status 0", "killed by signal Killed (core dumped)".
std::string describeStatus(int status);

} // namespace harness
