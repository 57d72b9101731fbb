// SPDX-License-Identifier: MIT
// Benchmark-only preload: counts buffer swaps at GLX, below any toolkit, so that the program,
// the reference and glxgears are all measured the same way.
//   BENCH_FRAMES=N         end the process with status 0 right after the N-th swap
//   BENCH_TIMES_FD=FD      write "first <ns>" after the first swap and "last <ns>" after the
//                          N-th (CLOCK_MONOTONIC, shared with the process that started it)
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

static long long now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

static void report(const char* what)
{
    static const char* fd = std::getenv("BENCH_TIMES_FD");
    if (fd == nullptr)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %lld\n", what, now());
    if (write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0)
        _exit(3);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static const long long limit =
        std::atoll(std::getenv("BENCH_FRAMES") ? std::getenv("BENCH_FRAMES") : "0");
    static long long swaps = 0;

    realSwap(display, drawable);
    ++swaps;
    if (swaps == 1)
        report("first");
    if (limit > 0 && swaps >= limit)
    {
        report("last");
        _exit(0);
    }
}
