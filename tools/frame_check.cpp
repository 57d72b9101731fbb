// SPDX-License-Identifier: MIT
// frame-check FRAME.bin...
// frame-check --frame=K --viewport=X,Y,WIDTH,HEIGHT --size=WIDTHxHEIGHT PIXELS.rgba
// frame-check --window
//
// Compares captured frames with the square computed for each frame's own angle, a quarter
// degree per frame: frame files as the frame probe writes them, or raw RGBA pixels (bottom row
// first) with the frame's number, viewport and size given, as a browser captures them. Prints
// what it expected and saw for each; exits 0 only if every frame matches. A frame that does not
// match is saved beside its file as -seen.png and -expected.png. --window prints the window the
// program must open, and the line every check says for an exact run at 8-8-8 bits, as JSON, for
// tests written in other languages.
#include "check.h"
#include "files.h"
#include "frame_file.h"
#include "oracle.h"
#include "picture.h"
#include "png_file.h"

#include <cstdio>
#include <optional>
#include <string>

namespace
{

std::optional<frames::Frame> rawFrame(const std::string& path, std::uint64_t index,
                                      const oracle::Viewport& viewport, int width, int height)
{
    const auto pixels = harness::readFile(path);
    if (!pixels)
        return std::nullopt;
    frames::Frame frame;
    frame.index = index;
    frame.viewport = viewport;
    frame.image.width = width;
    frame.image.height = height;
    frame.image.rgba.assign(pixels->begin(), pixels->end());
    if (frame.image.rgba.size() !=
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return std::nullopt;
    return frame;
}

bool judge(const std::string& path, const std::optional<frames::Frame>& frame)
{
    if (!frame)
    {
        std::printf("%s: not a frame\n", path.c_str());
        return false;
    }
    const oracle::Verdict verdict =
        oracle::compare(frame->image, frame->viewport,
                        static_cast<double>(oracle::angleOfFrame(frame->index)), frame->bits);
    std::printf("%s: frame %llu %s: %s\n", path.c_str(),
                static_cast<unsigned long long>(frame->index),
                verdict.matches ? "matches" : "DIFFERS", verdict.report.c_str());
    if (!verdict.matches)
    {
        harness::writePng(path + "-seen.png", frame->image);
        harness::writePng(path + "-expected.png", verdict.expected);
    }
    return verdict.matches;
}

int usage(const char* name)
{
    std::fprintf(stderr,
                 "usage: %s FRAME.bin...\n"
                 "       %s --frame=K --viewport=X,Y,WIDTH,HEIGHT --size=WIDTHxHEIGHT PIXELS\n"
                 "       %s --window\n",
                 name, name, name);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage(argv[0]);
    try
    {
        if (std::string(argv[1]) == "--window")
        {
            // The title and the line have no characters that JSON would need escaped.
            std::printf(
                "{\"title\": \"%s\", \"width\": %d, \"height\": %d, \"exactLine\": \"%s\"}\n",
                oracle::windowTitle, oracle::windowWidth, oracle::windowHeight,
                check::exactLine(oracle::eightBits).c_str());
            return 0;
        }
        if (std::string(argv[1]).rfind("--", 0) == 0)
        {
            unsigned long long index = 0;
            oracle::Viewport viewport;
            int width = 0, height = 0;
            if (argc != 5 || std::sscanf(argv[1], "--frame=%llu", &index) != 1 ||
                std::sscanf(argv[2], "--viewport=%d,%d,%d,%d", &viewport.x, &viewport.y,
                            &viewport.width, &viewport.height) != 4 ||
                std::sscanf(argv[3], "--size=%dx%d", &width, &height) != 2 || width < 0 ||
                height < 0)
                return usage(argv[0]);
            return judge(argv[4], rawFrame(argv[4], index, viewport, width, height)) ? 0 : 1;
        }
        bool allMatch = true;
        for (int i = 1; i < argc; ++i)
            allMatch = judge(argv[i], frames::readFrame(argv[i])) && allMatch;
        return allMatch ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
