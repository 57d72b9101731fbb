// SPDX-License-Identifier: MIT
// The 32-bit Windows build's real executable under Wine on a private X server, in a 32-bit prefix
// or a 64-bit one (WoW64), as the run is told. With no frame probe in a Windows process, pictures
// are read back from the X server and must show the square exactly at some multiple of a quarter
// degree.
#include "cases.h"
#include "check.h"
#include "checks.h"
#include "files.h"
#include "input.h"
#include "png_file.h"
#include "session.h"
#include "told.h"
#include "window.h"
#include "windows_build.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cmath>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{
// The prefix every program here runs in, of the kind it was made as, with Wine's own chatter off.
std::vector<std::string> wineEnvironment()
{
    return {"WINEPREFIX=" + windowsTold.winePrefix, "WINEARCH=" + windowsTold.wineArch,
            "WINEDEBUG=-all"};
}

Launch underWine(const std::vector<std::string>& args = {})
{
    std::vector<std::string> command = {windowsTold.wine, windowsBuildFile("spinning-square.exe")};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> env = wineEnvironment();
    for (auto& entry : glDriverEnvironment())
        env.push_back(std::move(entry));
    return {command, env};
}

// Gives the program's window a client area of this size the way Windows resizes a window, from
// another Windows program in the same prefix. Wine 8 (Debian 12) follows a resize that any X
// client makes; Wine 10 (Debian 13) only one it asked for or a window manager made, and the
// tests' X server has no window manager. Says how the resizing program ended, and what it said.
std::string resizeAsWindowsDoes(Session& session, const Size& size)
{
    Spawn what;
    what.argv = {windowsTold.wine, windowsTold.resizeClient, oracle::windowTitle,
                 std::to_string(size.width), std::to_string(size.height)};
    std::vector<std::string> env = wineEnvironment();
    env.push_back("DISPLAY=" + session.server().name());
    what.env = environmentWith(env);
    const Finished resizer = runToEnd(what, 30s);
    return (resizer.status ? describeStatus(*resizer.status) : "still running after 30 s") +
           resizer.output;
}

Seen look(Session& session)
{
    return support::look(session.display(), session.window());
}

std::string reportOf(const Seen& seen, const std::string& name)
{
    if (!seen.picture)
        return "no picture could be read";
    return "no quarter-degree angle fits what the window shows; saved it as " +
           savePicture(*seen.picture, name);
}

// The prefix is of the kind the run was told of: Wine notes it near the top of system.reg
// ("#arch=win32" or "#arch=win64"), and only a 64-bit prefix has syswow64, the folder of the
// 32-bit system DLLs that a 32-bit program loads through WoW64.
TEST(WinePrefix, IsOfTheKindItWasToldOf)
{
    const std::string& prefix = windowsTold.winePrefix;
    const auto registry = readFile(prefix + "/system.reg");
    ASSERT_TRUE(registry) << "no Wine prefix at " << prefix;
    EXPECT_NE(registry->find("\n#arch=" + windowsTold.wineArch + "\n"), std::string::npos)
        << "expected a " << windowsTold.wineArch << " prefix; its system.reg begins:\n"
        << registry->substr(0, 120);
    EXPECT_EQ(std::filesystem::is_directory(prefix + "/drive_c/windows/syswow64"),
              windowsTold.wineArch == "win64")
        << prefix << "/drive_c/windows/syswow64";
}

class WineWindowTest : public ::testing::TestWithParam<CommandLine>
{
};

TEST_P(WineWindowTest, OpensTitled352x288AndShowsTheSquare)
{
    Session session(underWine(GetParam().args));
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << "no window titled \"" << oracle::windowTitle << "\"; it said:\n"
                          << session.program().output();
    const Geometry g = geometry(session.display(), window);
    EXPECT_EQ(g.width, oracle::windowWidth);
    EXPECT_EQ(g.height, oracle::windowHeight);
    const Seen seen = look(session);
    EXPECT_TRUE(seen.angle) << reportOf(seen, "window");
    EXPECT_TRUE(session.program().running()) << session.program().output();
}

// The toolkit options only: a Windows command line holds at most 32 KiB, so the hostile lines
// of the Linux tests are not for this build.
INSTANTIATE_TEST_SUITE_P(ToolkitOptions, WineWindowTest, ::testing::ValuesIn(toolkitOptions),
                         NameOf());

TEST(WinePicture, KeepsTurningAnticlockwiseInQuarterDegrees)
{
    Session session(underWine());
    ASSERT_NE(session.window(30s), 0u) << session.program().output();
    std::vector<double> angles;
    for (int i = 0; i < 12; ++i)
    {
        const Seen seen = look(session);
        ASSERT_TRUE(seen.angle) << reportOf(seen, "turning");
        angles.push_back(*seen.angle);
    }
    int moves = 0;
    for (std::size_t i = 1; i < angles.size(); ++i)
    {
        const double turn = std::fmod(angles[i] - angles[i - 1] + 360.0, 360.0);
        if (turn == 0)
            continue;
        ++moves;
        // Read back a few milliseconds apart: far less than half a turn in between, so the
        // way it went is plain.
        EXPECT_LT(turn, 180.0) << "from " << angles[i - 1] << " to " << angles[i]
                               << " degrees: that is clockwise";
    }
    EXPECT_GE(moves, 6) << "it did not keep turning";
}

class WineResizeTest : public ::testing::TestWithParam<Size>
{
};

TEST_P(WineResizeTest, ThePictureStretchesToTheNewClientArea)
{
    const Size size = GetParam();
    Session session(underWine());
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << session.program().output();
    ASSERT_EQ(resizeAsWindowsDoes(session, size), "exited with status 0");
    // The square at the new size shows once the toolkit has passed the resize on.
    Seen seen;
    waitUntil(
        [&]
        {
            seen = look(session);
            return seen.picture && seen.picture->width == size.width &&
                   seen.picture->height == size.height && seen.angle;
        },
        10s, 20ms);
    ASSERT_TRUE(seen.picture);
    EXPECT_EQ(seen.picture->width, size.width);
    EXPECT_EQ(seen.picture->height, size.height);
    EXPECT_TRUE(seen.angle) << reportOf(seen, "resize");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineResizeTest,
                         ::testing::ValuesIn(stretchedSizesAnd({{640, 480}})), NameOf());

TEST(WineKeys, OtherKeysChangeNothingAndEscapeEndsWithStatusZero)
{
    Session session(underWine());
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    // Wine drops keys meant for a window that is not its foreground window, and makes it that
    // once it has handled the focus arriving. Frames come only when its queue is empty: two new
    // angles on the screen after the focus moved, and Wine has handled it.
    focus(display, window);
    ASSERT_TRUE(seenTurning(display, window, 2)) << "not drawing";
    const std::vector<std::pair<const char*, unsigned long>> keys = {
        {"q", XK_q},       {"Space", XK_space}, {"Return", XK_Return}, {"a", XK_a},
        {"Left", XK_Left}, {"F1", XK_F1},       {"Tab", XK_Tab}};
    for (const auto& [name, keysym] : keys)
        pressKey(display, window, keysym);
    pressKey(display, window, XK_z, {XK_Shift_L});
    for (unsigned button = 1; button <= 3; ++button)
        clickButton(display, window, button, oracle::windowWidth / 2, oracle::windowHeight / 2);
    // Likewise, two new angles after the keys: they have all been handled, and it still turns.
    EXPECT_TRUE(seenTurning(display, window, 2)) << "it stopped drawing after the keys";
    ASSERT_TRUE(session.program().running()) << "a key other than Escape ended it";
    EXPECT_EQ(geometry(display, window).width, oracle::windowWidth);

    // Only the key press: the process is gone before the release would arrive.
    focus(display, window);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, 0);
    XSync(display, False);
    const auto status = session.program().waitForExit(10s);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, 0);
    XSync(display, False);
    EXPECT_TRUE(exitedWith(status, 0)) << "after Escape";
}

// The check, spinning-square-check.exe, as a user runs it: from a folder holding it, its probe,
// the program and a glut32.dll (the build's, or one with a fault the check exists to catch,
// faulty_glut.cpp), on a display of its own with no window manager. One case a row: what the
// folder holds, the fault, what the check is told, what is done around it while it runs, how it
// must end, the line it must say, and the frame whose two pictures it must leave.
struct CheckCase
{
    const char* name;
    enum
    {
        theBuild,  // the program, its glut32.dll and the probe, as built
        faulty,    // the same with the faulty glut32.dll in front of the build's (glutorig.dll)
        noProgram, // the check and its probe alone
        noProbe,   // the program and glut32.dll, but no probe beside the check
        noWindow,  // a spinning-square.exe that ends at once, showing nothing
    } folder;
    const char* fault;             // SPIN_FAULT for the faulty glut32.dll
    std::vector<std::string> args; // "{pictures}" and "{file}": folders of the case, as Z: paths
    enum
    {
        nothing,  // left alone
        covered,  // another X window kept over the middle of the program's
        dpi144,   // the prefix's display at 144 dots an inch (150 per cent)
        clashing, // a glutreal.dll beside glut32.dll: the two cannot both be copied
    } around;
    int status;
    std::string says; // its last line is all of this pattern (ECMAScript)
    int pictures; // the frame whose two pictures it saves beside itself (or in {pictures}); -1 none
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c)
{
    return os << c.name;
}

// A Linux path as the Windows programs in a Wine prefix see it: under the drive Z:.
std::string windowsPath(const std::string& path)
{
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// A text as an ECMAScript pattern matching just it.
std::string literally(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Processes whose command line names this folder: none may outlive the check.
std::vector<std::string> runningFrom(const std::string& folder)
{
    std::vector<std::string> found;
    const std::string needle = std::filesystem::path(folder).filename().string();
    DIR* proc = opendir("/proc");
    for (dirent* entry; proc != nullptr && (entry = readdir(proc)) != nullptr;)
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::string line =
            readFile(std::string("/proc/") + entry->d_name + "/cmdline").value_or("");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(needle) != std::string::npos)
            found.push_back(std::string(entry->d_name) + ": " + line);
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

// The prefix's dots an inch (LogPixels), as a user sets the display's scale; set back after.
struct PrefixDpi
{
    explicit PrefixDpi(int dpi)
    {
        set(dpi);
    }
    ~PrefixDpi()
    {
        set(96);
    }
    static void set(int dpi)
    {
        Spawn reg;
        reg.argv = {windowsTold.wine,
                    "reg",
                    "add",
                    R"(HKCU\Control Panel\Desktop)",
                    "/v",
                    "LogPixels",
                    "/t",
                    "REG_DWORD",
                    "/d",
                    std::to_string(dpi),
                    "/f"};
        reg.env = environmentWith(wineEnvironment());
        const Finished done = runToEnd(reg, 60s);
        EXPECT_TRUE(exitedWith(done.status, 0))
            << "wine reg add LogPixels " << dpi << ": " << done.output;
        // reg started the prefix's wineserver, and with it a desktop on no display; a program
        // started before that ends would have no screen to open its window on (Wine 10).
        Spawn wait;
        wait.argv = {
            std::filesystem::path(windowsTold.wine).replace_filename("wineserver").string(), "-w"};
        wait.env = reg.env;
        const Finished ended = runToEnd(wait, 60s);
        EXPECT_TRUE(exitedWith(ended.status, 0)) << "wineserver -w: " << ended.output;
    }
};

class WineCheckTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(WineCheckTest, SaysAndEndsAsItShould)
{
    const CheckCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.path() + "/unpacked";
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(windowsBuildFile("spinning-square-check.exe"),
                  folder + "/spinning-square-check.exe");
    if (c.folder != CheckCase::noProbe)
        fs::copy_file(windowsBuildFile("spinning-square-probe.dll"),
                      folder + "/spinning-square-probe.dll");
    if (c.folder == CheckCase::noWindow)
        fs::copy_file(windowsTold.resizeClient, folder + "/spinning-square.exe");
    else if (c.folder != CheckCase::noProgram)
        fs::copy_file(windowsBuildFile("spinning-square.exe"), folder + "/spinning-square.exe");
    if (c.folder == CheckCase::faulty)
    {
        fs::copy_file(windowsTold.faultyGlut, folder + "/glut32.dll");
        fs::copy_file(windowsBuildFile("glut32.dll"), folder + "/glutorig.dll");
    }
    else if (c.folder != CheckCase::noProgram)
        fs::copy_file(windowsBuildFile("glut32.dll"), folder + "/glut32.dll");
    std::ofstream(dir.path() + "/a-file") << "not a folder\n";
    std::optional<PrefixDpi> dpi;
    if (c.around == CheckCase::dpi144)
        dpi.emplace(144);

    XServer server(1024, 768);
    Spawn what;
    what.argv = {windowsTold.wine, folder + "/spinning-square-check.exe"};
    for (std::string arg : c.args)
    {
        for (const auto& [mark, path] :
             {std::pair{std::string("{pictures}"), dir.path() + "/pictures"},
              std::pair{std::string("{file}"), dir.path() + "/a-file"}})
            if (const auto at = arg.find(mark); at != std::string::npos)
                arg.replace(at, mark.size(), windowsPath(path));
        what.argv.push_back(arg);
    }
    std::vector<std::string> env = wineEnvironment();
    for (auto& entry : glDriverEnvironment())
        env.push_back(std::move(entry));
    env.push_back("DISPLAY=" + server.name());
    if (c.fault != nullptr)
        env.push_back(std::string("SPIN_FAULT=") + c.fault);
    if (c.around == CheckCase::clashing)
        fs::copy_file(windowsBuildFile("glut32.dll"), folder + "/glutreal.dll");
    what.env = environmentWith(env);
    what.errorLog = dir.path() + "/check.err"; // the program's toolkit's notes go there
    std::optional<Finished> check;
    Window cover = 0;
    if (c.around == CheckCase::covered)
    {
        // Started, then another window put over the middle of the program's, kept on top (no
        // window manager here: an override-redirect window stays where it is put).
        Process running(what, dir.path());
        const Window window = findWindow(server.display(), oracle::windowTitle, 30s);
        ASSERT_NE(window, 0u) << running.output();
        const Geometry g = geometry(server.display(), window);
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(server.display(), 0);
        cover =
            XCreateWindow(server.display(), DefaultRootWindow(server.display()), g.x + g.width / 4,
                          g.y + g.height / 4, static_cast<unsigned>(g.width / 2),
                          static_cast<unsigned>(g.height / 2), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(server.display(), cover);
        XSync(server.display(), False);
        const auto status = running.waitForExit(120s);
        check = Finished{status, running.output()};
        EXPECT_EQ(geometry(server.display(), cover).viewable, true) << "the cover went away";
    }
    else
        check = runToEnd(what, 120s);
    const std::string said = check->output + readFile(dir.path() + "/check.err").value_or("");

    EXPECT_TRUE(exitedWith(check->status, c.status)) << said;
    // Its lines, as Windows ends them (\r\n) or not: what it printed, and its usage if it
    // printed that (on its standard error, with whatever the program's toolkit said).
    std::vector<std::string> lines;
    const std::string texts[2] = {check->output, readFile(dir.path() + "/check.err").value_or("")};
    for (int printed = 0; printed < 2; ++printed)
    {
        std::istringstream stream(texts[printed]);
        for (std::string line; std::getline(stream, line);)
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (printed == 0 || line.rfind("usage: ", 0) == 0)
                lines.push_back(line);
        }
    }
    const std::regex says(c.says);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return std::regex_match(line, says); }))
        << "expected a line matching " << c.says << "; it said:\n"
        << said;
    // The one line saying it could not check, the last: only for a status 2.
    const std::regex couldNot("(could not check|usage): .*");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line)
                            { return std::regex_match(line, couldNot); }),
              c.status == 2 ? 1 : 0)
        << said;
    if (c.status == 2)
    {
        ASSERT_FALSE(lines.empty()) << said;
        EXPECT_TRUE(std::regex_match(lines.back(), says)) << "its last line: " << lines.back();
    }
    else
    {
        EXPECT_NE(check->output.find("GL renderer: "), std::string::npos) << check->output;
    }
    EXPECT_EQ(runningFrom(dir.path()), std::vector<std::string>{}) << "left running";

    const std::string pictures = c.args.empty() ? folder : dir.path() + "/pictures";
    if (c.pictures < 0)
    {
        EXPECT_FALSE(fs::exists(folder + "/" + check::seenName(1).c_str()))
            << "a picture of no fault";
        return;
    }
    const auto k = static_cast<std::uint64_t>(c.pictures);
    const std::string seen = pictures + "/" + check::seenName(k).c_str();
    const std::string expected = pictures + "/" + check::expectedName(k).c_str();
    // What it drew is not the square at the frame's angle; the exact picture it saved beside it
    // is.
    std::string why;
    const auto seenPicture = readPng(seen, why);
    ASSERT_TRUE(seenPicture) << why;
    const auto expectedPicture = readPng(expected, why);
    ASSERT_TRUE(expectedPicture) << why;
    EXPECT_EQ(seenPicture->width, oracle::windowWidth);
    EXPECT_EQ(seenPicture->height, oracle::windowHeight);
    const oracle::Viewport whole = {0, 0, oracle::windowWidth, oracle::windowHeight};
    const double angle = static_cast<double>(oracle::angleOfFrame(k));
    EXPECT_FALSE(oracle::compare(*seenPicture, whole, angle).matches) << seen;
    EXPECT_TRUE(oracle::compare(*expectedPicture, whole, angle).matches) << expected;
}

const std::string exactLine = literally(check::exactLine(oracle::eightBits).c_str());
const std::string firstFrameOff =
    R"(frame 1 is not drawn exactly: .*against the square at 0\.25 degrees: .*)";

const CheckCase checkCases[] = {
    {"exact", CheckCase::theBuild, nullptr, {}, CheckCase::nothing, 0, exactLine, -1},
    {"exact_with_a_window_over_the_program_s",
     CheckCase::theBuild,
     nullptr,
     {},
     CheckCase::covered,
     0,
     exactLine,
     -1},
    {"exact_at_144_dpi", CheckCase::theBuild, nullptr, {}, CheckCase::dpi144, 0, exactLine, -1},
    {"a_square_a_quarter_degree_ahead",
     CheckCase::faulty,
     "tilted",
     {},
     CheckCase::nothing,
     1,
     firstFrameOff,
     1},
    {"a_square_that_does_not_turn",
     CheckCase::faulty,
     "still",
     {},
     CheckCase::nothing,
     1,
     firstFrameOff,
     1},
    {"a_square_that_turns_clockwise",
     CheckCase::faulty,
     "clockwise",
     {},
     CheckCase::nothing,
     1,
     firstFrameOff,
     1},
    {"a_wrong_colour",
     CheckCase::faulty,
     "colour",
     {},
     CheckCase::nothing,
     1,
     R"(frame 1 is not drawn exactly: .*[1-9][0-9]* square pixels off by more than 2 steps.*)",
     1},
    {"a_frame_never_drawn",
     CheckCase::faulty,
     "stops",
     {},
     CheckCase::nothing,
     1,
     "frame 360 was never drawn: the program exited with status 0",
     -1},
    {"the_program_crashing",
     CheckCase::faulty,
     "crash",
     {},
     CheckCase::nothing,
     1,
     R"(frame 360 was never drawn: the program crashed \(exception 0xc0000005\))",
     -1},
    // The probe's own failure is the check's, never the GL's.
    {"a_frame_file_the_probe_cannot_write",
     CheckCase::faulty,
     "unwritable",
     {},
     CheckCase::nothing,
     2,
     R"(could not check: the frame probe failed: it could not write frame-360\.bin \(error [0-9]+.*\))",
     -1},
    {"escape_ignored",
     CheckCase::faulty,
     "escape",
     {},
     CheckCase::nothing,
     1,
     "Escape did not end it with status 0: it was still running after 5 s",
     -1},
    {"its_pictures_where_told",
     CheckCase::faulty,
     "tilted",
     {"--output={pictures}"},
     CheckCase::nothing,
     1,
     R"(saved what it drew as Z:\\.*\\pictures\\frame-1-seen\.png and the exact )"
     R"(picture as Z:\\.*\\pictures\\frame-1-expected\.png)",
     1},
    {"no_program_beside_it",
     CheckCase::noProgram,
     nullptr,
     {},
     CheckCase::nothing,
     2,
     R"(could not check: there is no Z:\\.*\\spinning-square\.exe: keep this check in the )"
     R"(folder of the program)",
     -1},
    {"no_probe_beside_it",
     CheckCase::noProbe,
     nullptr,
     {},
     CheckCase::nothing,
     2,
     R"(could not check: there is no Z:\\.*\\spinning-square-probe\.dll: keep this check in )"
     R"(the folder of the program)",
     -1},
    {"no_window",
     CheckCase::noWindow,
     nullptr,
     {},
     CheckCase::nothing,
     2,
     literally(
         check::couldNotCheckLine(check::noWindowWhy("nothing; it exited with status 2").c_str())
             .c_str()),
     -1},
    {"a_folder_it_cannot_write",
     CheckCase::theBuild,
     nullptr,
     {"--output={file}\\pictures"},
     CheckCase::nothing,
     2,
     R"(could not check: cannot write the pictures into Z:\\.*\\a-file\\pictures: error .*)",
     -1},
    {"its_folder_cannot_be_copied",
     CheckCase::theBuild,
     nullptr,
     {},
     CheckCase::clashing,
     2,
     R"(could not check: the program's folder cannot be copied to .*: error .*)",
     -1},
    {"an_option_it_does_not_take",
     CheckCase::theBuild,
     nullptr,
     {"--frames=10"},
     CheckCase::nothing,
     2,
     R"(usage: spinning-square-check\.exe \[--output=FOLDER\])",
     -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, WineCheckTest, ::testing::ValuesIn(checkCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
