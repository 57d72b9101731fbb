// The 32-bit Windows build: its image (import table, subsystem, size), the glut32.dll built for
// it, and the behaviour of the real executable under Wine on a private X server. With no frame
// probe in a Windows process, pictures are read back from the X server and must show the square
// exactly at some multiple of a quarter degree.
#include <gtest/gtest.h>

#include "harness.h"
#include "picture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace harness;

namespace
{

const std::string windowsBuild = SPIN_WINDOWS_BUILD;
const std::string exe = windowsBuild + "/spinning-square.exe";

std::string commandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    pclose(pipe);
    return text;
}

// "DLL Name: X" followed by hint/name lines, as objdump -p prints an import table.
std::map<std::string, std::set<std::string>> importTable(const std::string& image)
{
    std::map<std::string, std::set<std::string>> table;
    std::istringstream lines(commandOutput(std::string(OBJDUMP) + " -p '" + image + "'"));
    const std::regex dllLine(R"(^\s*DLL Name: (\S+)\s*$)");
    const std::regex functionLine(R"(^\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$)");
    std::string line, dll;
    while (std::getline(lines, line))
    {
        std::smatch m;
        if (std::regex_match(line, m, dllLine))
            table[dll = m[1]];
        else if (line.empty() || line.find("Table") != std::string::npos)
            dll.clear();
        else if (!dll.empty() && std::regex_match(line, m, functionLine))
            table[dll].insert(m[1]);
    }
    return table;
}

TEST(WindowsImage, ImportsExactlyTheseFunctionsFromTheseThreeDlls)
{
    const std::map<std::string, std::set<std::string>> expected = {
        {"KERNEL32.dll", {"GetCommandLineA", "ExitProcess"}},
        {"OPENGL32.dll",
         {"glClear", "glPushMatrix", "glRotatef", "glBegin", "glColor3f", "glVertex2f", "glEnd",
          "glPopMatrix", "glViewport"}},
        {"glut32.dll",
         {"glutInit", "glutInitDisplayMode", "glutInitWindowSize", "glutCreateWindow",
          "glutDisplayFunc", "glutIdleFunc", "glutReshapeFunc", "glutKeyboardFunc", "glutMainLoop",
          "glutSwapBuffers"}},
    };
    EXPECT_EQ(importTable(exe), expected);
}

TEST(WindowsImage, IsASmall32BitGuiImage)
{
    const std::string headers = commandOutput(std::string(OBJDUMP) + " -p '" + exe + "'");
    EXPECT_NE(headers.find("file format pei-i386"), std::string::npos);
    EXPECT_TRUE(std::regex_search(headers, std::regex(R"(Magic\s+010b\s+\(PE32\))")));
    EXPECT_TRUE(
        std::regex_search(headers, std::regex(R"(Subsystem\s+00000002\s+\(Windows GUI\))")));
    struct stat info = {};
    ASSERT_EQ(stat(exe.c_str(), &info), 0);
    RecordProperty("exe_bytes", static_cast<int>(info.st_size));
    EXPECT_LE(info.st_size, 8 * 1024) << "a few KiB is all it needs";
}

TEST(Glut32, ExportsUndecoratedNamesAndNeedsOnlySystemDlls)
{
    const std::string dll = windowsBuild + "/glut32.dll";
    const std::string headers = commandOutput(std::string(OBJDUMP) + " -p '" + dll + "'");
    for (const char* name :
         {"glutInit", "glutInitDisplayMode", "glutInitWindowSize", "glutCreateWindow",
          "glutDisplayFunc", "glutIdleFunc", "glutReshapeFunc", "glutKeyboardFunc", "glutMainLoop",
          "glutSwapBuffers"})
        EXPECT_TRUE(std::regex_search(headers, std::regex(std::string(R"(\] )") + name + "\n")))
            << name << " is not exported under that name";
    EXPECT_EQ(headers.find("glutInit@"), std::string::npos) << "decorated exports";
    const std::set<std::string> system = {"ADVAPI32.dll", "GDI32.dll",    "KERNEL32.dll",
                                          "msvcrt.dll",   "OPENGL32.DLL", "USER32.dll",
                                          "WINMM.DLL"};
    for (const auto& [name, functions] : importTable(dll))
        EXPECT_TRUE(system.count(name)) << "glut32.dll needs " << name;
}

// ---- under Wine ----

Launch underWine(const std::vector<std::string>& args = {})
{
    std::vector<std::string> command = {"/usr/bin/wine", exe};
    command.insert(command.end(), args.begin(), args.end());
    return {command,
            {"WINEPREFIX=" + windowsBuild + "/wine-prefix", "WINEARCH=win32", "WINEDEBUG=-all",
             "LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + shaderCacheDir()}};
}

using picture::Seen;

Seen look(Session& session)
{
    return picture::look(session.display(), session.window());
}

std::string saveForReport(const Seen& seen, const std::string& name)
{
    if (!seen.picture)
        return "no picture could be read";
    const std::string path = outputPath("wine-" + name + ".png");
    writePng(path, *seen.picture);
    return "no quarter-degree angle fits what the window shows; saved it as " + path;
}

struct CommandLine
{
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CommandLine& c, std::ostream* os)
{
    *os << c.name;
}

class WineWindowTest : public ::testing::TestWithParam<CommandLine>
{
};

TEST_P(WineWindowTest, OpensTitled352x288AndShowsTheSquare)
{
    Session session(underWine(GetParam().args));
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << "no window titled \"GLUT example for QIRO\"; it said:\n"
                          << session.program().output();
    const Geometry g = geometry(session.display(), window);
    EXPECT_EQ(g.width, 352);
    EXPECT_EQ(g.height, 288);
    const Seen seen = look(session);
    EXPECT_TRUE(seen.angle) << saveForReport(seen, GetParam().name);
    EXPECT_TRUE(session.program().running()) << session.program().output();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WineWindowTest,
    ::testing::Values(CommandLine{"none", {}},
                      CommandLine{"geometry_iconic_display",
                                  {"-geometry", "100x100+5+5", "-iconic", "-display", ":99.9"}},
                      CommandLine{"gl_options", {"-gldebug", "-sync", "-direct", "-indirect"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WinePicture, KeepsTurningAnticlockwiseInQuarterDegrees)
{
    Session session(underWine());
    ASSERT_NE(session.window(30s), 0u) << session.program().output();
    std::vector<double> angles;
    for (int i = 0; i < 12; ++i)
    {
        const Seen seen = look(session);
        ASSERT_TRUE(seen.angle) << saveForReport(seen, "turning");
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

struct Size
{
    int width, height;
};

void PrintTo(const Size& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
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
    XResizeWindow(session.display(), window, static_cast<unsigned>(size.width),
                  static_cast<unsigned>(size.height));
    XSync(session.display(), False);
    // The square at the new size shows once the toolkit has passed the resize on.
    Seen seen;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline)
    {
        seen = look(session);
        if (seen.picture && seen.picture->width == size.width &&
            seen.picture->height == size.height && seen.angle)
            break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(seen.picture);
    EXPECT_EQ(seen.picture->width, size.width);
    EXPECT_EQ(seen.picture->height, size.height);
    EXPECT_TRUE(seen.angle) << saveForReport(seen, "resize");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineResizeTest,
                         ::testing::Values(Size{500, 200}, Size{200, 500}, Size{640, 480}),
                         [](const auto& test) {
                             return std::to_string(test.param.width) + "x" +
                                    std::to_string(test.param.height);
                         });

TEST(WineKeys, OtherKeysChangeNothingAndEscapeEndsWithStatusZero)
{
    Session session(underWine());
    const Window window = session.window(30s);
    ASSERT_NE(window, 0u) << session.program().output();
    Display* display = session.display();
    // Wine makes a window its foreground window only once it has seen the focus arrive, and
    // drops keys meant for a window that is not; give it the focus first.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(500ms);
    const std::vector<std::pair<const char*, unsigned long>> keys = {
        {"q", XK_q},       {"Space", XK_space}, {"Return", XK_Return}, {"a", XK_a},
        {"Left", XK_Left}, {"F1", XK_F1},       {"Tab", XK_Tab}};
    for (const auto& [name, keysym] : keys)
        pressKey(display, window, keysym);
    pressKey(display, window, XK_z, {XK_Shift_L});
    for (unsigned button = 1; button <= 3; ++button)
        clickButton(display, window, button, 176, 144);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(session.program().running()) << "a key other than Escape ended it";
    const Seen first = look(session), second = look(session);
    EXPECT_TRUE(first.angle && second.angle) << saveForReport(first, "keys");
    EXPECT_EQ(geometry(display, window).width, 352);

    // Only the key press: the process is gone before the release would arrive.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, 0);
    XSync(display, False);
    const auto status = session.program().waitForExit(10s);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, 0);
    XSync(display, False);
    ASSERT_TRUE(status) << "Escape did not end it";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

} // namespace
