// SPDX-License-Identifier: MIT
// The native Wayland program on a real compositor with no X server anywhere: sway, headless,
// without Xwayland, drawing with pixman, as an ordinary user. Its window and title from the
// program's own protocol log, its frames by number from inside it (the EGL frame probe) against
// the square at each frame's angle, resizes the compositor makes, keys typed on a virtual
// keyboard, the compositor's close, a hidden window, and a compositor that goes away or is not
// there.
#include "check.h"
#include "checks.h"
#include "files.h"
#include "input.h"
#include "kwin.h"
#include "mutter.h"
#include "oracle.h"
#include "png_file.h"
#include "probed.h"
#include "process.h"
#include "screen.h"
#include "sway.h"
#include "weston.h"
#include "window.h"
#include "x_server.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;
using wayland::Sway;

namespace
{

wayland::SwayTools swayTools; // --sway, --swaymsg, --setpriv=PATH: the compositor and its tools
std::string keysPath;         // --wayland-keys=PATH: the tests' virtual keyboard
std::string readelfPath;      // --readelf=PATH: reads what libraries the program needs
std::string barePath;         // --bare-compositor=PATH: a compositor that offers too little
std::string checkPath;        // --check=PATH: spin-check, the check users run
std::string xProbePath;       // --x-probe=PATH: the frame probe on X, for the check's X11 path
std::string faultsPath;       // --faults=PATH: the GL faults the check exists to catch
std::string eglFaultsPath;    // --egl-faults=PATH: EGL that cannot give the program what it needs
std::string tesseractPath;    // --tesseract=PATH: reads the text of a window's title bar
std::string noLibdecorPath;   // --no-libdecor=PATH: a machine without libdecor, preloaded
std::string grimPath;         // --grim=PATH: takes a screenshot from sway
// --mutter, --dbus-daemon, --pipewire, --gst-launch, --pw-link=PATH: GNOME's compositor, its
// session bus and what reads its screen (and --setpriv, as sway's)
wayland::MutterTools mutterTools;
// --kwin, --kwin-input=PATH: KDE's compositor, kwin_wayland, and the tests' client of its fake
// input (with --dbus-daemon, as mutter's)
std::string kwinPath, kwinInputPath;
const bool flagsAdded = addFlags({{"--check", &checkPath},
                                  {"--egl-faults", &eglFaultsPath},
                                  {"--x-probe", &xProbePath},
                                  {"--faults", &faultsPath},
                                  {"--sway", &swayTools.sway},
                                  {"--swaymsg", &swayTools.swaymsg},
                                  {"--setpriv", &swayTools.setpriv},
                                  {"--wayland-keys", &keysPath},
                                  {"--readelf", &readelfPath},
                                  {"--bare-compositor", &barePath},
                                  {"--tesseract", &tesseractPath},
                                  {"--no-libdecor", &noLibdecorPath},
                                  {"--grim", &grimPath},
                                  {"--mutter", &mutterTools.mutter},
                                  {"--dbus-daemon", &mutterTools.dbusDaemon},
                                  {"--pipewire", &mutterTools.pipewire},
                                  {"--gst-launch", &mutterTools.gstLaunch},
                                  {"--pw-link", &mutterTools.pwLink},
                                  {"--kwin", &kwinPath},
                                  {"--kwin-input", &kwinInputPath}});

// Mutter's tools, and setpriv (given once, for sway).
wayland::MutterTools mutterWithSetpriv()
{
    wayland::MutterTools all = mutterTools;
    all.setpriv = swayTools.setpriv;
    return all;
}

// The title set on the window, as the protocol log shows it.
std::string titleSet()
{
    return ".set_title(\"" + std::string(oracle::windowTitle) + "\")";
}

// The program's window, as sway's commands pick it.
const std::string theWindow = "[app_id=\"spinning-square\"] ";

// The program with the EGL frame probe in it, on that compositor.
class WaylandProgram
{
  public:
    explicit WaylandProgram(const Sway& sway, ProgramRun run = ProgramRun(),
                            std::vector<std::string> env = {})
        : WaylandProgram(sway.clientEnv(), std::move(run), std::move(env))
    {
    }
    // On another compositor, whose clients are given this.
    WaylandProgram(std::vector<std::string> compositor, ProgramRun run,
                   std::vector<std::string> env = {})
    {
        Spawn what = probedSpawn(run.withEnv(compositor).withEnv(env), frames_.path());
        what.env = environmentWith(what.env, {"DISPLAY", "XAUTHORITY"});
        program_ = std::make_unique<Process>(what, logs_.path());
    }

    Process& process()
    {
        return *program_;
    }
    const std::string& frames() const
    {
        return frames_.path();
    }
    std::optional<frames::Frame> frame(std::uint64_t index)
    {
        return capturedFrame(frames_.path(), index, *program_, 20s);
    }
    std::optional<frames::Frame> next(Millis timeout = 10s)
    {
        return requestedFrame(frames_.path(), ++requests_, *program_, timeout);
    }
    // Asks for the next frame drawn, without waiting for it.
    void ask()
    {
        requestedFrame(frames_.path(), ++requests_, *program_, Millis(0));
    }
    // The frame of the last request, if it went unanswered in its time, once it is drawn.
    std::optional<frames::Frame> stillAsked(Millis timeout)
    {
        return askedFrame(frames_.path(), requests_, *program_, timeout);
    }
    // The first frame drawn whole at this size.
    std::optional<frames::Frame> atSize(int width, int height)
    {
        return frameAtSize([&] { return next(); }, width, height, 10s);
    }

  private:
    TempDir frames_, logs_;
    std::unique_ptr<Process> program_;
    unsigned requests_ = 0;
};

// Types keys on the compositor's virtual keyboard into the focused window.
::testing::AssertionResult typed(const Sway& sway, const std::vector<std::string>& keys)
{
    Spawn what;
    what.argv = {keysPath};
    what.argv.insert(what.argv.end(), keys.begin(), keys.end());
    what.env = environmentWith(sway.clientEnv(), {"DISPLAY"});
    const Finished done = runToEnd(what, 10s);
    if (done.status && WIFEXITED(*done.status) && WEXITSTATUS(*done.status) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wayland-keys failed: " << done.output;
}

::testing::AssertionResult obeyed(const Finished& answer)
{
    if (answer.status && WIFEXITED(*answer.status) && WEXITSTATUS(*answer.status) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sway refused: " << answer.output;
}

// The GLX libraries the process has mapped (glvnd's dispatch, or a vendor's): what linking
// libGL rather than libOpenGL brings in. (Mesa's own EGL maps Xlib's and xcb's libraries in
// some releases, for its X11 platform, which a Wayland display never uses.)
std::vector<std::string> glxLibrariesIn(pid_t pid)
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::regex glx(R"(/libGLX[^/]*\.so)");
    for (std::string line; std::getline(maps, line);)
    {
        const std::string path = line.substr(line.rfind(' ') + 1);
        if (std::regex_search(path, glx) &&
            std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    }
    return found;
}

// The libraries the program's executable names as needed, as readelf reads its dynamic section,
// that are X's or GLX's (libX11, libxcb, libGL, libGLX).
std::vector<std::string> xLibrariesNeededBy(const std::string& program)
{
    Spawn what;
    what.argv = {readelfPath, "--dynamic", program};
    what.env = environmentWith({"LC_ALL=C"});
    const Finished read = runToEnd(what, 10s);
    if (!read.status || !WIFEXITED(*read.status) || WEXITSTATUS(*read.status) != 0)
        throw std::runtime_error("readelf could not read " + program + ": " + read.output);
    std::vector<std::string> found;
    const std::regex needed(R"(\(NEEDED\).*\[(lib(X11|xcb|GL|GLX)[.-][^\]]*)\])");
    for (std::sregex_iterator match(read.output.begin(), read.output.end(), needed), end;
         match != end; ++match)
        found.push_back((*match)[1]);
    if (read.output.find("(NEEDED)") == std::string::npos)
        throw std::runtime_error("readelf shows " + program + " needing no library at all");
    return found;
}

class Wayland : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (swayTools.sway.empty() || swayTools.swaymsg.empty() || keysPath.empty() ||
            readelfPath.empty())
            GTEST_SKIP() << "no sway here (give --sway, --swaymsg, --wayland-keys and --readelf)";
        sway = std::make_unique<Sway>(swayTools);
    }
    std::unique_ptr<Sway> sway;
};

// The window: its title and app id as the program asked for them, a buffer of 352x288 pixels in
// an RGB format with no alpha, frames at 8-8-8 bits; no library of X or GLX that the program
// itself needs, and no GLX in the process.
TEST_F(Wayland, OpensItsTitledWindowAt352x288WithNothingOfX)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}), {"WAYLAND_DEBUG=client"});
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << "no frame 1; the program said: " << program.process().output();
    EXPECT_EQ(first->image.width, 352);
    EXPECT_EQ(first->image.height, 288);
    EXPECT_EQ(first->bits, (oracle::ChannelBits{8, 8, 8}));
    EXPECT_EQ(xLibrariesNeededBy(told().program), std::vector<std::string>{});
    EXPECT_EQ(glxLibrariesIn(program.process().pid()), std::vector<std::string>{});

    // The protocol log: set_title and set_app_id with the exact texts; a shared-memory buffer
    // (llvmpipe's) of 352x288 in XRGB8888 (format 1), not ARGB8888 (0).
    const std::string log = program.process().output();
    const std::string title = oracle::windowTitle;
    EXPECT_NE(log.find("xdg_toplevel"), std::string::npos);
    EXPECT_NE(log.find(".set_title(\"" + title + "\")"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find(".set_app_id(\"spinning-square\")"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(create_buffer\(.*, 352, 288, 1408, 1\))")))
        << "no 352x288 XRGB8888 buffer in the protocol log";
}

TEST_F(Wayland, FramesOneThreeSixtyAndFourteenFortyAreTheSquareAtTheirAngles)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1, 360, 1440}));
    for (const std::uint64_t k : {std::uint64_t{1}, std::uint64_t{360}, std::uint64_t{1440}})
    {
        const auto frame = capturedFrame(program.frames(), k, program.process(), 60s);
        ASSERT_TRUE(frame) << "no frame " << k
                           << "; the program said: " << program.process().output();
        EXPECT_TRUE(showsItsAngle(*frame));
    }
}

// Each size the compositor gives the window is drawn at, the viewport following it.
class WaylandResize : public Wayland, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(WaylandResize, EachNewSizeIsDrawnWholeAndExactly)
{
    const auto [width, height] = GetParam();
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    ASSERT_TRUE(obeyed(sway->command(theWindow + "resize set width " + std::to_string(width) +
                                     " px height " + std::to_string(height) + " px")));
    const auto frame = program.atSize(width, height);
    ASSERT_TRUE(frame) << "no frame after the resize; the program said: "
                       << program.process().output();
    EXPECT_EQ(frame->image.width, width);
    EXPECT_EQ(frame->image.height, height);
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, width, height}));
    EXPECT_TRUE(showsItsAngle(*frame));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WaylandResize,
    ::testing::Values(std::pair{500, 200}, std::pair{200, 500}, std::pair{1000, 700}),
    [](const auto& row)
    { return std::to_string(row.param.first) + "x" + std::to_string(row.param.second); });

// The screen's scale: the window stays 352x288 in the desktop's units and is drawn at the
// screen's pixels, the square exact there. A whole scale is the output's; a fractional one is
// drawn at its own pixels where the compositor offers fractional scaling (wp_fractional_scale),
// and otherwise at the next whole scale, which the compositor shrinks. (The tests' output is
// 1280x720 pixels: at 3 the window would not fit it.)
struct ScaleRow
{
    const char* name;
    const char* scale;           // as sway's output command takes it
    int width, height;           // the pixels drawn at
    int wholeWidth, wholeHeight; // ...where the compositor offers no fractional scaling
};
void PrintTo(const ScaleRow& row, std::ostream* out)
{
    *out << row.name;
}

class WaylandScale : public Wayland, public ::testing::WithParamInterface<ScaleRow>
{
  protected:
    // The pixels the row's frames are drawn at, by what this compositor offers.
    static std::pair<int, int> pixels(const ScaleRow& row, const std::string& log)
    {
        if (log.find("\"wp_fractional_scale_manager_v1\"") != std::string::npos)
            return {row.width, row.height};
        return {row.wholeWidth, row.wholeHeight};
    }
};

TEST_P(WaylandScale, TheWindowIsDrawnAtTheScreensPixels)
{
    const ScaleRow& row = GetParam();
    ASSERT_TRUE(obeyed(sway->command(std::string("output * scale ") + row.scale)));
    WaylandProgram program(*sway, ProgramRun().capturing({1}), {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto [width, height] = pixels(row, program.process().output());
    const auto frame = program.atSize(width, height);
    ASSERT_TRUE(frame) << "no frame; the program said: " << program.process().output();
    EXPECT_EQ(frame->image.width, width);
    EXPECT_EQ(frame->image.height, height);
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, width, height}));
    EXPECT_TRUE(showsItsAngle(*frame));

    // Resized by the compositor, in the desktop's units: drawn at that times the scale.
    ASSERT_TRUE(obeyed(sway->command(theWindow + "resize set width 500 px height 200 px")));
    const auto resized = program.atSize(width * 500 / 352, height * 200 / 288);
    ASSERT_TRUE(resized) << "no frame after the resize";
    EXPECT_EQ(resized->image.width, width * 500 / 352);
    EXPECT_EQ(resized->image.height, height * 200 / 288);
    EXPECT_TRUE(showsItsAngle(*resized));
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandScale,
                         ::testing::Values(ScaleRow{"Two", "2", 704, 576, 704, 576},
                                           ScaleRow{"OneAndAHalf", "1.5", 528, 432, 704, 576}),
                         [](const auto& row) { return std::string(row.param.name); });

// The same on KDE's desktop: KWin's output at scale 2 and 1.5 (1600x1200 pixels, so that the
// framed window fits it in the desktop's units), the program's frames drawn at its pixels.
class KWinScale : public ::testing::TestWithParam<ScaleRow>
{
};

TEST_P(KWinScale, TheWindowIsDrawnAtTheScreensPixels)
{
    if (kwinPath.empty() || mutterTools.dbusDaemon.empty())
        GTEST_SKIP() << "no KWin here (give --kwin and --dbus-daemon)";
    const ScaleRow& row = GetParam();
    const wayland::KWin kwin({kwinPath, "", mutterTools.dbusDaemon, swayTools.setpriv}, 1600, 1200,
                             row.scale);
    WaylandProgram program(kwin.clientEnv(), ProgramRun().capturing({1}), {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const std::string log = program.process().output();
    // KWin 6 takes --scale for its windowed back ends alone: its virtual output stays at 1.
    if (std::regex_search(log, std::regex(R"(wl_output[@#]\d+\.scale\(1\))")) &&
        !std::regex_search(log, std::regex(R"(preferred_scale\((?!120\))\d+\))")))
        GTEST_SKIP() << "this KWin's virtual output is not scaled by --scale " << row.scale;
    const int width = log.find("\"wp_fractional_scale_manager_v1\"") != std::string::npos
                          ? row.width
                          : row.wholeWidth;
    const int height = width == row.width ? row.height : row.wholeHeight;
    std::cout << "at scale " << row.scale << ", expecting frames at " << width << "x" << height
              << "\n";
    const auto frame = program.atSize(width, height);
    ASSERT_TRUE(frame) << "no frame at " << width << "x" << height
                       << "; the program said: " << program.process().output().substr(0, 4000);
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, width, height}));
    EXPECT_TRUE(showsItsAngle(*frame));
}

INSTANTIATE_TEST_SUITE_P(Scales, KWinScale,
                         ::testing::Values(ScaleRow{"Two", "2", 704, 576, 704, 576},
                                           ScaleRow{"OneAndAHalf", "1.5", 528, 432, 704, 576}),
                         [](const auto& row) { return std::string(row.param.name); });

// The program's own lines of what it said: Mesa's EGL has its say too when it cannot start
// (Mesa 26: "libEGL warning: …", "MESA: error: …", each with a blank line after it).
std::vector<std::string> programsOwnLines(const std::string& said)
{
    std::istringstream lines(said);
    std::vector<std::string> own;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.rfind("libEGL ", 0) != 0 && line.rfind("MESA", 0) != 0)
            own.push_back(line);
    return own;
}

// Text as OCR reads it, without its spaces and in lower case (it puts spaces in and leaves them
// out at will, and reads testing's I in "QIRO" as i).
std::string unspaced(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libdecor 0.1's frame cuts this window's title short; the program knows that series by the
// name of the file libdecor is loaded from. This machine's libdecor under such a name, in a
// folder for LD_LIBRARY_PATH: the program takes it for 0.1, whatever release it is.
class TitleCuttingLibdecor
{
  public:
    TitleCuttingLibdecor()
    {
        void* library = dlopen("libdecor-0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        Dl_info loaded;
        void* call = dlsym(library, "libdecor_new");
        if (call != nullptr && dladdr(call, &loaded) != 0 && loaded.dli_fname != nullptr)
        {
            const std::string named = "libdecor-0.so.0.100.1";
            std::filesystem::copy_file(std::filesystem::canonical(loaded.dli_fname),
                                       folder_.path() + "/" + named);
            std::filesystem::create_symlink(named, folder_.path() + "/libdecor-0.so.0");
            there_ = true;
        }
        dlclose(library);
    }
    bool there() const
    {
        return there_;
    }
    std::string env() const
    {
        return "LD_LIBRARY_PATH=" + folder_.path();
    }

  private:
    TempDir folder_;
    bool there_ = false;
};

const std::string titleCut = "libdecor 0.1 cannot show the window's whole title";

// The program's own lines but the one it says where its libdecor is 0.1 (Debian 12's) and the
// compositor leaves the frame to it, for the rows about something else (the title's rows test
// that line).
std::vector<std::string> apartFromTheTitleCut(const std::string& said)
{
    std::vector<std::string> own = programsOwnLines(said);
    own.erase(std::remove(own.begin(), own.end(), told().program + ": " + titleCut), own.end());
    return own;
}

// The program on a compositor whose screen is at scale 2: its frames exact at 704x576.
void drawnAtScaleTwo(const std::vector<std::string>& clientEnv)
{
    WaylandProgram program(clientEnv, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto frame = program.atSize(704, 576);
    ASSERT_TRUE(frame) << "no frame at 704x576; the program said: " << program.process().output();
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, 704, 576}));
    EXPECT_TRUE(showsItsAngle(*frame));
}

// And on GNOME's: mutter's monitor (1600x1200 pixels) set to scale 2 as its display settings
// set it, the program's frames at 704x576.
TEST(MutterScale, TheWindowIsDrawnAtTheScreensPixelsAtTwo)
{
    if (mutterTools.mutter.empty())
        GTEST_SKIP() << "no mutter here (give --mutter, --dbus-daemon, --pipewire, --gst-launch "
                        "and --pw-link)";
    const wayland::Mutter mutter(mutterWithSetpriv(), 1600, 1200);
    mutter.scale(2);
    drawnAtScaleTwo(mutter.clientEnv());
}

// And at 1.5 where GNOME's fractional scaling is turned on, on a monitor (1800x1200 pixels) that
// is 1200x800 at 1.5: at 528x432 where mutter offers wp_fractional_scale_v1 (its scale, in
// 120ths, is 180), otherwise at the whole scale above it that its outputs give, 704x576, which
// mutter shows at 1.5 itself.
TEST(MutterScale, TheWindowIsDrawnAtTheScreensPixelsAtOneAndAHalf)
{
    if (mutterTools.mutter.empty())
        GTEST_SKIP() << "no mutter here (give --mutter, --dbus-daemon, --pipewire, --gst-launch "
                        "and --pw-link)";
    const wayland::Mutter mutter(mutterWithSetpriv(), 1800, 1200,
                                 wayland::Mutter::fractionalScales);
    mutter.scale(1.5);
    WaylandProgram program(mutter.clientEnv(), ProgramRun().capturing({1}),
                           {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(program.frame(1)) << program.process().output().substr(0, 4000);
    const bool fractional =
        program.process().output().find("wp_fractional_scale_manager_v1") != std::string::npos;
    const int width = fractional ? 528 : 704, height = fractional ? 432 : 576;
    const auto frame = program.atSize(width, height);
    ASSERT_TRUE(frame) << "no frame at " << width << "x" << height
                       << (fractional ? " (fractional)" : " (whole scales)");
    EXPECT_EQ(frame->viewport, (oracle::Viewport{0, 0, width, height}));
    EXPECT_TRUE(showsItsAngle(*frame));
    std::cout << "drawn at " << width << "x" << height
              << (fractional ? ", through wp_fractional_scale_v1\n" : ", at whole scale 2\n");
}

// And on Weston's output at scale 2 (its X11 back end takes whole scales alone).
TEST(WestonScale, TheWindowIsDrawnAtTheScreensPixelsAtTwo)
{
    if (!std::filesystem::exists(told().weston))
        GTEST_SKIP() << "no Weston here (give --weston)";
    const Weston weston(800, 600, false, 2);
    drawnAtScaleTwo(weston.clientEnv());
}

// On a screen at scale 2, a libdecor that cuts the title keeps the window here, sharp, in its
// frame, even with an X display (where it would be drawn at 352x288 and stretched), saying so.
TEST(WestonScale, WithLibdecorCuttingItsTitleItStaysHereAtTheScreensPixels)
{
    if (!std::filesystem::exists(told().weston))
        GTEST_SKIP() << "no Weston here (give --weston)";
    const TitleCuttingLibdecor libdecor;
    if (!libdecor.there())
        GTEST_SKIP() << "no libdecor here";
    const Weston weston(800, 600, false, 2);
    const XServer x;
    WaylandProgram program(weston.clientEnv(), ProgramRun().capturing({1}),
                           {libdecor.env(), "DISPLAY=" + x.name()});
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    EXPECT_TRUE(program.atSize(704, 576))
        << "no frame at 704x576; the program said: " << program.process().output();
    EXPECT_EQ(findWindow(x.display(), oracle::windowTitle, 1s), 0ul) << "a window on X";
    EXPECT_EQ(programsOwnLines(program.process().output()),
              std::vector<std::string>{told().program + ": " + titleCut});
}

// The scale changed while it runs (the window moved to another screen): the next frames are at
// the new scale's pixels, and back.
TEST_F(Wayland, AScaleChangeWhileRunningIsDrawnAtTheNewPixels)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << program.process().output();
    EXPECT_EQ(first->image.width, 352);
    for (const auto& [scale, width, height] :
         {std::tuple{"2", 704, 576}, std::tuple{"1", 352, 288}})
    {
        ASSERT_TRUE(obeyed(sway->command(std::string("output * scale ") + scale)));
        const auto frame = program.atSize(width, height);
        ASSERT_TRUE(frame) << "no frame at scale " << scale;
        EXPECT_EQ(frame->image.width, width) << "at scale " << scale;
        EXPECT_EQ(frame->image.height, height) << "at scale " << scale;
        EXPECT_TRUE(showsItsAngle(*frame)) << "at scale " << scale;
    }
}

// Keys typed on a keyboard: what types 27 ends the program at once with status 0; anything
// else does nothing (the program goes on drawing, and Escape still ends it after).
struct Keys
{
    const char* name;
    std::vector<std::string> keys;
    bool ends;
};
void PrintTo(const Keys& keys, std::ostream* out)
{
    *out << keys.name;
}

class WaylandKeys : public Wayland, public ::testing::WithParamInterface<Keys>
{
};

TEST_P(WaylandKeys, TwentySevenEndsItAndNothingElseDoes)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    ASSERT_TRUE(typed(*sway, GetParam().keys));
    if (!GetParam().ends)
    {
        EXPECT_FALSE(program.process().waitForExit(1s)) << "it ended";
        EXPECT_TRUE(program.next()) << "it stopped drawing";
        ASSERT_TRUE(typed(*sway, {"Escape"}));
    }
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 0)) << program.process().output();
}

INSTANTIATE_TEST_SUITE_P(Typed, WaylandKeys,
                         ::testing::Values(Keys{"Escape", {"Escape"}, true},
                                           Keys{"ControlBracket", {"Control+bracketleft"}, true},
                                           Keys{"LetterA", {"a"}, false},
                                           Keys{"ControlA", {"Control+a"}, false},
                                           Keys{"Space", {"space"}, false},
                                           Keys{"Return", {"Return"}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// What the check asks the EGL probe for (PROBE_DIR/ask) that the probe cannot do is refused,
// saying why (PROBE_DIR/ask-refused), and never done otherwise or taken as done.
struct AskRow
{
    const char* name;
    const char* ask;
    const char* why; // in the refusal
};

void PrintTo(const AskRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProbeAsk : public Wayland, public ::testing::WithParamInterface<AskRow>
{
};

TEST_P(ProbeAsk, IsRefusedSayingWhy)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const std::string ask = program.frames() + "/ask";
    harness::writeWhole(ask, {GetParam().ask});
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(ask); }, 10s))
        << "the ask was never taken";
    const auto refused = harness::readFile(program.frames() + "/ask-refused");
    ASSERT_TRUE(refused) << "\"" << GetParam().ask << "\" was not refused";
    EXPECT_NE(refused->find(GetParam().why), std::string::npos) << "refused: " << *refused;
    EXPECT_TRUE(program.process().running()) << "it ended: " << program.process().output();
    EXPECT_TRUE(program.next()) << "it draws no more after the ask";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeAsk,
    ::testing::Values(AskRow{"AKeyOtherThanEscape", "key A", "types Escape alone, not A"},
                      AskRow{"AnAskItDoesNotKnow", "jump 3", "does not know the ask \"jump 3\""},
                      AskRow{"AResizeWithoutASize", "resize", "a width and a height"},
                      AskRow{"AResizeToNothing", "resize 0 -4", "a width and a height"}),
    [](const auto& row) { return std::string(row.param.name); });

// A refusal the probe cannot write (ask-refused a folder) leaves the ask where it is, so that
// the check cannot read it as done.
TEST_F(Wayland, AnAskThatCannotBeRefusedStaysUntaken)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    std::filesystem::create_directory(program.frames() + "/ask-refused");
    const std::string ask = program.frames() + "/ask";
    harness::writeWhole(ask, {"key A"});
    ASSERT_TRUE(program.next()) << program.process().output();
    ASSERT_TRUE(program.next()) << program.process().output();
    EXPECT_TRUE(std::filesystem::exists(ask)) << "the ask went, and nothing says why";
    EXPECT_TRUE(program.process().running()) << "it ended: " << program.process().output();
}

// The compositor's close (sway's kill) ends it with status 0, as GLUT's window close does.
TEST_F(Wayland, TheCompositorsCloseEndsItWithStatusZero)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    ASSERT_TRUE(obeyed(sway->command(theWindow + "kill")));
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 0)) << program.process().output();
}

// A hidden window gets no frame callbacks: the program draws nothing then but a frame at a new
// size, never waiting in a swap for a buffer the compositor holds, draws again once shown, and
// ends at the compositor's close all the while.
TEST_F(Wayland, AHiddenWindowDrawsOnlyANewSizeAndStillCloses)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    ASSERT_TRUE(obeyed(sway->command(theWindow + "move scratchpad")));
    std::this_thread::sleep_for(500ms); // a frame the compositor asked for before may still come
    EXPECT_FALSE(program.next(2s)) << "it drew frames while hidden";
    // Each new size is drawn while hidden (the frame asked for before the resize): a swap that
    // waited for the compositor would hold the program there, the second size never handled.
    for (const auto& [width, height] : {std::pair{500, 200}, std::pair{200, 500}})
    {
        if (width == 200)
            program.ask();
        ASSERT_TRUE(obeyed(sway->command(theWindow + "resize set width " + std::to_string(width) +
                                         " px height " + std::to_string(height) + " px")));
        const auto resized = program.stillAsked(10s);
        ASSERT_TRUE(resized) << "no frame at " << width << "x" << height << " while hidden";
        EXPECT_EQ(resized->image.width, width);
        EXPECT_EQ(resized->image.height, height);
        EXPECT_EQ(resized->viewport, (oracle::Viewport{0, 0, width, height}));
        EXPECT_TRUE(showsItsAngle(*resized));
    }
    ASSERT_TRUE(obeyed(sway->command(theWindow + "scratchpad show")));
    EXPECT_TRUE(program.next()) << "no frame once shown again";
    ASSERT_TRUE(obeyed(sway->command(theWindow + "move scratchpad")));
    ASSERT_TRUE(obeyed(sway->command(theWindow + "kill")));
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 0))
        << "the hidden window's close did not end it; the program said: "
        << program.process().output();
}

// Pictures of a compositor's screen, top row first: a picture read bottom row first, turned.
oracle::Image flipped(const oracle::Image& image)
{
    oracle::Image top = image;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.begin() + static_cast<long>(row) * y, row,
                    top.rgba.begin() + static_cast<long>(row) * (image.height - 1 - y));
    return top;
}

// Where the window's content (width x height, black in its corners, which the square never
// reaches) is on the screen, if it is.
std::optional<std::pair<int, int>> content(const oracle::Image& image, int width, int height)
{
    const auto black = [&](int x, int y)
    {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return false;
        const std::size_t at = image.offset(x, y);
        return image.rgba[at] == 0 && image.rgba[at + 1] == 0 && image.rgba[at + 2] == 0;
    };
    const auto blackBlock = [&](int x, int y)
    {
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                if (!black(x + dx, y + dy))
                    return false;
        return true;
    };
    for (int y = 0; y + height <= image.height; ++y)
        for (int x = 0; x + width <= image.width; ++x)
            if (black(x, y) && !black(x - 1, y) && !black(x, y - 1) && !black(x + width, y) &&
                !black(x, y + height) && blackBlock(x, y) && blackBlock(x + width - 8, y) &&
                blackBlock(x, y + height - 8) && blackBlock(x + width - 8, y + height - 8))
                return std::pair{x, y};
    return std::nullopt;
}

// The text of the band (this high) of the screen above the content, as tesseract reads it (one
// line, light on dark made dark on light, four times the size).
std::string titleBarText(const oracle::Image& image, int x, int y, int width, int band,
                         const std::string& dir)
{
    const int grow = 4;
    oracle::Image bar = oracle::Image::filled(width * grow, band * grow, 0, 0, 0);
    for (int by = 0; by < band * grow; ++by)
        for (int bx = 0; bx < width * grow; ++bx)
        {
            const std::size_t from = image.offset(x + bx / grow, y - band + by / grow);
            const std::size_t to = bar.offset(bx, band * grow - 1 - by);
            for (int c = 0; c < 3; ++c)
                bar.rgba[to + static_cast<std::size_t>(c)] = static_cast<unsigned char>(
                    255 - image.rgba[from + static_cast<std::size_t>(c)]);
        }
    const std::string picture = dir + "/title-bar.png";
    writePng(picture, bar);
    Spawn what;
    what.argv = {tesseractPath, picture, "-", "--psm", "7"};
    what.env = environmentWith({"OMP_THREAD_LIMIT=1"});
    const Finished read = runToEnd(what, 30s);
    return read.output;
}

// Where the compositor draws window frames (xdg-decoration), the program asks it to: sway agrees,
// and draws its title bar (as its own default, which the tests' sway turns off, has it) with the
// title in it, as sway's own screenshot (grim) shows it.
TEST_F(Wayland, TheCompositorFramesItWithItsTitleWhenAsked)
{
    if (grimPath.empty() || tesseractPath.empty())
        GTEST_SKIP() << "give --grim and --tesseract";
    WaylandProgram program(*sway, ProgramRun().capturing({1}), {"WAYLAND_DEBUG=client"});
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const std::string log = program.process().output();
    EXPECT_NE(log.find(".set_mode(2)"), std::string::npos) << "it did not ask for the frame";
    // wayland-client's log names an object interface@id, and interface#id since 1.22.
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(zxdg_toplevel_decoration_v1[@#]\d+\.configure\(2\))")))
        << "sway did not take it on";
    ASSERT_TRUE(obeyed(sway->command(theWindow + "border normal")));

    TempDir pictures;
    std::pair<int, int> at = {-1, -1};
    oracle::Image seen;
    waitUntil(
        [&]
        {
            Spawn what;
            what.argv = {grimPath, pictures.path() + "/screen.png"};
            what.env = environmentWith(sway->clientEnv(), {"DISPLAY"});
            runToEnd(what, 10s);
            std::string why;
            const auto read = readPng(pictures.path() + "/screen.png", why);
            if (!read)
                return false;
            seen = flipped(*read);
            at = content(seen, 352, 288).value_or(at);
            return at.first >= 0;
        },
        10s);
    ASSERT_GE(at.first, 0) << "the window is not on sway's screen: " << pictures.path();
    const std::string text = titleBarText(seen, at.first, at.second, 352, 20, pictures.path());
    std::cout << "its title bar reads: " << text;
    EXPECT_EQ(text.rfind(oracle::windowTitle, 0), 0u) << "its title bar reads: " << text;
}

// Where a window's frame has its buttons and title: from the content's right edge to a button's
// middle, from the content's top to the title bar's middle, and the band above the content the
// title is read from.
struct FrameLayout
{
    int closeButton, maximiseButton, titleBarMiddle, titleBand;
};
// libdecor's cairo frame, and KDE's breeze.
const FrameLayout libdecorFrame = {16, 48, 12, 24}, breezeFrame = {18, 48, 19, 30};

// The desktops users run, where the window is framed either by the compositor (KDE) or, as the
// compositor leaves it to its clients, by libdecor (GNOME, Weston), driven as their users drive
// them: what is on the screen as the compositor shows it, and its pointer and keys.
class Desktop
{
  public:
    virtual ~Desktop() = default;
    virtual std::vector<std::string> clientEnv() const = 0;
    // Whose frame the window gets, and where its parts are.
    virtual bool compositorFrames() const = 0;
    virtual FrameLayout frame() const = 0;
    // The screen now, top row first.
    virtual oracle::Image shot() const = 0;
    // Why the screen cannot be read here, if it cannot.
    virtual std::string blind() const
    {
        return "";
    }
    // The pointer brought there; button 1 clicked there; button 1 pressed at one point, the
    // pointer moved to another in this many steps with a pause after each, as a hand takes (a
    // client that starts a move once the pointer has gone some way asks for it while the button
    // is still down), and released there.
    virtual void pointAt(int x, int y) const = 0;
    virtual void click(int x, int y) const = 0;
    virtual void drag(int fromX, int fromY, int toX, int toY, int steps, Millis pause) const = 0;
    // A key tapped on the desktop's keyboard (its evdev code).
    virtual void tap(unsigned key) const = 0;
};

// Weston on its X11 back end, whose seat takes the X server's input (XTest) and whose screen is
// read from that X server.
class WestonDesktop : public Desktop
{
  public:
    bool compositorFrames() const override
    {
        return false;
    }
    FrameLayout frame() const override
    {
        return libdecorFrame;
    }
    WestonDesktop() : weston_(800, 600, false), screen_(XOpenDisplay(weston_.host().c_str()))
    {
        if (screen_ == nullptr)
            throw std::runtime_error("cannot open Weston's X display " + weston_.host());
    }
    ~WestonDesktop() override
    {
        XCloseDisplay(screen_);
    }
    std::vector<std::string> clientEnv() const override
    {
        return weston_.clientEnv();
    }
    oracle::Image shot() const override
    {
        auto image = screenshot(screen_, DefaultRootWindow(screen_));
        if (!image)
            throw std::runtime_error("no screenshot of Weston's screen");
        return flipped(*image);
    }
    // Weston's X11 back end moves its own pointer by how far the X server's moved, from where it
    // was: both are first brought to each corner, where Weston's stops whichever is ahead, then
    // moved together in small steps.
    void pointAt(int x, int y) const override
    {
        const int width = DisplayWidth(screen_, DefaultScreen(screen_));
        const int height = DisplayHeight(screen_, DefaultScreen(screen_));
        const Window root = DefaultRootWindow(screen_);
        Window rootSeen = 0, child = 0;
        int fromX = 0, fromY = 0, inX = 0, inY = 0;
        unsigned mask = 0;
        XQueryPointer(screen_, root, &rootSeen, &child, &fromX, &fromY, &inX, &inY, &mask);
        const auto glide = [&](int toX, int toY)
        {
            const int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY)) / 8 + 1;
            for (int step = 1; step <= steps; ++step)
            {
                movePointer(screen_, root, fromX + (toX - fromX) * step / steps,
                            fromY + (toY - fromY) * step / steps);
                std::this_thread::sleep_for(2ms);
            }
            fromX = toX;
            fromY = toY;
        };
        for (int i = 0; i < 2; ++i)
        {
            glide(width - 1, height - 1);
            glide(0, 0);
        }
        glide(x, y);
    }
    void click(int x, int y) const override
    {
        pointAt(x, y);
        clickButton(screen_, DefaultRootWindow(screen_), 1, x, y);
    }
    void drag(int fromX, int fromY, int toX, int toY, int steps, Millis pause) const override
    {
        pointAt(fromX, fromY);
        harness::drag(screen_, DefaultRootWindow(screen_), fromX, fromY, toX, toY, steps, pause);
    }
    void tap(unsigned key) const override
    {
        // X's keycodes are evdev's and 8.
        pressKeycode(screen_, DefaultRootWindow(screen_), static_cast<int>(key) + 8);
    }

  private:
    Weston weston_;
    Display* screen_;
};

// A desktop driven through its compositor's own remote input (mutter's remote desktop, KWin's
// fake input): a click, a drag and a key made of its pointer's moves, its button and its keys.
template <class Compositor> class DrivenDesktop : public Desktop
{
  public:
    template <class Tools> explicit DrivenDesktop(const Tools& tools) : compositor_(tools, 800, 600)
    {
    }
    std::vector<std::string> clientEnv() const override
    {
        return compositor_.clientEnv();
    }
    oracle::Image shot() const override
    {
        return compositor_.screenshot();
    }
    void pointAt(int x, int y) const override
    {
        compositor_.pointAt(x, y);
    }
    void click(int x, int y) const override
    {
        pointAt(x, y);
        std::this_thread::sleep_for(20ms);
        compositor_.button(true);
        std::this_thread::sleep_for(20ms);
        compositor_.button(false);
    }
    void drag(int fromX, int fromY, int toX, int toY, int steps, Millis pause) const override
    {
        pointAt(fromX, fromY);
        std::this_thread::sleep_for(pause);
        compositor_.button(true);
        std::this_thread::sleep_for(pause);
        for (int i = 1; i <= steps; ++i)
        {
            pointAt(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
            std::this_thread::sleep_for(pause);
        }
        compositor_.button(false);
    }
    void tap(unsigned key) const override
    {
        compositor_.key(key, true);
        std::this_thread::sleep_for(20ms);
        compositor_.key(key, false);
    }

  private:
    Compositor compositor_;
};

// GNOME's compositor, mutter, headless: its screen cast and its remote desktop's pointer and keys.
class MutterDesktop : public DrivenDesktop<wayland::Mutter>
{
  public:
    MutterDesktop() : DrivenDesktop(mutterWithSetpriv()) {}
    bool compositorFrames() const override
    {
        return false;
    }
    FrameLayout frame() const override
    {
        return libdecorFrame;
    }
};

// KDE's compositor, KWin, on its virtual back end: its screenshots and its fake input. It frames
// the window itself (xdg-decoration), with breeze.
class KWinDesktop : public DrivenDesktop<wayland::KWin>
{
  public:
    // KWin 6 with no render node draws without OpenGL and takes no screenshots: the rows that
    // read the screen are skipped there, saying so.
    KWinDesktop()
        : DrivenDesktop(wayland::KWinTools{kwinPath, kwinInputPath, mutterTools.dbusDaemon,
                                           swayTools.setpriv})
    {
        try
        {
            shot();
        }
        catch (const std::exception& e)
        {
            blind_ = e.what();
        }
    }
    std::string blind() const override
    {
        return blind_;
    }
    bool compositorFrames() const override
    {
        return true;
    }
    FrameLayout frame() const override
    {
        return breezeFrame;
    }

  private:
    std::string blind_;
};

// The window's frame on the desktops users run, each row once on each: Weston's and GNOME's,
// where libdecor draws it, and KDE's, where the compositor does; the title bar's text read by OCR
// (tesseract).
class Framed : public ::testing::TestWithParam<std::string>
{
  protected:
    void SetUp() override
    {
        if (tesseractPath.empty())
            GTEST_SKIP() << "no tesseract here (give --tesseract)";
        if (GetParam() == "Weston")
        {
            if (!std::filesystem::exists(told().weston))
                GTEST_SKIP() << "no Weston here (give --weston)";
            desktop = std::make_unique<WestonDesktop>();
        }
        else if (GetParam() == "Mutter")
        {
            if (mutterTools.mutter.empty())
                GTEST_SKIP() << "no mutter here (give --mutter, --dbus-daemon, --pipewire, "
                                "--gst-launch and --pw-link)";
            desktop = std::make_unique<MutterDesktop>();
        }
        else
        {
            if (kwinPath.empty() || kwinInputPath.empty() || mutterTools.dbusDaemon.empty())
                GTEST_SKIP() << "no KWin here (give --kwin, --kwin-input and --dbus-daemon)";
            desktop = std::make_unique<KWinDesktop>();
        }
        frame = desktop->frame();
    }

    oracle::Image shot() const
    {
        return desktop->shot();
    }
    // Whether the band above the content has the frame's title drawn in it yet: pixels of more
    // than the bar's one colour.
    bool titled(const oracle::Image& image, std::pair<int, int> at, int width) const
    {
        if (at.second < frame.titleBand)
            return false;
        const std::size_t first = image.offset(at.first, at.second - frame.titleBarMiddle);
        int marked = 0;
        for (int y = at.second - 20; y < at.second - 4; ++y)
            for (int x = at.first; x < at.first + width; ++x)
                for (std::size_t c = 0; c < 3; ++c)
                    if (std::abs(image.rgba[image.offset(x, y) + c] - image.rgba[first + c]) > 64)
                    {
                        ++marked;
                        break;
                    }
        return marked > 50;
    }
    // Where the content of this size is once it is on the screen (framed and titled, unless not
    // asked); fails the test if it never is, leaving the screen's picture.
    std::optional<std::pair<int, int>> placed(int width, int height, bool framed = true)
    {
        std::optional<std::pair<int, int>> at;
        if (!desktop->blind().empty())
        {
            ADD_FAILURE() << GetParam() << "'s screen cannot be read: " << desktop->blind();
            return at;
        }
        waitUntil(
            [&]
            {
                seen = shot();
                at = content(seen, width, height);
                return at.has_value() && (!framed || titled(seen, *at, width));
            },
            10s);
        if (!at)
        {
            writePng(pictures.path() + "/screen.png", flipped(seen));
            ADD_FAILURE() << "no " << width << "x" << height << " window on " << GetParam()
                          << "'s screen: " << pictures.path() << "/screen.png";
        }
        return at;
    }

    // Does it, once, and waits for what it must bring about.
    static bool gesture(const std::function<void()>& act, const std::function<bool()>& done,
                        Millis time = 10s)
    {
        act();
        return waitUntil(done, time);
    }
    // Whether the rows that read the screen can run here.
    bool seesTheScreen() const
    {
        return desktop->blind().empty();
    }

    std::unique_ptr<Desktop> desktop;
    FrameLayout frame{};
    TempDir pictures;
    oracle::Image seen; // the screen, as last taken
};

TEST_P(Framed, ItsFrameShowsItsTitle)
{
    if (!seesTheScreen())
        GTEST_SKIP() << GetParam() << " takes no screenshots here: " << desktop->blind();
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}),
                           {"WAYLAND_DEBUG=client"});
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << "no frame 1; the program said: " << program.process().output();
    // The content is the window's whole size: the frame is outside it.
    EXPECT_EQ(first->image.width, 352);
    EXPECT_EQ(first->image.height, 288);
    EXPECT_TRUE(showsItsAngle(*first));
    const std::string log = program.process().output();
    EXPECT_NE(log.find(titleSet()), std::string::npos) << log.substr(0, 4000);
    if (desktop->compositorFrames())
        EXPECT_TRUE(std::regex_search(
            log, std::regex(R"(zxdg_toplevel_decoration_v1[@#]\d+\.configure\(2\))")))
            << "the compositor did not take the frame on";
    else
        EXPECT_NE(log.find("get_subsurface("), std::string::npos) << "no libdecor frame's parts";

    const auto at = placed(352, 288);
    ASSERT_TRUE(at);
    const std::string text =
        titleBarText(seen, at->first, at->second, 352, frame.titleBand, pictures.path());
    std::cout << "its title bar reads: " << text;
    // Whole, but where the program said that its libdecor cuts it (Debian 12's).
    const bool cut = log.find(titleCut) != std::string::npos;
    const std::string expected = unspaced(cut ? "GLUT example" : oracle::windowTitle);
    EXPECT_NE(unspaced(text).find(expected), std::string::npos)
        << "its title bar reads: " << text << (cut ? " (libdecor 0.1)" : "");
}

// The frame's close button (the rightmost of its title bar) ends the program with status 0, as
// the compositor's close does.
TEST_P(Framed, ItsCloseButtonEndsItWithStatusZero)
{
    if (!seesTheScreen())
        GTEST_SKIP() << GetParam() << " takes no screenshots here: " << desktop->blind();
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto at = placed(352, 288);
    ASSERT_TRUE(at);
    gesture(
        [&]
        { desktop->click(at->first + 352 - frame.closeButton, at->second - frame.titleBarMiddle); },
        [&] { return !program.process().running(); });
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 0))
        << "the close button did not end it; the program said: " << program.process().output();
}

// Escape typed on the desktop's keyboard ends it with status 0, and a key before it does not (a
// key already down when the window is given the keyboard is no press there: Shift goes first).
TEST_P(Framed, EscapeTypedOnItEndsItWithStatusZero)
{
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    // Shown, and so given the keyboard (where the screen cannot be read, a moment after it drew).
    if (seesTheScreen())
        ASSERT_TRUE(placed(352, 288));
    else
        std::this_thread::sleep_for(500ms);
    desktop->tap(42); // Shift
    EXPECT_FALSE(program.process().waitForExit(300ms)) << "Shift ended it";
    desktop->tap(1); // Escape
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 0))
        << "Escape did not end it; the program said: " << program.process().output();
}

// Dragging the title bar moves the window, the content with it (once the move is over: it
// follows the pointer).
TEST_P(Framed, DraggingItsTitleBarMovesIt)
{
    if (!seesTheScreen())
        GTEST_SKIP() << GetParam() << " takes no screenshots here: " << desktop->blind();
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto from = placed(352, 288);
    ASSERT_TRUE(from);
    std::optional<std::pair<int, int>> to;
    gesture(
        [&]
        {
            desktop->drag(from->first + 100, from->second - frame.titleBarMiddle, from->first + 140,
                          from->second - frame.titleBarMiddle + 30, 20, 20ms);
        },
        [&]
        {
            to = content(shot(), 352, 288);
            return to && to != from;
        });
    // Once it has moved, where it comes to rest.
    waitUntil(
        [&]
        {
            to = content(shot(), 352, 288);
            return to && to->first == from->first + 40 && to->second == from->second + 30;
        },
        10s);
    ASSERT_TRUE(to) << "the window is gone from the screen";
    EXPECT_EQ(to->first - from->first, 40);
    EXPECT_EQ(to->second - from->second, 30);
}

// Dragging the frame's bottom-right corner resizes the window: the content follows the pointer,
// and the frames are drawn whole and exactly at its new size, which is the content's on the
// screen (the frame is outside it).
TEST_P(Framed, ResizedByItsFrameItIsDrawnExactlyAtTheNewSize)
{
    if (!seesTheScreen())
        GTEST_SKIP() << GetParam() << " takes no screenshots here: " << desktop->blind();
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto at = placed(352, 288);
    ASSERT_TRUE(at);
    gesture(
        [&]
        {
            desktop->drag(at->first + 352 + 2, at->second + 288 + 2, at->first + 352 + 2 + 100,
                          at->second + 288 + 2 + 60, 20, 20ms);
        },
        [&]
        {
            const auto drawnNow = program.next();
            return !drawnNow || drawnNow->image.width > 352;
        });
    // Where the resize ends is the compositor's (it follows the pointer from when it began):
    // the size the window settles at is what is judged.
    std::this_thread::sleep_for(500ms);
    const auto settled = program.next();
    ASSERT_TRUE(settled) << "no frame after the resize; the program said: "
                         << program.process().output();
    const int width = settled->image.width, height = settled->image.height;
    EXPECT_GE(width, 352 + 50) << "it did not follow the pointer";
    EXPECT_GE(height, 288 + 30) << "it did not follow the pointer";
    const auto drawn = program.atSize(width, height);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->viewport, (oracle::Viewport{0, 0, width, height}));
    EXPECT_TRUE(showsItsAngle(*drawn));
    desktop->pointAt(2, 598); // its cursor off the content's corner
    EXPECT_TRUE(placed(width, height)) << "the content on the screen is not what was drawn";
}

// The frame's maximise button (the middle one) makes the window as large as Weston's screen
// leaves it, drawn exactly there; pressed again, it is back at 352x288, drawn exactly.
TEST_P(Framed, MaximisedAndRestoredByItsFrameItIsDrawnExactly)
{
    if (!seesTheScreen())
        GTEST_SKIP() << GetParam() << " takes no screenshots here: " << desktop->blind();
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    const auto at = placed(352, 288);
    ASSERT_TRUE(at);
    std::optional<frames::Frame> large;
    gesture(
        [&] {
            desktop->click(at->first + 352 - frame.maximiseButton,
                           at->second - frame.titleBarMiddle);
        },
        [&]
        {
            large = program.next();
            return !large || (large->image.width > 352 && large->image.height > 288 &&
                              large->viewport ==
                                  oracle::Viewport{0, 0, large->image.width, large->image.height});
        });
    ASSERT_TRUE(large) << "no frame after the maximise; the program said: "
                       << program.process().output();
    ASSERT_GT(large->image.width, 352) << "not maximised";
    EXPECT_TRUE(showsItsAngle(*large));

    const auto maximised = placed(large->image.width, large->image.height);
    ASSERT_TRUE(maximised);
    const int right = maximised->first + large->image.width;
    desktop->click(right - frame.maximiseButton, maximised->second - frame.titleBarMiddle);
    const auto restored = program.atSize(352, 288);
    ASSERT_TRUE(restored) << "no frame after the restore";
    EXPECT_EQ(restored->image.width, 352);
    EXPECT_EQ(restored->image.height, 288);
    EXPECT_TRUE(showsItsAngle(*restored));
}

// The check users run, on a desktop that leaves the frame to libdecor (as GNOME's does): the
// resize it asks the probe for reaches a window whose configures are libdecor's, and it is
// exact. Weston's output refreshes 60 times a second, as most screens do.
TEST_P(Framed, TheCheckOnItSaysExact)
{
    if (checkPath.empty() || xProbePath.empty())
        GTEST_SKIP() << "no check here (give --check and --x-probe)";
    TempDir output;
    Spawn what;
    what.argv = {checkPath, "--program=" + told().program, "--probe=" + xProbePath,
                 "--wayland-probe=" + told().probe, "--output=" + output.path()};
    what.env = environmentWith(desktop->clientEnv(), {"DISPLAY", "WAYLAND_SOCKET", "LD_PRELOAD"});
    const Finished done = runToEnd(what, 120s);
    std::cout << "the check said:\n" << done.output;
    EXPECT_TRUE(exitedWith(done.status, 0)) << done.output;
    EXPECT_NE(done.output.find(check::exactLine(oracle::ChannelBits{8, 8, 8}).c_str()),
              std::string::npos)
        << done.output;
}

// The desktops that leave the frame to libdecor, where it may be missing.
class LeftToLibdecor : public Framed
{
  protected:
    // The one command, with this in its environment and an X display: its window on X, and its
    // one line, why it opens there.
    void opensOnX11SayingWhy(const std::string& given, const std::string& why)
    {
        const XServer x;
        TempDir logs;
        Spawn what;
        what.argv = {told().program};
        std::vector<std::string> env = desktop->clientEnv();
        env.push_back("DISPLAY=" + x.name());
        env.push_back(given);
        what.env = environmentWith(env, {"WAYLAND_SOCKET"});
        Process program(what, logs.path());
        EXPECT_NE(findWindow(x.display(), oracle::windowTitle, 10s), 0ul)
            << "no window on X; the program said: " << program.output();
        EXPECT_EQ(
            programsOwnLines(program.output()),
            std::vector<std::string>{told().program + ": " + why + "; opening on X11 instead"});
    }
};

// Where neither the compositor nor libdecor can frame the window: with no X display, it opens
// here unframed and says so once; with one, it opens on X11 (the desktop frames it there), saying
// why.
const std::string unframedWhy =
    "the compositor draws no window frames, and libdecor cannot be loaded";

TEST_P(LeftToLibdecor, WithoutLibdecorAndWithoutXItOpensUnframedSayingSo)
{
    if (noLibdecorPath.empty())
        GTEST_SKIP() << "give --no-libdecor";
    ProgramRun run = ProgramRun().capturing({1});
    run.preloads.push_back(noLibdecorPath);
    WaylandProgram program(desktop->clientEnv(), run);
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << "no frame 1; the program said: " << program.process().output();
    EXPECT_TRUE(showsItsAngle(*first));
    EXPECT_TRUE(placed(352, 288, false)) << "the window is not shown";
    EXPECT_EQ(programsOwnLines(program.process().output()),
              std::vector<std::string>{told().program + ": " + unframedWhy +
                                       "; the window has no frame"});
}

// libdecor there but no plugin of it that starts (its folder of plugins empty): libdecor says so
// in its one line, and the window is shown, unframed, drawn exactly, and stays up under the
// pointer and a click (libdecor 0.1.1 has a frame of its own then that a pointer can reach).
TEST_P(LeftToLibdecor, WithLibdecorsPluginFailingItIsShownUnframedWithOneLine)
{
    TempDir noPlugins;
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}),
                           {"LIBDECOR_PLUGIN_DIR=" + noPlugins.path()});
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << "no frame 1; the program said: " << program.process().output();
    EXPECT_TRUE(showsItsAngle(*first));
    const auto at = placed(352, 288, false);
    ASSERT_TRUE(at) << "the window is not shown";
    desktop->click(at->first + 100, at->second + 2);
    desktop->click(at->first + 100, at->second - 5);
    EXPECT_FALSE(program.process().waitForExit(500ms))
        << "it ended; it said: " << program.process().output();
    const auto said = apartFromTheTitleCut(program.process().output());
    std::cout << "it said: " << program.process().output();
    EXPECT_EQ(said.size(), 1u) << program.process().output();
}

TEST_P(LeftToLibdecor, WithoutLibdecorTheOneCommandOpensOnX11SayingWhy)
{
    if (noLibdecorPath.empty())
        GTEST_SKIP() << "give --no-libdecor";
    opensOnX11SayingWhy("LD_PRELOAD=" + noLibdecorPath, unframedWhy);
}

// libdecor of the 0.1 series, whose frame cuts the title: with an X display (and a screen at
// scale 1, where X11 is as sharp), the one command opens on X11, where the desktop frames it with
// the title whole, saying why; with none, it is framed here all the same, saying so.
TEST_P(LeftToLibdecor, WithLibdecorCuttingItsTitleTheOneCommandOpensOnX11SayingWhy)
{
    const TitleCuttingLibdecor libdecor;
    if (!libdecor.there())
        GTEST_SKIP() << "no libdecor here";
    opensOnX11SayingWhy(libdecor.env(), titleCut);
}

TEST_P(LeftToLibdecor, WithLibdecorCuttingItsTitleAndWithoutXItIsFramedSayingSo)
{
    const TitleCuttingLibdecor libdecor;
    if (!libdecor.there())
        GTEST_SKIP() << "no libdecor here";
    WaylandProgram program(desktop->clientEnv(), ProgramRun().capturing({1}), {libdecor.env()});
    const auto first = program.frame(1);
    ASSERT_TRUE(first) << "no frame 1; the program said: " << program.process().output();
    EXPECT_TRUE(showsItsAngle(*first));
    EXPECT_TRUE(placed(352, 288)) << "the window is not shown framed";
    EXPECT_EQ(programsOwnLines(program.process().output()),
              std::vector<std::string>{told().program + ": " + titleCut});
}

INSTANTIATE_TEST_SUITE_P(Desktops, Framed, ::testing::Values("Weston", "Mutter", "KWin"),
                         [](const auto& desktop) { return desktop.param; });
INSTANTIATE_TEST_SUITE_P(Desktops, LeftToLibdecor, ::testing::Values("Weston", "Mutter"),
                         [](const auto& desktop) { return desktop.param; });

// The compositor gone: one line saying so, status 1.
TEST_F(Wayland, ALostCompositorEndsItWithOneLineAndStatusOne)
{
    WaylandProgram program(*sway, ProgramRun().capturing({1}));
    ASSERT_TRUE(program.frame(1)) << program.process().output();
    sway->process().kill(SIGKILL);
    EXPECT_TRUE(exitedWith(program.process().waitForExit(5s), 1)) << program.process().output();
    EXPECT_NE(program.process().output().find("lost its Wayland compositor"), std::string::npos)
        << program.process().output();
}

// No compositor where WAYLAND_DISPLAY points: one line naming it, status 1, no window.
TEST_F(Wayland, NoCompositorIsOneLineAndStatusOne)
{
    WaylandProgram program(*sway, ProgramRun(), {"WAYLAND_DISPLAY=wayland-nothing-here"});
    const auto status = program.process().waitForExit(5s);
    EXPECT_TRUE(exitedWith(status, 1)) << program.process().output();
    const std::string said = program.process().output();
    EXPECT_NE(said.find("no Wayland compositor at wayland-nothing-here"), std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// EGL that cannot give the program desktop OpenGL in a configuration for a window, on a real
// compositor: one line naming it, status 1.
// A fault of the program's surroundings and the one line it must say for it.
struct FaultRow
{
    const char* name;
    const char* fault; // SPIN_EGL_FAULT, or bare-compositor's mode
    const char* said;
};

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

class WaylandEglFault : public Wayland, public ::testing::WithParamInterface<FaultRow>
{
};

TEST_P(WaylandEglFault, IsOneLineNamingItAndStatusOne)
{
    if (eglFaultsPath.empty())
        GTEST_SKIP() << "no EGL faults here (give --egl-faults)";
    ProgramRun run;
    run.preloads.push_back(eglFaultsPath);
    WaylandProgram program(*sway, run, {std::string("SPIN_EGL_FAULT=") + GetParam().fault});
    EXPECT_TRUE(exitedWith(program.process().waitForExit(10s), 1)) << program.process().output();
    // Its own lines, apart from Mesa's (Mesa 26's EGL warns of the GPU it does not find).
    EXPECT_EQ(programsOwnLines(program.process().output()),
              std::vector<std::string>{told().program + ": " + GetParam().said})
        << program.process().output();
}

INSTANTIATE_TEST_SUITE_P(
    Egl, WaylandEglFault,
    ::testing::Values(FaultRow{"NoConfiguration", "no-config",
                               "EGL has no desktop OpenGL configuration for a Wayland window"},
                      FaultRow{"NoDesktopOpenGl", "no-desktop-gl",
                               "EGL offers no desktop OpenGL here"}),
    [](const auto& row) { return std::string(row.param.name); });

// A compositor that offers too little: one line naming what is missing, status 1, and nothing
// left running.
class WaylandTooLittle : public ::testing::TestWithParam<FaultRow>
{
};

// The tests' compositor that offers too little, in a runtime folder of its own.
class BareCompositor
{
  public:
    explicit BareCompositor(const char* mode)
        : env_{"XDG_RUNTIME_DIR=" + runtime_.path(), "WAYLAND_DISPLAY=wayland-bare"}
    {
        Spawn compositor;
        compositor.argv = {barePath, "wayland-bare", mode};
        compositor.env = environmentWith({"XDG_RUNTIME_DIR=" + runtime_.path()});
        process_ = std::make_unique<Process>(compositor, logs_.path());
    }
    bool started() const
    {
        const std::string socket = runtime_.path() + "/wayland-bare";
        return waitUntil([&] { return std::filesystem::exists(socket); }, 10s);
    }
    std::string output() const
    {
        return process_->output();
    }
    // What a client of it is given.
    const std::vector<std::string>& clientEnv() const
    {
        return env_;
    }

  private:
    TempDir runtime_, logs_;
    std::vector<std::string> env_;
    std::unique_ptr<Process> process_;
};

TEST_P(WaylandTooLittle, IsOneLineNamingItAndStatusOne)
{
    if (barePath.empty())
        GTEST_SKIP() << "no bare compositor (give --bare-compositor)";
    const BareCompositor bare(GetParam().fault);
    ASSERT_TRUE(bare.started()) << "the bare compositor did not start: " << bare.output();

    TempDir logs;
    Spawn what = probedSpawn(ProgramRun(), logs.path());
    what.env = environmentWith(what.env, {"DISPLAY", "XAUTHORITY"});
    what.env.insert(what.env.end(), bare.clientEnv().begin(), bare.clientEnv().end());
    Process program(what, logs.path());
    EXPECT_TRUE(exitedWith(program.waitForExit(10s), 1)) << program.output();
    const std::vector<std::string> own = apartFromTheTitleCut(program.output());
    ASSERT_EQ(own.size(), 1u) << program.output();
    EXPECT_NE(own[0].find(GetParam().said), std::string::npos) << program.output();
}

INSTANTIATE_TEST_SUITE_P(
    Bare, WaylandTooLittle,
    ::testing::Values(FaultRow{"NoXdgShell", "no-shell",
                               "the Wayland compositor offers no xdg-shell (xdg_wm_base) window"},
                      FaultRow{"NoWayForEgl", "no-egl",
                               "EGL cannot be used on this Wayland display"},
                      FaultRow{"AKeymapThatCannotBeCompiled", "bad-keymap",
                               "the compositor's keymap cannot be compiled"},
                      FaultRow{"AKeymapOfAnotherFormat", "other-keymap",
                               "the compositor's keymap is not one libxkbcommon reads"}),
    [](const auto& row) { return std::string(row.param.name); });

// The one command (the Wayland build's program, which becomes the Linux build's X11 program
// off Wayland, as the Debian package installs them): which of the two opens the window, by the
// session it is started in. On Wayland the program's own protocol log shows its title; on X the
// window is on the X server, and nothing of Wayland was spoken.
struct SessionKind
{
    const char* name;
    const char* waylandDisplay; // "sway": the compositor's; nullptr: not set; else as it stands
    bool xDisplay;              // DISPLAY names an X server
    const char* opensOn;        // "Wayland", "X11"
    const char* said;           // its one line, after "NAME: "; "": nothing
};

void PrintTo(const SessionKind& row, std::ostream* out)
{
    *out << row.name;
}

class Command : public Wayland
{
  protected:
    // The command in such a session, with these arguments; WAYLAND_DEBUG=client, so that any
    // Wayland it speaks is in its output.
    std::unique_ptr<Process> start(const SessionKind& row, const XServer& x,
                                   std::vector<std::string> arguments = {})
    {
        std::vector<std::string> env = sway->clientEnv();
        std::vector<std::string> unset = {"WAYLAND_SOCKET"};
        if (row.waylandDisplay == nullptr)
            unset.push_back("WAYLAND_DISPLAY");
        else if (std::string(row.waylandDisplay) != "sway")
            env.push_back(std::string("WAYLAND_DISPLAY=") + row.waylandDisplay);
        if (row.xDisplay)
            env.push_back("DISPLAY=" + x.name());
        else
            unset.push_back("DISPLAY");
        env.push_back("WAYLAND_DEBUG=client");
        Spawn what;
        what.argv = {told().program};
        what.argv.insert(what.argv.end(), arguments.begin(), arguments.end());
        what.env = environmentWith(env, unset);
        return std::make_unique<Process>(what, logs_.path());
    }

  private:
    TempDir logs_;
};

class OneCommand : public Command, public ::testing::WithParamInterface<SessionKind>
{
};

const std::string titleLogged = titleSet();

TEST_P(OneCommand, OpensOnTheSessionsKindOfDisplay)
{
    const SessionKind& row = GetParam();
    const XServer x;
    const auto program = start(row, x);
    if (std::string(row.opensOn) == "Wayland")
    {
        EXPECT_TRUE(waitUntil(
            [&] { return program->output().find(titleLogged) != std::string::npos; }, 10s))
            << "no Wayland window; the program said: " << program->output().substr(0, 4000);
        EXPECT_EQ(findWindow(x.display(), oracle::windowTitle, 1s), 0ul) << "a window on X";
    }
    else
    {
        EXPECT_NE(findWindow(x.display(), oracle::windowTitle, 10s), 0ul)
            << "no window on X; the program said: " << program->output().substr(0, 4000);
        EXPECT_EQ(program->output().find("get_registry"), std::string::npos)
            << "it spoke Wayland: " << program->output().substr(0, 4000);
    }
    EXPECT_FALSE(program->waitForExit(0ms)) << "it ended: " << program->output();
    // Its own lines: not WAYLAND_DEBUG's (a time in brackets), nor Mesa's (Mesa 26's EGL warns of
    // the GPU it does not find when DISPLAY is set too).
    const std::string said = program->output();
    std::vector<std::string> own;
    for (const std::string& line : programsOwnLines(said))
        if (line.rfind("[", 0) != 0)
            own.push_back(line);
    const std::string expected = std::string(row.said);
    if (expected.empty())
        EXPECT_EQ(own, std::vector<std::string>{}) << said;
    else
        EXPECT_EQ(own, std::vector<std::string>{told().program + ": " + expected}) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, OneCommand,
    ::testing::Values(SessionKind{"WaylandAndX", "sway", true, "Wayland", ""},
                      SessionKind{"WaylandAlone", "sway", false, "Wayland", ""},
                      SessionKind{"WaylandDisplayCleared", "", true, "X11", ""},
                      SessionKind{"XAlone", nullptr, true, "X11", ""},
                      SessionKind{"NoCompositorWhereNamed", "wayland-nothing-here", true, "X11",
                                  "no Wayland compositor at wayland-nothing-here; opening on X11 "
                                  "instead"}),
    [](const auto& row) { return std::string(row.param.name); });

// The X11 program is the same process, given the command line as it was typed (which it hands
// the toolkit whole, as one name, so that no option has an effect): its /proc/PID/cmdline is the
// arguments as they were, its window on DISPLAY's server at 352x288 despite -display and
// -geometry.
TEST_F(Command, TheX11ProgramGetsTheCommandLineAsItWasTyped)
{
    const XServer x;
    const std::vector<std::string> arguments = {"-display", ":999", "-geometry", "100x100"};
    const auto program = start(SessionKind{"XAlone", nullptr, true, "X11", ""}, x, arguments);
    const Window window = findWindow(x.display(), oracle::windowTitle, 10s);
    ASSERT_NE(window, 0ul) << "no window on X; the program said: " << program->output();
    const Geometry size = geometry(x.display(), window);
    EXPECT_EQ(size.width, 352);
    EXPECT_EQ(size.height, 288);

    const std::string proc = "/proc/" + std::to_string(program->pid());
    std::ifstream cmdline(proc + "/cmdline");
    std::vector<std::string> seen;
    for (std::string argument; std::getline(cmdline, argument, '\0');)
        seen.push_back(argument);
    std::vector<std::string> typed = {told().program};
    typed.insert(typed.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(seen, typed);
    const auto running = std::filesystem::read_symlink(proc + "/exe");
    EXPECT_NE(running, std::filesystem::canonical(told().program)) << "it did not become X11's";
    EXPECT_EQ(running.filename(), "spinning-square") << running;
}

// With no display of either kind, it ends as the X11 program does there: status 1.
TEST_F(Command, NoDisplayOfEitherKindEndsItWithStatusOne)
{
    const XServer x;
    const auto program = start(SessionKind{"Neither", nullptr, false, "X11", ""}, x);
    EXPECT_TRUE(exitedWith(program->waitForExit(10s), 1)) << program->output();
}

// A compositor where Wayland cannot be used (no xdg-shell), with an X display too: one line
// saying so, then the window on X.
TEST_F(Command, AWaylandThatCannotBeUsedFallsBackToX11AndSaysSoOnce)
{
    if (barePath.empty())
        GTEST_SKIP() << "no bare compositor (give --bare-compositor)";
    const BareCompositor bare("no-shell");
    ASSERT_TRUE(bare.started()) << "the bare compositor did not start: " << bare.output();
    const XServer x;
    TempDir logs;
    Spawn what;
    what.argv = {told().program};
    std::vector<std::string> env = bare.clientEnv();
    env.push_back("DISPLAY=" + x.name());
    what.env = environmentWith(env, {"WAYLAND_SOCKET"});
    Process program(what, logs.path());
    EXPECT_NE(findWindow(x.display(), oracle::windowTitle, 10s), 0ul)
        << "no window on X; the program said: " << program.output();
    EXPECT_EQ(programsOwnLines(program.output()),
              std::vector<std::string>{told().program +
                                       ": the Wayland compositor offers no xdg-shell "
                                       "(xdg_wm_base) window; opening on X11 instead"});
}

// The check users run (spin-check; the package's spinning-square-check), by session: on a
// Wayland session it checks the Wayland path with the EGL probe, on the compositor there, and
// says so; WAYLAND_DISPLAY= asks it for X11 (here, with no DISPLAY, on a private Xvfb); a GL that
// draws wrong is caught on Wayland as on X; a compositor that is not there cannot be checked on.
struct CheckRow
{
    const char* name;
    const char* waylandDisplay; // as in SessionKind
    const char* fault;          // SPIN_FAULT for the faults preloaded as the user's own; "": none
    int status;                 // the check's: 0 exact, 1 not, 2 could not check
    const char* path;           // the line that names the path checked
    std::string verdict;        // the start of its verdict line
    bool keyboard = true;       // the compositor's seat has a keyboard
    std::string also = "";      // and in that line
    const char* scale = "1";    // the output's scale, as sway's output command takes it
    const char* tiled = "";     // "tiled": the window tiled, at the size sway gives it
};

void PrintTo(const CheckRow& row, std::ostream* out)
{
    *out << row.name;
}

class TheCheck : public Wayland, public ::testing::WithParamInterface<CheckRow>
{
};

TEST_P(TheCheck, ChecksTheSessionsPathAndSaysWhich)
{
    if (checkPath.empty() || xProbePath.empty() || faultsPath.empty())
        GTEST_SKIP() << "no check here (give --check, --x-probe and --faults)";
    const CheckRow& row = GetParam();
    ASSERT_TRUE(obeyed(sway->command(std::string("output * scale ") + row.scale)));
    const std::string tiling = "for_window [app_id=\"spinning-square\"] floating disable";
    ASSERT_TRUE(*row.tiled == '\0' || obeyed(sway->command(tiling)));
    TempDir pictures, logs;
    // A keyboard in the seat, as a desktop has (sway's headless seat has none of its own).
    std::unique_ptr<Process> keyboard;
    if (row.keyboard)
    {
        Spawn plugged;
        plugged.argv = {keysPath, "--hold"};
        plugged.env = environmentWith(sway->clientEnv(), {"DISPLAY"});
        keyboard = std::make_unique<Process>(plugged, logs.path());
        std::this_thread::sleep_for(1s); // plugged in, as wayland-keys waits before typing
    }
    Spawn what;
    what.argv = {checkPath, "--program=" + told().program, "--probe=" + xProbePath,
                 "--wayland-probe=" + told().probe, "--output=" + pictures.path()};
    std::vector<std::string> env = sway->clientEnv();
    std::vector<std::string> unset = {"DISPLAY", "WAYLAND_SOCKET", "LD_PRELOAD"};
    if (std::string(row.waylandDisplay) != "sway")
        env.push_back(std::string("WAYLAND_DISPLAY=") + row.waylandDisplay);
    if (*row.fault != '\0')
    {
        env.push_back("LD_PRELOAD=" + faultsPath);
        env.push_back(std::string("SPIN_FAULT=") + row.fault);
        unset.pop_back();
    }
    what.env = environmentWith(env, unset);
    const Finished done = runToEnd(what, 120s);
    std::cout << "the check said:\n" << done.output;
    ASSERT_TRUE(done.status) << "the check did not end: " << done.output;
    EXPECT_TRUE(exitedWith(done.status, row.status)) << done.output;
    std::istringstream lines(done.output);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    EXPECT_NE(std::find(said.begin(), said.end(), row.path), said.end()) << done.output;
    const auto verdict =
        std::find_if(said.begin(), said.end(),
                     [&](const std::string& line) { return line.rfind(row.verdict, 0) == 0; });
    ASSERT_NE(verdict, said.end())
        << "expected a line beginning \"" << row.verdict << "\"; the check said:\n"
        << done.output;
    EXPECT_NE(verdict->find(row.also), std::string::npos) << done.output;
}

const std::string exactly = check::exactLine(oracle::ChannelBits{8, 8, 8}).c_str();

INSTANTIATE_TEST_SUITE_P(
    Sessions, TheCheck,
    ::testing::Values(
        CheckRow{"OnWayland", "sway", "", 0, "path: on Wayland (EGL)", exactly},
        CheckRow{"OnWaylandAtScaleTwo", "sway", "", 0, "path: on Wayland (EGL)",
                 check::exactLine(oracle::ChannelBits{8, 8, 8}, 704, 576).c_str(), true, "", "2"},
        // Tiled, its first frames are the tile's size (1280x720): nothing of a scale.
        CheckRow{"OnWaylandTiled", "sway", "", 0, "path: on Wayland (EGL)", exactly, true, "", "1",
                 "tiled"},
        CheckRow{"AskedForX11", "", "", 0, "path: on X11 (GLX)", exactly},
        CheckRow{"ATiltedGlOnWayland", "sway", "tilted", 1, "path: on Wayland (EGL)",
                 "frame 1 is not drawn exactly: "},
        // The probe's own failure is the check's, never the GL's.
        CheckRow{"AFrameFileTheProbeCannotWrite", "sway", "unwritable", 2, "path: on Wayland (EGL)",
                 "could not check: the frame probe failed: cannot rename ", true,
                 "frame-360.bin.partial: No space left on device"},
        CheckRow{"NoCompositorThere", "wayland-nothing-here", "", 2, "path: on Wayland (EGL)",
                 std::string("could not check: ") + check::noWindowWhy("").c_str() +
                     "; the program said: ",
                 true, "no Wayland compositor at wayland-nothing-here"},
        CheckRow{"NoKeyboardInTheSeat", "sway", "", 2, "path: on Wayland (EGL)",
                 "could not check: the program could not be asked to key Escape: the program "
                 "has no keyboard",
                 false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
