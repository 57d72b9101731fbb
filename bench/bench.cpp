// SPDX-License-Identifier: MIT
// spin-bench [--quick] [--program PATH]
//
// The program against the practical limit (the same frames on raw Xlib + GLX), on one private
// Xvfb, with the same frame counter preloaded into both: instructions per frame under callgrind,
// frames per second, time to the first frame (warm and cold shader cache) and peak RSS, each as
// a ratio program / reference from the same run; glxgears at the same size as a peer's figure;
// and the sizes of the binaries. Prints one table. Instructions per frame are counted within
// each run over a span of frames well after its start, and compared only when every run showed
// each of those frames, all by the same call; otherwise the table says why, and the exit status
// is 1.
#include "callgrind_span.h"
#include "files.h"
#include "oracle.h"
#include "process.h"
#include "x_server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <poll.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace
{

struct RunResult
{
    double firstFrameMs = 0; // exec to the first swap
    double framesPerSecond = 0;
    long peakRssKib = 0;
};

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// This process's environment for a run: its own display, one driver thread and shader cache,
// and none of the settings a run of ours may have left behind.
std::vector<std::string> baseEnvironment(const std::string& display, const std::string& cache)
{
    return harness::environmentWith(
        {"DISPLAY=" + display, "LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + cache},
        {"LD_PRELOAD", "BENCH_FRAMES", "BENCH_TIMES_FD"});
}

// Runs one command for `frames` frames; the preloaded counter ends it and reports the times.
RunResult run(std::vector<std::string> argv, const std::string& display, const std::string& cache,
              long frames, const std::vector<std::string>& counting = {})
{
    int times[2];
    if (pipe(times) != 0)
        throw std::runtime_error("pipe");
    auto env = baseEnvironment(display, cache);
    env.push_back("LD_PRELOAD=" + std::string(BENCH_FRAME_LIMIT));
    env.push_back("BENCH_FRAMES=" + std::to_string(frames));
    env.push_back("BENCH_TIMES_FD=" + std::to_string(times[1]));
    env.insert(env.end(), counting.begin(), counting.end());
    harness::Spawn what;
    what.argv = std::move(argv);
    what.env = std::move(env);
    what.keepFromChild = times[0];
    const long long started = monotonicNs();
    const pid_t pid = harness::spawn(what);
    close(times[1]);
    // Its report, until it ends; one that never shows its N-th frame (it never swaps, say) is
    // ended after a time no run of ours comes near, even under callgrind on two cores.
    const long long deadline = started + 20LL * 60 * 1000000000;
    std::string text;
    char buffer[256];
    for (;;)
    {
        pollfd ready{times[0], POLLIN, 0};
        const long long left = (deadline - monotonicNs()) / 1000000;
        if (left <= 0 || poll(&ready, 1, static_cast<int>(std::min(left, 1000LL))) < 0)
        {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(times[0]);
            throw std::runtime_error(what.argv[0] + " did not show " + std::to_string(frames) +
                                     " frames within 20 minutes");
        }
        if (ready.revents == 0)
            continue;
        const ssize_t n = read(times[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(times[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    long long first = 0, last = 0;
    std::istringstream lines(text);
    std::string word;
    long long value = 0;
    while (lines >> word >> value)
        (word == "first" ? first : last) = value;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || first == 0 || last == 0)
        throw std::runtime_error(what.argv[0] + " did not run to " + std::to_string(frames) +
                                 " frames (" + harness::describeStatus(status) + ", reported \"" +
                                 text + "\")");
    RunResult r;
    r.firstFrameMs = static_cast<double>(first - started) / 1e6;
    r.framesPerSecond = static_cast<double>(frames - 1) / (static_cast<double>(last - first) / 1e9);
    r.peakRssKib = usage.ru_maxrss;
    return r;
}

// The calls that put a frame on the window: Mesa's software driver shows each one with the
// first through shared memory, or with the second when the X server cannot share it.
const std::vector<std::string> showingCalls = {"XShmPutImage", "XPutImage"};

// A binary under callgrind, counted in one process: from right after frame `from`, a span of
// `every` frames after another up to frame `to`.
std::vector<bench::Span> countedSpans(const std::string& binary, const std::string& display,
                                      const std::string& cache, long from, long every, long to,
                                      const std::string& scratch)
{
    fs::create_directories(scratch);
    const std::string out = scratch + "/callgrind.out";
    run({"/usr/bin/valgrind", "--tool=callgrind", "--smc-check=all-non-file",
         "--callgrind-out-file=" + out, binary},
        display, cache, to,
        {"BENCH_COUNT_FROM=" + std::to_string(from), "BENCH_COUNT_EVERY=" + std::to_string(every)});
    std::vector<bench::Span> spans;
    for (long k = 1; k <= (to - from) / every; ++k)
        spans.push_back(bench::readSpan(out + "." + std::to_string(k), showingCalls));
    return spans;
}

// The showing calls a span made, "XShmPutImage" or "XShmPutImage and XPutImage".
std::string shownBy(const bench::Span& span)
{
    std::string calls;
    for (const auto& [call, count] : span.shown)
        if (count > 0)
            calls += (calls.empty() ? "" : " and ") + call;
    return calls.empty() ? "no call" : calls;
}

// What is wrong with counting these runs as the same work per frame, if anything: each span
// must show exactly its frames, and all runs of both binaries by the same call.
std::vector<std::string> differences(const std::vector<std::vector<bench::Span>>& runs, long every)
{
    std::vector<std::string> wrong;
    const std::string way = shownBy(runs.front().front());
    for (const auto& spans : runs)
        for (const auto& span : spans)
        {
            long shown = 0;
            for (const auto& [call, count] : span.shown)
                shown += count;
            if (shown != every)
                wrong.push_back("a span of " + std::to_string(every) + " frames showed " +
                                std::to_string(shown) + " (by " + shownBy(span) + ")");
            else if (shownBy(span) != way)
                wrong.push_back("frames shown by " + shownBy(span) + " in one run, by " + way +
                                " in another");
        }
    return wrong;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pairs
{
    std::vector<double> program, reference, ratio;
};

void row(const char* what, double program, double reference, const char* unit, double ratio,
         const std::string& spread, const char* target)
{
    std::printf("| %-28s | %12.1f %-4s | %12.1f %-4s | %6.3f %-20s | %-8s |\n", what, program, unit,
                reference, unit, ratio, spread.c_str(), target);
}

std::string spreadOf(const std::vector<double>& ratios)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.3f to %.3f)",
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    return text;
}

long fileSize(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    std::string program = BENCH_PROGRAM;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i]; // another build of the program, to compare before and after
        else
        {
            std::fprintf(stderr, "usage: %s [--quick] [--program PATH]\n", argv[0]);
            return 2;
        }
    }
    const std::string reference = BENCH_REFERENCE;
    const int pairs = quick ? 3 : 7;
    const long fpsFrames = quick ? 1000 : 4000;
    // Instructions are counted within each process, from well after the first frames, where the
    // driver compiles what it draws with or loads it from its shader cache: under callgrind,
    // which shows the driver a processor of its own, a cache filled by the native runs does not
    // serve, and which of several runs at once compiles depends on which starts first.
    const long countFrom = 1500, countEvery = 100, countTo = quick ? 2000 : 2500;

    harness::TempDir scratch;
    harness::XServer server;
    const std::string warmCache = scratch.path() + "/warm-cache";
    fs::create_directories(warmCache);
    // Fill the warm cache once for each.
    run({program}, server.name(), warmCache, 10);
    run({reference}, server.name(), warmCache, 10);

    Pairs fps, warm, cold, rss;
    for (int i = 0; i < pairs; ++i)
    {
        const RunResult p = run({program}, server.name(), warmCache, fpsFrames);
        const RunResult r = run({reference}, server.name(), warmCache, fpsFrames);
        fps.program.push_back(p.framesPerSecond);
        fps.reference.push_back(r.framesPerSecond);
        fps.ratio.push_back(p.framesPerSecond / r.framesPerSecond);
        warm.program.push_back(p.firstFrameMs);
        warm.reference.push_back(r.firstFrameMs);
        warm.ratio.push_back(p.firstFrameMs / r.firstFrameMs);
        rss.program.push_back(static_cast<double>(p.peakRssKib) / 1024.0);
        rss.reference.push_back(static_cast<double>(r.peakRssKib) / 1024.0);
        rss.ratio.push_back(static_cast<double>(p.peakRssKib) / static_cast<double>(r.peakRssKib));

        const std::string coldP = scratch.path() + "/cold-p" + std::to_string(i);
        const std::string coldR = scratch.path() + "/cold-r" + std::to_string(i);
        const RunResult pc = run({program}, server.name(), coldP, 2);
        const RunResult rc = run({reference}, server.name(), coldR, 2);
        cold.program.push_back(pc.firstFrameMs);
        cold.reference.push_back(rc.firstFrameMs);
        cold.ratio.push_back(pc.firstFrameMs / rc.firstFrameMs);
    }

    // Instruction counts do not depend on what else runs, so the runs go at once: three of each.
    const std::string cg = scratch.path();
    auto counted = [&](const std::string& binary, const std::string& name)
    {
        std::vector<std::future<std::vector<bench::Span>>> runs;
        for (int i = 0; i < 3; ++i)
        {
            const std::string dir = cg + "/" + name + std::to_string(i);
            runs.push_back(std::async(std::launch::async,
                                      [=, &server, &warmCache] {
                                          return countedSpans(binary, server.name(), warmCache,
                                                              countFrom, countEvery, countTo, dir);
                                      }));
        }
        return runs;
    };
    auto programRuns = counted(program, "p");
    auto referenceRuns = counted(reference, "r");
    std::vector<std::vector<bench::Span>> allRuns;
    auto perFrame = [&](std::vector<std::future<std::vector<bench::Span>>>& runs)
    {
        std::vector<double> counts;
        for (auto& run : runs)
        {
            allRuns.push_back(run.get());
            double total = 0;
            for (const bench::Span& span : allRuns.back())
                total += span.instructions;
            counts.push_back(total / static_cast<double>(countTo - countFrom));
        }
        return counts;
    };
    const std::vector<double> programCounts = perFrame(programRuns);
    const std::vector<double> referenceCounts = perFrame(referenceRuns);
    // The same binary counts the same every time, to a thousandth; otherwise the figure is not
    // one.
    std::vector<std::string> wrong = differences(allRuns, countEvery);
    for (const auto* counts : {&programCounts, &referenceCounts})
    {
        const double low = *std::min_element(counts->begin(), counts->end());
        const double high = *std::max_element(counts->begin(), counts->end());
        if (high > low * 1.001)
            wrong.push_back("one binary's runs counted from " + std::to_string(low) + " to " +
                            std::to_string(high) + " instructions a frame");
    }
    const double programPerFrame = median(programCounts);
    const double referencePerFrame = median(referenceCounts);

    std::vector<double> gears;
    for (int i = 0; i < pairs; ++i)
        gears.push_back(
            run({"/usr/bin/glxgears", "-geometry",
                 std::to_string(oracle::windowWidth) + "x" + std::to_string(oracle::windowHeight)},
                server.name(), warmCache, fpsFrames)
                .framesPerSecond);

    std::printf("| %-28s | %17s | %17s | %-27s | %-8s |\n", "measure", "spinning-square",
                "reference", "ratio, median (min to max)", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(19, '-').c_str(),
                std::string(19, '-').c_str(), std::string(29, '-').c_str(),
                std::string(10, '-').c_str());
    if (wrong.empty())
        row("instructions per frame", programPerFrame / 1000.0, referencePerFrame / 1000.0, "k",
            programPerFrame / referencePerFrame, "(callgrind)", "<= 1.01");
    else
        std::printf("| %-28s | %-84s |\n", "instructions per frame",
                    "not comparable: the runs did not do the same work per frame (below)");
    row("frames per second", median(fps.program), median(fps.reference), "", median(fps.ratio),
        spreadOf(fps.ratio), ">= 0.98");
    row("first frame, warm cache", median(warm.program), median(warm.reference), "ms",
        median(warm.ratio), spreadOf(warm.ratio), "<= 1.05");
    row("first frame, cold cache", median(cold.program), median(cold.reference), "ms",
        median(cold.ratio), spreadOf(cold.ratio), "<= 1.05");
    row("peak RSS", median(rss.program), median(rss.reference), "MiB", median(rss.ratio),
        spreadOf(rss.ratio), "<= 1.05");
    std::printf("\nglxgears at %dx%d on the same server: %.0f frames per second (median of %d)\n",
                oracle::windowWidth, oracle::windowHeight, median(gears), pairs);

    const std::string stripped = scratch.path() + "/spinning-square.stripped";
    harness::Spawn strip;
    strip.argv = {"/usr/bin/strip", "-o", stripped, program};
    strip.env = harness::environmentWith({});
    const harness::Finished stripping = harness::runToEnd(strip, 60s);
    if (stripping.status && WIFEXITED(*stripping.status) && WEXITSTATUS(*stripping.status) == 0)
        std::printf("spinning-square, stripped: %ld bytes\n", fileSize(stripped));
    std::printf("%d runs of %ld frames each for frames per second; callgrind: median of 3 runs "
                "each, frames %ld to %ld counted in the run itself, every span of %ld shown by %s;"
                " LP_NUM_THREADS=1; %u cores\n",
                pairs, fpsFrames, countFrom + 1, countTo, countEvery,
                wrong.empty() ? shownBy(allRuns.front().front()).c_str() : "different calls",
                std::thread::hardware_concurrency());
    for (const auto& why : wrong)
        std::printf("instructions per frame not compared: %s\n", why.c_str());
    return wrong.empty() ? 0 : 1;
}
