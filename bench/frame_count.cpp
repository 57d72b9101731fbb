// SPDX-License-Identifier: MIT
// Benchmark-only frame counter, for the preloads that count buffer swaps below any toolkit, so
// that the program, its reference and a peer's program are all measured the same way.
//   BENCH_FRAMES=N         end the process with status 0 right after the N-th swap
//   BENCH_TIMES_FD=FD      write "first <ns>" after the first swap and "last <ns>" after the
//                          N-th (CLOCK_MONOTONIC, shared with the process that started it)
//   BENCH_EACH_SWAP=1      and "swap <ns> <ns it took>" after every swap, for the gaps
//                          between frames and whether a swap itself waited
//   BENCH_COUNT_FROM=F     under callgrind: count from right after swap F, and write what was
//   BENCH_COUNT_EVERY=K    counted after every K swaps from there (a dump per K frames), so that
//                          a frame's cost is read within one process, after everything the
//                          driver does once (its shader compiles, or loads from its cache)
#include "frame_count.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

long long frameClock()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

static void report(const char* what, long long took = -1)
{
    static const char* fd = std::getenv("BENCH_TIMES_FD");
    if (fd == nullptr)
        return;
    char line[64];
    const long long at = frameClock();
    const int n = took < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, at)
                           : std::snprintf(line, sizeof line, "%s %lld %lld\n", what, at, took);
    if (write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0)
        _exit(3);
}

static long long setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoll(value) : 0;
}

void frameShown(long long swapStarted)
{
    static const long long limit = setting("BENCH_FRAMES");
    static const long long countFrom = setting("BENCH_COUNT_FROM");
    static const long long countEvery = setting("BENCH_COUNT_EVERY");
    static const bool eachSwap = setting("BENCH_EACH_SWAP") != 0;
    static long long swaps = 0;

    ++swaps;
    if (swaps == 1)
        report("first");
    if (eachSwap)
        report("swap", swapStarted > 0 ? frameClock() - swapStarted : 0);
    // Both are nothing outside callgrind.
    if (countEvery > 0 && swaps == countFrom)
        CALLGRIND_ZERO_STATS;
    else if (countEvery > 0 && swaps > countFrom && (swaps - countFrom) % countEvery == 0)
        CALLGRIND_DUMP_STATS;
    if (limit > 0 && swaps >= limit)
    {
        report("last");
        _exit(0);
    }
}
