// Test-only preload for the real program: wraps glutSwapBuffers to count frames and to copy a
// frame's back buffer, exactly as drawn, just before it is shown.
//
//   PROBE_DIR     where captured frames go (required for any capture)
//   PROBE_FRAMES  comma-separated frame numbers to capture, counted from 0 -> frame-<k>.bin
//   SIGUSR1       capture the next frame drawn -> next-<n>.bin, n = 1, 2, ... per request
//   PROBE_EXIT_AFTER  end the process with status 0 once this many frames have been shown
//
// Each file: "SQFR", frame number (u64), GL viewport (4 x i32), window size (2 x i32), then the
// window's pixels as RGBA, bottom row first. Files are written whole and then renamed, so a
// reader never sees half a frame.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::atomic<unsigned> requestedCaptures{0};
unsigned servedCaptures = 0;
std::uint64_t framesShown = 0;
std::uint64_t exitAfter = 0;
std::set<std::uint64_t> wantedFrames;
std::string probeDir;

void onCaptureRequest(int)
{
    requestedCaptures.fetch_add(1);
}

// The handler goes in before main, so that a request can never find the default action (which
// would end the program); it touches nothing that C++ constructors set up.
__attribute__((constructor)) void installHandler()
{
    struct sigaction action = {};
    action.sa_handler = onCaptureRequest;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

void readSettings()
{
    if (const char* dir = std::getenv("PROBE_DIR"))
        probeDir = dir;
    if (const char* list = std::getenv("PROBE_FRAMES"))
    {
        for (const char* p = list; *p != '\0';)
        {
            char* end = nullptr;
            wantedFrames.insert(std::strtoull(p, &end, 10));
            p = (*end == ',') ? end + 1 : end;
            if (end == p && *p != '\0')
                break;
        }
    }
    if (const char* n = std::getenv("PROBE_EXIT_AFTER"))
        exitAfter = std::strtoull(n, nullptr, 10);
}

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            std::abort();
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void capture(const std::string& name)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &root, &x, &y, &width, &height,
                 &border, &depth);
    // One buffer for the life of the process, so that captures do not add to its memory as
    // time goes on (a soak measures that).
    static std::vector<unsigned char> pixels;
    pixels.resize(std::size_t{width} * height * 4);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());

    const std::string path = probeDir + "/" + name;
    const std::string partial = path + ".partial";
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    const std::int32_t size[2] = {static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height)};
    writeAll(fd, "SQFR", 4);
    writeAll(fd, &framesShown, sizeof framesShown);
    writeAll(fd, viewport, sizeof viewport);
    writeAll(fd, size, sizeof size);
    writeAll(fd, pixels.data(), pixels.size());
    close(fd);
    rename(partial.c_str(), path.c_str());
}

} // namespace

extern "C" void glutSwapBuffers()
{
    using SwapFn = void (*)();
    static SwapFn realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    static bool ready = (readSettings(), true);
    (void)ready;

    if (!probeDir.empty())
    {
        if (wantedFrames.count(framesShown) != 0)
            capture("frame-" + std::to_string(framesShown) + ".bin");
        if (requestedCaptures.load() > servedCaptures)
            capture("next-" + std::to_string(++servedCaptures) + ".bin");
    }
    realSwap();
    ++framesShown;
    if (exitAfter != 0 && framesShown >= exitAfter)
        _exit(0);
}
