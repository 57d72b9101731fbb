/*
 * Runs a program on a private Xvfb server, sends it synthetic input and brings back what it drew
 * as pixels. A Session has its directory and server ready before it starts the program, because
 * the program's environment names both. Frames then travel as files: the preloaded probe writes
 * them into the session's directory, and the harness polls for them while watching that the
 * program is still alive. Screenshots take another path, through the X server, but end in the same
 * Frame layout. Waits are polling loops against a steady-clock deadline.
 */
#include "harness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace harness
{

namespace fs = std::filesystem;

std::string programPath()
{
    // Another build of the same program (a sanitizer build, say) can be put under the same tests.
    if (const char* other = std::getenv("SPIN_PROGRAM_UNDER_TEST"))
        return other;
    return SPIN_PROGRAM;
}
std::string probeLibrary()
{
    return SPIN_PROBE;
}
std::string shaderCacheDir()
{
    return SPIN_SHADER_CACHE;
}

std::string outputPath(const std::string& name)
{
    // An error here is dropped. It shows up later as a file that cannot be opened, which writePng
    // passes over silently.
    std::error_code ignored;
    fs::create_directories(SPIN_TEST_OUTPUT, ignored);
    return std::string(SPIN_TEST_OUTPUT) + "/" + name;
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "spin-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer;
    // afterwards the pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failed removal instead of throwing, and an exception
    // leaving a destructor would end the test process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// ---- processes ----

static std::vector<char*> pointers(std::vector<std::string>& strings)
{
    // The result points into the caller's strings, which must outlive it and stay unchanged until
    // the spawn is done. The final null marks the end of the array for posix_spawn.
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawnQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int closeInChild)
{
    // posix_spawn wants arrays of non-const char pointers, so the strings are copied into vectors
    // that can be pointed into.
    std::vector<std::string> args = argv, vars = env;
    auto argp = pointers(args);
    auto envp = pointers(vars);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptor is closed in the child alone; the caller's copy stays open.
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno, so the message is made from
    // rc.
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

// Starts from this process's own environment, leaves out the names in either list, then adds the
// extras. With "DISPLAY=:5" as an extra, an inherited "DISPLAY=:0" is dropped first, so the child
// does not see two values.
static std::vector<std::string> environmentWith(const std::vector<std::string>& extra,
                                                const std::vector<std::string>& unset)
{
    // An entry without '=' counts as a name as a whole, because substr then takes everything up to
    // the end.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        std::string entry = *e;
        bool dropped = false;
        for (const auto& x : extra)
            dropped = dropped || nameOf(x) == nameOf(entry);
        for (const auto& u : unset)
            dropped = dropped || u == nameOf(entry);
        if (!dropped)
            env.push_back(entry);
    }
    // Extras go in exactly as given: one whose name is also in unset still reaches the child, and
    // a name given twice stays twice.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const std::string& logDir, const std::vector<std::string>& unsetEnv)
    : logDir_(logDir)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(extraEnv, unsetEnv);
    auto argp = pointers(args);
    auto envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = logDir + "/output.log";
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending instead of truncating keeps what is already in the log when several processes
    // share one directory.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in order, so descriptor 1 must be open by now. Sharing one open file keeps
    // output and errors in the order they were written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
}

Process::~Process()
{
    // A killed child still has to be waited for, or it would stay behind as a zombie; waitForExit
    // does that through running().
    if (running())
    {
        ::kill(pid_, SIGKILL);
        waitForExit(5s);
    }
}

bool Process::running()
{
    if (status_)
        return false;
    int status = 0;
    // With WNOHANG this gives 0 while the child lives and its pid once it has ended, which also
    // reaps it. That works only once, so the status is kept and later calls answer from it; the
    // system may reuse the pid after that.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_)
        status_ = status;
    return !status_;
}

std::optional<int> Process::waitForExit(Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The process is checked before the clock, so one that has already ended is reported even with
    // a time-out of zero.
    while (running())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    return status_;
}

void Process::kill(int signal)
{
    // The check keeps the signal from going to a pid that was already reaped and may now belong to
    // another process.
    if (running())
        ::kill(pid_, signal);
}

std::string Process::output() const
{
    std::ifstream in(logDir_ + "/output.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the raw wait status, not an exit code. On Linux 256 means exit status 1, and 139 (128 +
// 11) means signal 11 with a core dump.
std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status)) +
               (WCOREDUMP(status) ? " (core dumped)" : "");
    return "wait status " + std::to_string(status);
}

// ---- X server ----

// Windows come and go while the harness looks at them (a toolkit's helper windows, a program
// that just ended); a request about a window that is already gone must not end the test
// process, as Xlib's default handler would. Callers see such failures in the calls' results.
static int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

XServer::XServer(int width, int height)
{
    // Xlib keeps one error handler for the whole process, so this also covers connections opened
    // elsewhere in the test.
    XSetErrorHandler(ignoreXError);
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The child inherits the pipe's write end under the same number, which is why that number can
    // be passed as an argument. With -noreset the server keeps its state when its last client
    // disconnects.
    std::vector<std::string> args = {"/usr/bin/Xvfb",
                                     "-displayfd",
                                     std::to_string(fds[1]),
                                     "-nolisten",
                                     "tcp",
                                     "-noreset",
                                     "-screen",
                                     "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24"};
    try
    {
        pid_ = spawnQuietly(args, environmentWith({}, {}), fds[0]);
    }
    catch (...)
    {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // Now only the child holds the write end. If Xvfb dies early, read returns 0 and the loop
    // below stops at once instead of waiting out the poll.
    close(fds[1]);

    // Xvfb writes its display number and a newline once it accepts connections.
    std::string number;
    // The 10 seconds apply to each wait, not to the loop as a whole. The number may arrive in
    // pieces, so reading goes on until the newline.
    pollfd waiting = {fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&waiting, 1, 10000) > 0)
    {
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
    {
        // A constructor that throws gets no destructor call, so the server must be ended by hand
        // here and in the failure below.
        kill();
        throw std::runtime_error("Xvfb did not report a display");
    }
    // "5" and a newline become ":5".
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
    {
        kill();
        throw std::runtime_error("cannot open display " + name_);
    }
}

XServer::~XServer()
{
    kill();
}

void XServer::kill()
{
    // Our own connection goes first: a server that vanishes under a connection ends the process
    // that holds it (Xlib's I/O error handler).
    if (display_ != nullptr)
    {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (pid_ > 0)
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Clearing the pid, like the display above, lets the destructor run kill() again after a
        // test has already called it.
        pid_ = -1;
    }
}

// ---- windows and input ----

static std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string result;
    // XFetchName gives 0 for a window without a name and for one that is gone; both end as an
    // empty string.
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        result = name;
        XFree(name);
    }
    return result;
}

// Searches depth first and returns the first match. The parent itself is not compared, and a
// window with the right title that is not viewable is searched like any other, so a viewable match
// inside it still counts.
static Window searchTree(Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (windowName(display, children[i]) == title &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found = children[i];
        else
            found = searchTree(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

Window findWindow(Display* display, const std::string& title, Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        Window window = searchTree(display, DefaultRootWindow(display), title);
        // The time is checked after the search, so the tree is looked through at least once
        // whatever the time-out.
        if (window != 0 || std::chrono::steady_clock::now() > deadline)
            return window;
        std::this_thread::sleep_for(5ms);
    }
}

Geometry geometry(Display* display, Window window)
{
    Geometry g;
    XWindowAttributes attributes;
    // For a window that is gone the caller gets all zeros and viewable false.
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return g;
    Window child = 0;
    // The position in the attributes is relative to the parent window. Translating the window's
    // own corner to the root gives screen coordinates at any depth.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    g.viewable = attributes.map_state == IsViewable;
    return g;
}

static void focus(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    // Waits until the server has handled the focus change, so that the key events that follow go
    // to this window.
    XSync(display, False);
}

void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers)
{
    focus(display, window);
    // Modifiers go down in the given order and come up in reverse, as fingers would: Control,
    // Shift, key down, key up, Shift, Control.
    for (auto m : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, 0);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), True, 0);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, 0);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *m), False, 0);
    XSync(display, False);
}

void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers)
{
    // Only the key is looked up, not the shift state its symbol needs. A capital letter has the
    // keycode of the small one, so the caller must list Shift among the modifiers.
    pressKeycode(display, window, XKeysymToKeycode(display, keysym), modifiers);
}

void movePointer(Display* display, Window window, int x, int y)
{
    Geometry g = geometry(display, window);
    // XTest moves the pointer in screen coordinates: for a window at (100, 50), the point (10, 20)
    // becomes (110, 70).
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + x, g.y + y, 0);
    XSync(display, False);
}

void clickButton(Display* display, Window window, unsigned button, int x, int y)
{
    // A fake button event carries no position and happens wherever the pointer is, so the move has
    // to come first.
    movePointer(display, window, x, y);
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
}

std::optional<Frame> screenshot(Display* display, Window window)
{
    Geometry g = geometry(display, window);
    if (g.x < 0 || g.y < 0)
    {
        XMoveWindow(display, window, 0, 0);
        XSync(display, False);
        // The program repaints continuously; let a few frames land at the new place.
        std::this_thread::sleep_for(200ms);
        g = geometry(display, window);
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    // XGetImage fails for a window that is gone or not wholly on the screen. The error handler
    // above swallows the error, and it arrives here as a null image.
    if (image == nullptr)
        return std::nullopt;
    Frame frame;
    frame.width = g.width;
    frame.height = g.height;
    // X knows nothing of the GL viewport, so the window's size stands in for it; the frame number
    // stays 0.
    frame.viewport[2] = g.width;
    frame.viewport[3] = g.height;
    frame.rgba.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height) * 4);
    // Shifts the mask down to bit 0, then scales the masked value to 0..255. With mask 0x00ff00,
    // pixel 0x123456 gives 0x34. A 5-bit channel turns 16 into 16 * 255 / 31 = 131 and 31 into
    // 255. An empty mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // X rows run top-down; frames keep GL's bottom-up order.
            unsigned char* out = &frame.rgba[(static_cast<std::size_t>(g.height - 1 - y) *
                                                  static_cast<std::size_t>(g.width) +
                                              static_cast<std::size_t>(x)) *
                                             4];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
            out[3] = 255;
        }
    XDestroyImage(image);
    return frame;
}

// ---- frames ----

std::optional<Frame> readFrame(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The order and sizes must match what the probe's capture() writes: 4 + 8 + 16 + 8 = 36 bytes
    // before the pixels, in the machine's own byte order.
    char magic[4] = {};
    std::int32_t viewport[4] = {}, size[2] = {};
    Frame frame;
    in.read(magic, 4);
    in.read(reinterpret_cast<char*>(&frame.index), sizeof frame.index);
    in.read(reinterpret_cast<char*>(viewport), sizeof viewport);
    in.read(reinterpret_cast<char*>(size), sizeof size);
    // One check covers all four reads, since a stream that has failed stays failed. Negative sizes
    // must be refused before the cast to size_t below makes them huge.
    if (!in || std::memcmp(magic, "SQFR", 4) != 0 || size[0] < 0 || size[1] < 0)
        return std::nullopt;
    std::copy(viewport, viewport + 4, frame.viewport);
    frame.width = size[0];
    frame.height = size[1];
    frame.rgba.resize(static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) * 4);
    in.read(reinterpret_cast<char*>(frame.rgba.data()),
            static_cast<std::streamsize>(frame.rgba.size()));
    if (!in)
        return std::nullopt;
    return frame;
}

void writePng(const std::string& path, const Frame& frame)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value, which leads
    // straight to the cleanup.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                     static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Three bytes per pixel: the frame's alpha is left out.
        std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
        // GL rows run bottom-up, PNG rows top-down.
        for (int y = frame.height - 1; y >= 0; --y)
        {
            for (int x = 0; x < frame.width; ++x)
                std::memcpy(&row[static_cast<std::size_t>(x) * 3], frame.at(x, y), 3);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

static std::optional<Frame> waitForFrameFile(const std::string& path, Process& program,
                                             Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The probe renames a file into place once it is fully written, so a file that exists is
        // complete. Looking for it before checking the program means a frame already there is
        // returned even after the program has ended.
        if (fs::exists(path))
            return readFrame(path);
        if (!program.running())
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

Session::Session(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                 const std::vector<std::string>& wrapper)
{
    std::vector<std::string> argv = wrapper;
    argv.push_back(programPath());
    argv.insert(argv.end(), args.begin(), args.end());
    // A sanitizer build under test brings a preload of its own (SPIN_EXTRA_PRELOAD).
    const char* extra = std::getenv("SPIN_EXTRA_PRELOAD");
    // The probe comes first in the preload list. LP_NUM_THREADS=1 holds Mesa's software rasterizer
    // to a single thread.
    std::vector<std::string> env = {
        "LD_PRELOAD=" + probeLibrary() + (extra ? ":" + std::string(extra) : ""),
        "PROBE_DIR=" + dir(), "LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + shaderCacheDir()};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    start(argv, env);
}

Session::Session(const Launch& launch)
{
    start(launch.command, launch.env);
}

void Session::start(const std::vector<std::string>& argv, std::vector<std::string> env)
{
    env.insert(env.begin(), "DISPLAY=" + server_.name());
    // The program is declared after the server and the directory in Session, so it is destroyed
    // before them: it is killed while its display still exists, and its files are removed last.
    program_.emplace(argv, env, dir());
}

Window Session::window(Millis timeout)
{
    // A window once found is remembered; a search that timed out leaves 0 and is repeated on the
    // next call.
    if (window_ == 0)
        window_ = findWindow(display(), "GLUT example for QIRO", timeout);
    return window_;
}

std::optional<Frame> Session::frame(std::uint64_t index, Millis timeout)
{
    // The number must have been in PROBE_FRAMES at launch, otherwise no such file appears and the
    // wait ends empty.
    return waitForFrameFile(dir() + "/frame-" + std::to_string(index) + ".bin", program(), timeout);
}

std::optional<Frame> Session::nextFrame(Millis timeout)
{
    // The probe's signal handler is in place once the program is far enough to show a window.
    if (window() == 0)
        return std::nullopt;
    // The probe numbers the captures it serves from 1, and this counter must keep step with it.
    // Hence the return above comes before it is raised: no signal, no number.
    const std::string path = dir() + "/next-" + std::to_string(++requests_) + ".bin";
    program().kill(SIGUSR1);
    return waitForFrameFile(path, program(), timeout);
}

std::optional<Frame> frameWithSize(Session& session, int width, int height, Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Frame> last;
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto frame = session.nextFrame(timeout);
        // The last frame seen, if there is one, is still returned when the program stops
        // delivering.
        if (!frame)
            break;
        last = std::move(frame);
        // The window and the viewport must both match, since the window can have its new size
        // before the program has set its viewport to it.
        if (last->width == width && last->height == height && last->viewport[2] == width &&
            last->viewport[3] == height)
        {
            // The driver may still draw the first frame after a resize into buffers of the old
            // size; judge the one after it.
            if (auto settled = session.nextFrame(timeout))
                last = std::move(settled);
            break;
        }
    }
    return last;
}

} // namespace harness
