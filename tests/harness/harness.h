// Drives the real program on a private X server: starts Xvfb, runs the binary with the frame
// probe preloaded, finds its window, sends it real input, and reads back the frames it drew.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harness
{

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Paths fixed at build time.
std::string programPath();    // the spinning-square binary under test
std::string probeLibrary();   // the frame probe preload
std::string shaderCacheDir(); // Mesa's shader cache, kept inside the build tree
// Where a failing test leaves pictures of what it saw: <build>/test-output/<name>.
std::string outputPath(const std::string& name);

// A fresh, empty directory that is removed with everything in it when this goes out of scope.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const
    {
        return path_;
    }

  private:
    std::string path_;
};

// Starts argv with this environment and its standard streams on /dev/null; `closeInChild`, if
// not -1, is a descriptor the child must not inherit. Throws if it cannot start.
pid_t spawnQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int closeInChild = -1);

// A child process with its standard output and error kept in files.
class Process
{
  public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& logDir, const std::vector<std::string>& unsetEnv = {});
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
    std::string logDir_;
};

// A private Xvfb on a display number of its own choosing (-displayfd), with one connection to it.
class XServer
{
  public:
    explicit XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const
    {
        return name_;
    }
    Display* display() const
    {
        return display_;
    }
    pid_t pid() const
    {
        return pid_;
    }
    void kill(); // ends the server under whatever runs on it

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// One captured frame: its number (counted from 0), the GL viewport it was drawn with, and the
// window's pixels as RGBA, bottom row first.
struct Frame
{
    std::uint64_t index = 0;
    int viewport[4] = {};
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char* at(int x, int y) const
    {
        return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     4];
    }
};

std::optional<Frame> readFrame(const std::string& path);
void writePng(const std::string& path, const Frame& frame);

// A command to run on the session's X server (DISPLAY is added to its environment).
struct Launch
{
    std::vector<std::string> command;
    std::vector<std::string> env;
};

// The program under test on its own X server, with the frame probe in it.
class Session
{
  public:
    // Any other command (the Windows build under Wine, say): no frame probe is in it, so frame()
    // and nextFrame() do not apply.
    explicit Session(const Launch& launch);
    // `wrapper` runs the program under another (a tracer, say): wrapper..., program, args...
    explicit Session(const std::vector<std::string>& args = {},
                     const std::vector<std::string>& extraEnv = {},
                     const std::vector<std::string>& wrapper = {});

    XServer& server()
    {
        return server_;
    }
    Process& program()
    {
        return *program_;
    }
    Display* display() const
    {
        return server_.display();
    }
    const std::string& dir() const
    {
        return dir_.path();
    }
    // The program's window, found by its exact title once it is viewable; 0 if none in time.
    Window window(Millis timeout = 10s);

    // A frame captured by number through PROBE_FRAMES, once the program has drawn it.
    std::optional<Frame> frame(std::uint64_t index, Millis timeout = 20s);
    // The next frame the program draws after this call.
    std::optional<Frame> nextFrame(Millis timeout = 10s);

  private:
    void start(const std::vector<std::string>& argv, std::vector<std::string> env);

    TempDir dir_;
    XServer server_;
    std::optional<Process> program_;
    Window window_ = 0;
    unsigned requests_ = 0;
};

// What the window shows on the screen now, read back from the X server. A window that sticks
// out of the screen is moved onto it first (with no window manager nothing else places it).
std::optional<Frame> screenshot(Display* display, Window window);

// Finds a viewable top-level window with exactly this title, polling until the time-out.
Window findWindow(Display* display, const std::string& title, Millis timeout);

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
Geometry geometry(Display* display, Window window);

// Real input through XTest. Keys go to the window after it is given the input focus.
void pressKey(Display* display, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers = {});
void pressKeycode(Display* display, Window window, int keycode,
                  const std::vector<unsigned long>& modifiers = {});
void clickButton(Display* display, Window window, unsigned button, int x, int y);
void movePointer(Display* display, Window window, int x, int y);

// Captures frames until one is drawn in a window of this size with a viewport of this size, or
// the time-out passes, then one more (the driver may lag a frame behind a resize); gives the last
// frame captured either way, so a test can show what it saw.
std::optional<Frame> frameWithSize(Session& session, int width, int height, Millis timeout = 10s);

std::string describeStatus(int status);

} // namespace harness
