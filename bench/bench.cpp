// SPDX-License-Identifier: MIT
// spin-bench [--quick] [--program PATH]
//
// The program against the practical limit (the same frames on raw Xlib + GLX), on one private
// Xvfb, with the same frame counter preloaded into both: instructions per frame under callgrind,
// frames per second, time to the first frame (warm and cold shader cache) and peak RSS, each as
// a ratio program / reference from the same run; glxgears at the same size as a peer's figure;
// and the sizes of the binaries. Prints one table.
#include "files.h"
#include "oracle.h"
#include "process.h"
#include "x_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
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
              long frames)
{
    int times[2];
    if (pipe(times) != 0)
        throw std::runtime_error("pipe");
    auto env = baseEnvironment(display, cache);
    env.push_back("LD_PRELOAD=" + std::string(BENCH_FRAME_LIMIT));
    env.push_back("BENCH_FRAMES=" + std::to_string(frames));
    env.push_back("BENCH_TIMES_FD=" + std::to_string(times[1]));
    harness::Spawn what;
    what.argv = std::move(argv);
    what.env = std::move(env);
    what.keepFromChild = times[0];
    const long long started = monotonicNs();
    const pid_t pid = harness::spawn(what);
    close(times[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(times[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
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

// Instructions the whole run took under callgrind.
double instructions(const std::string& program, const std::string& display,
                    const std::string& cache, long frames, const std::string& scratch)
{
    fs::create_directories(scratch);
    const std::string out = scratch + "/callgrind-" + std::to_string(frames) + ".out";
    run({"/usr/bin/valgrind", "--tool=callgrind", "--smc-check=all-non-file",
         "--callgrind-out-file=" + out, program},
        display, cache, frames);
    std::istringstream lines(harness::readFile(out).value_or(""));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atof(line.substr(line.find(':') + 1).c_str());
    throw std::runtime_error("no totals in " + out);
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
    // The driver compiles what it draws with over the first frames, and once more, later, a
    // faster variant of it (here somewhere before frame 1,500, not at the same frame in every
    // process); count from after that, so that only the steady cost of a frame is left.
    const long fewFrames = 1500, manyFrames = quick ? 2000 : 2500;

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

    // Instruction counts do not depend on what else runs, so the runs go at once. The driver's
    // later shader variant is compiled at a frame that varies from run to run; when it falls
    // between the two counts it adds to one pair, so the median of three pairs is taken.
    const std::string cg = scratch.path();
    auto count = [&](const std::string& binary, long frames, const std::string& dir)
    {
        return std::async(
            std::launch::async, [=, &server, &warmCache]
            { return instructions(binary, server.name(), warmCache, frames, cg + dir); });
    };
    auto perFrame = [&](const std::string& binary, const std::string& name)
    {
        std::vector<std::future<double>> many, few;
        for (int i = 0; i < 3; ++i)
        {
            const std::string dir = "/" + name + std::to_string(i);
            many.push_back(count(binary, manyFrames, dir));
            few.push_back(count(binary, fewFrames, dir));
        }
        const double span = static_cast<double>(manyFrames - fewFrames);
        return [many = std::move(many), few = std::move(few), span]() mutable
        {
            std::vector<double> values;
            for (std::size_t i = 0; i < many.size(); ++i)
                values.push_back((many[i].get() - few[i].get()) / span);
            return median(values);
        };
    };
    auto programCount = perFrame(program, "p");
    auto referenceCount = perFrame(reference, "r");
    const double programPerFrame = programCount();
    const double referencePerFrame = referenceCount();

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
    row("instructions per frame", programPerFrame / 1000.0, referencePerFrame / 1000.0, "k",
        programPerFrame / referencePerFrame, "(callgrind)", "<= 1.01");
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
    const long exeSize =
        fileSize(std::string(BENCH_SOURCE_DIR) + "/build/windows/spinning-square.exe");
    if (exeSize > 0)
        std::printf("spinning-square.exe (Windows): %ld bytes\n", exeSize);
    std::printf("%d runs of %ld frames each for frames per second; callgrind: median of 3 runs of "
                "%ld less %ld frames;"
                " LP_NUM_THREADS=1; %u cores\n",
                pairs, fpsFrames, manyFrames, fewFrames, std::thread::hardware_concurrency());
    return 0;
}
