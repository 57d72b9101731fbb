// SPDX-License-Identifier: MIT
// spin-wayland-bench [--quick] --program=PATH --reference=PATH --frame-limit=PATH
//                    --valgrind=PATH --sway=PATH --swaymsg=PATH --setpriv=PATH
//
// The native Wayland program against its practical limit (reference.cpp: the same frames on raw
// wayland-client + EGL), on one private sway, with the same frame counter preloaded into both
// at EGL (egl_frame_limit.cpp): instructions per frame under callgrind, counted within each run
// over frames 1,501 to 2,500 (2,000 with --quick), three runs of each at once, as a ratio
// program / reference. Prints one table; exits 1 if a run failed or the runs of one binary
// disagree by more than a thousandth.
#include "callgrind_span.h"
#include "files.h"
#include "flag_value.h"
#include "process.h"
#include "sway.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// Filled once by main from the flags, then shared by const reference among runs on several
// threads, so nothing may change it while they are under way. An empty string means the flag was
// not given.
struct Settings
{
    bool quick = false;
    std::string program, reference, frameLimit, valgrind;
    wayland::SwayTools sway;
};

// The span from countFrom to the last frame must be a whole multiple of countEvery:
// instructionsPerFrame reads whole spans but divides by every frame. 2500 - 1500 gives 10 spans of
// 100 frames, and 2000 - 1500 gives 5.
const long countFrom = 1500, countEvery = 100;

// One run of a binary under callgrind on the compositor: its instructions per frame over the
// counted frames.
double instructionsPerFrame(const Settings& settings, const wayland::Sway& sway,
                            const std::string& binary, long countTo, const std::string& dir)
{
    // Also creates dir itself, where the callgrind output goes. A shader cache for each run keeps
    // runs going at once from sharing compiled shaders.
    std::filesystem::create_directories(dir + "/cache");
    const std::string out = dir + "/callgrind.out";
    harness::Spawn what;
    // The smc-check setting makes Valgrind notice code rewritten in memory that no file backs, as
    // a renderer that generates code at run time may do; otherwise it could go on running a stale
    // translation.
    what.argv = {settings.valgrind, "--tool=callgrind", "--smc-check=all-non-file",
                 "--callgrind-out-file=" + out, binary};
    auto env = sway.clientEnv();
    env.insert(env.end(),
               {"LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + dir + "/cache",
                "LD_PRELOAD=" + settings.frameLimit, "BENCH_FRAMES=" + std::to_string(countTo),
                "BENCH_COUNT_FROM=" + std::to_string(countFrom),
                "BENCH_COUNT_EVERY=" + std::to_string(countEvery)});
    what.env = harness::environmentWith(env, {"DISPLAY", "BENCH_TIMES_FD"});
    const harness::Finished done = harness::runToEnd(what, 20min);
    // An empty status is the 20-minute limit, so it is tested before being dereferenced. A signal
    // or a nonzero exit is refused too, as the spans may then be incomplete.
    if (!done.status || !WIFEXITED(*done.status) || WEXITSTATUS(*done.status) != 0)
        throw std::runtime_error(binary + " did not run to frame " + std::to_string(countTo) +
                                 " under callgrind (" +
                                 (done.status ? harness::describeStatus(*done.status)
                                              : std::string("ended after 20 minutes")) +
                                 "): " + done.output.substr(0, 2000));
    double total = 0;
    // Adds up the dumps numbered .1 to .10, or to .5 with --quick, one for each span of countEvery
    // frames.
    for (long k = 1; k <= (countTo - countFrom) / countEvery; ++k)
        total += bench::readSpan(out + "." + std::to_string(k), {}).instructions;
    return total / static_cast<double>(countTo - countFrom);
}

// Three runs of a binary at once; their figures, lowest first.
std::vector<double> threeRuns(const Settings& settings, const wayland::Sway& sway,
                              const std::string& binary, long countTo, const std::string& scratch,
                              const std::string& name)
{
    std::vector<std::future<double>> runs;
    // The async policy is needed: the default one may put a run off until get(), and the runs
    // would then not overlap. The index gives each its own directory, such as program0.
    for (int i = 0; i < 3; ++i)
        runs.push_back(std::async(std::launch::async, instructionsPerFrame, std::cref(settings),
                                  std::cref(sway), binary, countTo,
                                  scratch + "/" + name + std::to_string(i)));
    std::vector<double> figures;
    // get() rethrows what a run threw. The futures left over still wait for their runs when
    // destroyed, so the settings and sway they refer to outlive them.
    for (auto& run : runs)
        figures.push_back(run.get());
    // Callers rely on this order: front is the lowest, [1] the median and back the highest.
    std::sort(figures.begin(), figures.end());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        // The first test that accepts the argument ends the chain; one that none accepts is an
        // error.
        if (std::strcmp(arg, "--quick") == 0)
            settings.quick = true;
        else if (!bench::takeValue(arg, "--program", settings.program) &&
                 !bench::takeValue(arg, "--reference", settings.reference) &&
                 !bench::takeValue(arg, "--frame-limit", settings.frameLimit) &&
                 !bench::takeValue(arg, "--valgrind", settings.valgrind) &&
                 !bench::takeValue(arg, "--sway", settings.sway.sway) &&
                 !bench::takeValue(arg, "--swaymsg", settings.sway.swaymsg) &&
                 !bench::takeValue(arg, "--setpriv", settings.sway.setpriv))
        {
            std::fprintf(stderr, "%s: it does not take %s\n", argv[0], arg);
            return 2;
        }
    }
    if (settings.program.empty() || settings.reference.empty() || settings.frameLimit.empty() ||
        settings.valgrind.empty() || settings.sway.sway.empty())
    {
        std::fprintf(stderr,
                     "usage: %s [--quick] --program=PATH --reference=PATH "
                     "--frame-limit=PATH --valgrind=PATH --sway=PATH --swaymsg=PATH "
                     "--setpriv=PATH\n",
                     argv[0]);
        return 2;
    }
    const long countTo = settings.quick ? 2000 : 2500;
    try
    {
        harness::TempDir scratch;
        wayland::Sway sway(settings.sway);
        // Returns only when its three runs have ended, so the program and the reference never run
        // at the same time.
        const auto program =
            threeRuns(settings, sway, settings.program, countTo, scratch.path(), "program");
        const auto reference =
            threeRuns(settings, sway, settings.reference, countTo, scratch.path(), "reference");
        // Ratio of the medians: 1,005,000 over 1,000,000 instructions prints as 1.005. It is only
        // reported; a ratio above the target leaves the exit status alone.
        const double ratio = program[1] / reference[1];
        std::printf("| %-22s | %-15s | %-15s | %-18s | %-7s |\n", "measure", "spinning-square",
                    "reference", "ratio", "target");
        std::printf("|%s|%s|%s|%s|%s|\n", std::string(24, '-').c_str(),
                    std::string(17, '-').c_str(), std::string(17, '-').c_str(),
                    std::string(20, '-').c_str(), std::string(9, '-').c_str());
        std::printf("| %-22s | %13.1f k | %13.1f k | %6.3f (callgrind) | %-7s |\n",
                    "instructions per frame", program[1] / 1000.0, reference[1] / 1000.0, ratio,
                    "<= 1.01");
        std::printf("callgrind: median of 3 runs of each at once, frames %ld to %ld of each run, "
                    "on a private headless sway\n",
                    countFrom + 1, countTo);
        // Checked after the table, so the figures are printed even when the runs disagree. With a
        // lowest of 500,000 a spread of 500 passes and 501 fails.
        for (const auto* runs : {&program, &reference})
            if (runs->back() - runs->front() > runs->front() / 1000.0)
            {
                std::printf("the runs of one binary disagree by more than a thousandth: %.1f k "
                            "to %.1f k\n",
                            runs->front() / 1000.0, runs->back() / 1000.0);
                return 1;
            }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
