// SPDX-License-Identifier: MIT
#include "process.h"

#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Starts child processes and follows them to their end. `spawn` turns a `Spawn` into a
// `posix_spawn` call, and `Process` adds a log file, signals and the wait status. The child is
// reaped in `running()`, on which waiting, killing and destruction all rely. `environmentWith`
// builds a full environment for a caller to put in a `Spawn`, as `spawn` passes on only the
// entries it is given.
extern char** environ;

namespace harness
{

namespace fs = std::filesystem;

std::vector<std::string> environmentWith(const std::vector<std::string>& extra,
                                         const std::vector<std::string>& unset)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    // Of several entries with one name, the last is the one that counts.
    std::vector<std::string> added;
    // Walking backwards meets the last entry of a name first, and inserting at the front restores
    // the order: A=1, B=2, A=3 becomes B=2, A=3.
    for (auto x = extra.rbegin(); x != extra.rend(); ++x)
    {
        bool later = false;
        for (const auto& a : added)
            later = later || nameOf(a) == nameOf(*x);
        if (!later)
            added.insert(added.begin(), *x);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        bool dropped = false;
        for (const auto& x : added)
            dropped = dropped || nameOf(x) == nameOf(entry);
        for (const auto& u : unset)
            dropped = dropped || u == nameOf(entry);
        if (!dropped)
            env.push_back(entry);
    }
    // `unset` also beats `extra`: a name in both ends up absent.
    for (const auto& x : added)
    {
        bool unwanted = false;
        for (const auto& u : unset)
            unwanted = unwanted || u == nameOf(x);
        if (!unwanted)
            env.push_back(x);
    }
    return env;
}

// The pointers refer into `strings`, which must outlive them unchanged; the closing null ends the
// array as `posix_spawn` expects.
static std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const Spawn& what)
{
    std::vector<std::string> args = what.argv, vars = what.env;
    auto argp = pointers(args);
    auto envp = pointers(vars);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (what.keepFromChild >= 0)
        posix_spawn_file_actions_addclose(&actions, what.keepFromChild);
    const std::string output = what.log.empty() ? "/dev/null" : what.log;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Descriptor 1 is already open at this point, so both streams share one open file and its
    // append position.
    if (what.errorLog.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, what.errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order added. Closing last means that with 1 in `closed`, descriptor
    // 2 has already been duplicated from it and still reaches the log.
    for (int stream : what.closed)
        posix_spawn_file_actions_addclose(&actions, stream);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (what.ownGroup)
    {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // `posix_spawn` does not search PATH, so this must be a path. `argv` may not be empty when
    // `file` is.
    const std::string& file = what.file.empty() ? args[0] : what.file;
    const int rc = posix_spawn(&pid, file.c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + file + ": " + std::strerror(rc));
    return pid;
}

Process::Process(Spawn what, const std::string& logDir) : log_(logDir + "/output.log")
{
    what.log = log_;
    pid_ = spawn(what);
}

// Waiting after SIGKILL reaps the child, so that it does not stay behind as a zombie.
Process::~Process()
{
    if (running())
    {
        ::kill(pid_, SIGKILL);
        waitForExit(5s);
    }
}

bool Process::running()
{
    // `waitpid` hands out a status once, so it is kept in `status_` and the pid is not asked about
    // again.
    if (status_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
    return !status_;
}

// On a time-out the result is empty and the child keeps running.
std::optional<int> Process::waitForExit(Millis timeout)
{
    waitUntil([this] { return !running(); }, timeout);
    return status_;
}

void Process::kill(int signal)
{
    // Once reaped, the pid may belong to another process, so no signal is sent then.
    if (running())
        ::kill(pid_, signal);
}

std::string Process::output() const
{
    return readFile(log_).value_or("");
}

Finished runToEnd(Spawn what, Millis timeout)
{
    // Declared before `process`, so the folder outlives it; the output is read before either is
    // destroyed.
    TempDir logs;
    Process process(std::move(what), logs.path());
    const auto status = process.waitForExit(timeout);
    return {status, process.output()};
}

std::string describeStatus(int status)
{
    // On Linux a raw status of 256 gives "exited with status 1".
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status)) +
               (WCOREDUMP(status) ? " (core dumped)" : "");
    return "wait status " + std::to_string(status);
}

} // namespace harness
