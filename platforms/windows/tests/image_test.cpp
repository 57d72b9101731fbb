// SPDX-License-Identifier: MIT
// The 32-bit Windows build's image, read from its PE headers: the executable's import table,
// machine, format, subsystem and size, and the glut32.dll built for it. No Wine is needed, so
// these run once, wherever the build is made.
#include <gtest/gtest.h>

#include "pe_image.h"
#include "program_calls.h"
#include "windows_build.h"

#include <map>
#include <set>
#include <sys/stat.h>

using namespace support;

namespace
{

// The image's headers; the test fails saying why if they cannot be read.
void readImage(const std::string& path, windows::PeImage& image)
{
    const windows::PeReading reading = windows::readPeImage(path);
    ASSERT_TRUE(reading.image) << reading.problem;
    image = *reading.image;
}

// DLLs every Windows has: all that the shipped glut32.dll and the check may need.
const std::set<std::string> windowsOwnDlls = {"ADVAPI32.dll", "GDI32.dll",    "KERNEL32.dll",
                                              "msvcrt.dll",   "OPENGL32.DLL", "USER32.dll",
                                              "WINMM.DLL"};

TEST(WindowsImage, ImportsExactlyTheseFunctionsFromTheseThreeDlls)
{
    windows::PeImage exe;
    ASSERT_NO_FATAL_FAILURE(readImage(windowsBuildFile("spinning-square.exe"), exe));
    const std::map<std::string, std::set<std::string>> expected = {
        {"KERNEL32.dll", calls::kernelFunctions},
        {"OPENGL32.dll", calls::glFunctions},
        {"glut32.dll", calls::glutFunctions},
    };
    EXPECT_EQ(exe.imports, expected);
}

TEST(WindowsImage, IsASmall32BitGuiImage)
{
    windows::PeImage exe;
    ASSERT_NO_FATAL_FAILURE(readImage(windowsBuildFile("spinning-square.exe"), exe));
    EXPECT_EQ(exe.machine, 0x14c) << "not an i386 image";
    EXPECT_EQ(exe.magic, 0x10b) << "not PE32";
    EXPECT_EQ(exe.subsystem, 2) << "not a Windows GUI program";
    struct stat info = {};
    ASSERT_EQ(stat(windowsBuildFile("spinning-square.exe").c_str(), &info), 0);
    RecordProperty("exe_bytes", static_cast<int>(info.st_size));
    EXPECT_LE(info.st_size, 8 * 1024) << "a few KiB is all it needs";
}

TEST(Glut32, ExportsUndecoratedNamesAndNeedsOnlySystemDlls)
{
    windows::PeImage dll;
    ASSERT_NO_FATAL_FAILURE(readImage(windowsBuildFile("glut32.dll"), dll));
    EXPECT_EQ(dll.machine, 0x14c) << "not an i386 image";
    for (const std::string& name : calls::glutFunctions)
        EXPECT_EQ(dll.exports.count(name), 1u) << name << " is not exported under that name";
    for (const std::string& name : dll.exports)
        EXPECT_EQ(name.find('@'), std::string::npos) << "a decorated export: " << name;
    EXPECT_EQ(dll.imports.count("USER32.dll"), 1u) << "a window toolkit with no window calls";
    for (const auto& [name, functions] : dll.imports)
        EXPECT_EQ(windowsOwnDlls.count(name), 1u) << "glut32.dll needs " << name;
}

// The check ships beside the program and runs where only Windows is: a console program of the C
// runtime and Windows' own DLLs, with no DLL of the compiler's and no C++ library, at most
// 96 KiB beside the 4 KiB program.
TEST(WindowsCheck, IsASmall32BitConsoleProgramNeedingOnlyWindowsOwnDlls)
{
    windows::PeImage check;
    ASSERT_NO_FATAL_FAILURE(readImage(windowsBuildFile("spinning-square-check.exe"), check));
    EXPECT_EQ(check.machine, 0x14c) << "not an i386 image";
    EXPECT_EQ(check.subsystem, 3) << "not a console program: it prints its verdict";
    for (const auto& [name, functions] : check.imports)
        EXPECT_EQ(windowsOwnDlls.count(name), 1u) << "the check needs " << name;
    struct stat info = {};
    ASSERT_EQ(stat(windowsBuildFile("spinning-square-check.exe").c_str(), &info), 0);
    RecordProperty("check_bytes", static_cast<int>(info.st_size));
    EXPECT_LE(info.st_size, 96 * 1024);
}

// Its probe takes glut32.dll's place in a private copy of the program's folder: it exports the
// program's GLUT calls under their own names (the swap its own, the rest forwarded to the real
// glut32.dll, renamed glutreal.dll), and needs Windows' own DLLs alone.
TEST(WindowsCheck, ItsProbeStandsInForGlut32)
{
    windows::PeImage probe;
    ASSERT_NO_FATAL_FAILURE(readImage(windowsBuildFile("spinning-square-probe.dll"), probe));
    EXPECT_EQ(probe.machine, 0x14c) << "not an i386 image";
    EXPECT_EQ(probe.exports, calls::glutFunctions);
    for (const auto& [name, functions] : probe.imports)
        EXPECT_EQ(windowsOwnDlls.count(name), 1u) << "the probe needs " << name;
    EXPECT_EQ(probe.imports.count("OPENGL32.DLL"), 1u) << "it reads the frames back with GL";
}

} // namespace
