// SPDX-License-Identifier: MIT
// spin-wayland-pacing --program=PATH --reference=PATH --frame-limit=PATH --sway=PATH
//                     --swaymsg=PATH --setpriv=PATH --weston=PATH --mutter=PATH
//                     --dbus-daemon=PATH --pipewire=PATH --gst-launch=PATH --pw-link=PATH
//                     --kwin=PATH
//
// Whether the native Wayland program keeps pace with the compositor: on private headless sway,
// Weston, mutter and KWin at 60 Hz, the program and its reference (reference.cpp: the same frames
// on raw wayland-client + EGL, paced by frame callbacks alone) each run alone for 11 seconds, every
// swap's time taken by the frame counter preloaded at EGL (egl_frame_limit.cpp); over the last
// 10, the frames a second and the worst gap between two frames. Three conditions each: quiet;
// a screen cast started 3 seconds in and read from then on (mutter's, as a recorder or a video
// call's screen sharing reads it; the others start none here); and the compositor, Mesa's
// renderer and the program on one processor. Prints one table; the target is the refresh within
// 5 per cent and no gap over 100 ms. Exits 1 if a run failed, never for a figure.
#include "files.h"
#include "flag_value.h"
#include "kwin.h"
#include "mutter.h"
#include "process.h"
#include "sway.h"
#include "told.h"
#include "weston.h"

#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

struct Settings
{
    std::string program, reference, frameLimit;
    wayland::SwayTools sway;
    wayland::MutterTools mutter;
    std::string kwin;
};

const int refreshHz = 60;
const long long second = 1000000000LL;
const long long warmUp = 1 * second, measured = 10 * second, castAt = 3 * second;

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * second + t.tv_nsec;
}

// A compositor as the benchmark uses it: what its clients are given, and its screen cast.
struct Desktop
{
    std::string name;
    std::vector<std::string> clientEnv;
    std::function<std::unique_ptr<harness::Process>()> cast; // empty: none to start here
};

struct Pace
{
    double framesPerSecond = 0;
    double worstGapMs = 0;
    double longestSwapMs = 0; // the longest a swap itself took: whether the binary waited there
};

// One binary alone on the compositor for warm-up and measure: its pace over the measure, from
// the time of every swap it made.
Pace paceOf(const Settings& settings, const Desktop& desktop, const std::string& binary,
            bool withCast)
{
    int times[2];
    if (pipe(times) != 0)
        throw std::runtime_error("pipe");
    harness::TempDir cache, logs;
    auto env = desktop.clientEnv;
    env.insert(env.end(), {"LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + cache.path(),
                           "LD_PRELOAD=" + settings.frameLimit, "BENCH_EACH_SWAP=1",
                           "BENCH_TIMES_FD=" + std::to_string(times[1])});
    harness::Spawn what;
    what.argv = {binary};
    what.env = harness::environmentWith(env, {"DISPLAY", "BENCH_FRAMES", "BENCH_COUNT_FROM",
                                              "BENCH_COUNT_EVERY", "WAYLAND_SOCKET"});
    what.keepFromChild = times[0];
    harness::Process run(what, logs.path());
    close(times[1]);

    std::vector<std::pair<long long, long long>> swaps; // when each ended, how long it took
    std::unique_ptr<harness::Process> cast;
    std::string text;
    const long long deadline = monotonicNs() + 30 * second;
    for (;;)
    {
        const long long now = monotonicNs();
        if (!swaps.empty() && now - swaps.front().first >= warmUp + measured)
            break;
        if (now > deadline || !run.running())
            break;
        if (withCast && !cast && !swaps.empty() && now - swaps.front().first >= castAt)
            cast = desktop.cast();
        pollfd ready = {times[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(times[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
        {
            std::istringstream line(text.substr(0, end));
            std::string kind;
            long long at = 0, took = 0;
            if (line >> kind >> at >> took && kind == "swap")
                swaps.emplace_back(at, took);
        }
    }
    close(times[0]);
    if (swaps.empty() || swaps.back().first - swaps.front().first < warmUp + measured - second / 10)
        throw std::runtime_error(binary + " on " + desktop.name + " made " +
                                 std::to_string(swaps.size()) + " frames, not 11 seconds' worth; " +
                                 "it said: " + run.output().substr(0, 2000));
    Pace pace;
    long long previous = -1, counted = 0;
    const long long from = swaps.front().first + warmUp, to = from + measured;
    for (const auto& [at, took] : swaps)
    {
        if (at < from || at > to)
        {
            previous = at <= to ? at : previous;
            continue;
        }
        if (previous >= 0)
            pace.worstGapMs = std::max(pace.worstGapMs, static_cast<double>(at - previous) / 1e6);
        pace.longestSwapMs = std::max(pace.longestSwapMs, static_cast<double>(took) / 1e6);
        previous = at;
        ++counted;
    }
    pace.framesPerSecond = static_cast<double>(counted) * second / static_cast<double>(measured);
    return pace;
}

// The first processor this process may run on, alone, for what it starts from now on; all of
// them again when this goes.
class OneProcessor
{
  public:
    OneProcessor()
    {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE); ++cpu)
            if (CPU_ISSET(cpu, &all_))
            {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor()
    {
        sched_setaffinity(0, sizeof all_, &all_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    cpu_set_t all_{};
};

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (!bench::takeValue(arg, "--program", settings.program) &&
            !bench::takeValue(arg, "--reference", settings.reference) &&
            !bench::takeValue(arg, "--frame-limit", settings.frameLimit) &&
            !bench::takeValue(arg, "--sway", settings.sway.sway) &&
            !bench::takeValue(arg, "--swaymsg", settings.sway.swaymsg) &&
            !bench::takeValue(arg, "--setpriv", settings.sway.setpriv) &&
            !bench::takeValue(arg, "--weston", harness::told().weston) &&
            !bench::takeValue(arg, "--mutter", settings.mutter.mutter) &&
            !bench::takeValue(arg, "--dbus-daemon", settings.mutter.dbusDaemon) &&
            !bench::takeValue(arg, "--pipewire", settings.mutter.pipewire) &&
            !bench::takeValue(arg, "--gst-launch", settings.mutter.gstLaunch) &&
            !bench::takeValue(arg, "--pw-link", settings.mutter.pwLink) &&
            !bench::takeValue(arg, "--kwin", settings.kwin))
        {
            std::fprintf(stderr, "%s: it does not take %s\n", argv[0], arg);
            return 2;
        }
    }
    settings.mutter.setpriv = settings.sway.setpriv;
    if (settings.program.empty() || settings.reference.empty() || settings.frameLimit.empty() ||
        settings.sway.sway.empty() || settings.mutter.mutter.empty() || settings.kwin.empty())
    {
        std::fprintf(stderr,
                     "usage: %s --program=PATH --reference=PATH --frame-limit=PATH "
                     "--sway=PATH --swaymsg=PATH --setpriv=PATH --weston=PATH "
                     "--mutter=PATH --dbus-daemon=PATH --pipewire=PATH "
                     "--gst-launch=PATH --pw-link=PATH\n",
                     argv[0]);
        return 2;
    }

    // Each compositor started afresh for each condition, so that one processor holds all of it.
    using Start = std::function<void(const std::function<void(const Desktop&)>&)>;
    const std::vector<std::pair<std::string, Start>> compositors = {
        {"sway",
         [&](const auto& use)
         {
             const wayland::Sway sway(settings.sway, refreshHz);
             use(Desktop{"sway", sway.clientEnv(), {}});
         }},
        {"Weston",
         [&](const auto& use)
         {
             const harness::Weston weston(800, 600, false);
             use(Desktop{"Weston", weston.clientEnv(), {}});
         }},
        {"mutter",
         [&](const auto& use)
         {
             const wayland::Mutter mutter(settings.mutter, 800, 600);
             use(Desktop{"mutter", mutter.clientEnv(), [&] { return mutter.cast(); }});
         }},
        {"KWin",
         [&](const auto& use)
         {
             const wayland::KWin kwin(
                 {settings.kwin, "", settings.mutter.dbusDaemon, settings.sway.setpriv}, 800, 600);
             use(Desktop{"KWin", kwin.clientEnv(), {}});
         }},
    };
    const char* const conditions[] = {"quiet", "screen cast", "one processor"};

    std::printf("| %-8s | %-13s | %-38s | %-38s | %-6s |\n", "desktop", "condition",
                "spinning-square: frames, worst gap, swap", "reference: frames, worst gap, swap",
                "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(10, '-').c_str(), std::string(15, '-').c_str(),
                std::string(40, '-').c_str(), std::string(40, '-').c_str(),
                std::string(8, '-').c_str());
    int failed = 0;
    for (const auto& compositor : compositors)
        for (const char* condition : conditions)
        {
            const std::string& name = compositor.first;
            const Start& start = compositor.second;
            const bool cast = std::strcmp(condition, "screen cast") == 0;
            const bool alone = std::strcmp(condition, "one processor") == 0;
            try
            {
                std::unique_ptr<OneProcessor> one;
                if (alone)
                    one = std::make_unique<OneProcessor>();
                start(
                    [&](const Desktop& desktop)
                    {
                        if (cast && !desktop.cast)
                        {
                            std::printf("| %-8s | %-13s | %-38s | %-38s | %-6s |\n", name.c_str(),
                                        condition, "(no cast to start here)", "", "");
                            return;
                        }
                        const Pace program = paceOf(settings, desktop, settings.program, cast);
                        const Pace reference = paceOf(settings, desktop, settings.reference, cast);
                        const auto met = [](const Pace& pace)
                        {
                            return pace.framesPerSecond >= refreshHz * 0.95 &&
                                   pace.framesPerSecond <= refreshHz * 1.05 &&
                                   pace.worstGapMs <= 100;
                        };
                        const auto figures = [](const Pace& pace)
                        {
                            char text[64];
                            std::snprintf(text, sizeof text, "%5.1f /s, %6.1f ms, %5.1f ms",
                                          pace.framesPerSecond, pace.worstGapMs,
                                          pace.longestSwapMs);
                            return std::string(text);
                        };
                        std::printf("| %-8s | %-13s | %-38s | %-38s | %-6s |\n", name.c_str(),
                                    condition, figures(program).c_str(), figures(reference).c_str(),
                                    met(program) ? "met" : "missed");
                    });
            }
            catch (const std::exception& e)
            {
                std::printf("| %-8s | %-13s | failed: %s |\n", name.c_str(), condition, e.what());
                ++failed;
            }
            std::fflush(stdout);
        }
    std::printf("frames a second, the worst gap between two frames and the longest a swap took, "
                "over 10 s after 1 s, each alone on the desktop at %d Hz; target: %d +- 5 %% "
                "and no gap over 100 ms\n",
                refreshHz, refreshHz);
    return failed == 0 ? 0 : 1;
}
