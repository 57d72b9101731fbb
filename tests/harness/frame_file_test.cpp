// SPDX-License-Identifier: MIT
// The frame file and the probe's frame list: what one side writes, the other reads back as it
// was, and anything else is refused rather than misread.
#include "files.h"
#include "frame_file.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

using namespace frames;

namespace
{

// The values are picked so that a misread shows: the viewport has a negative origin, its size
// differs from the image's, and 5 by 3 would expose swapped sides.
Frame sample()
{
    Frame frame;
    // Cut to 32 bits this number would come back as 7, so the round trip covers the upper half
    // too.
    frame.index = (std::uint64_t{1} << 40) + 7;
    frame.viewport = {-3, 4, 500, 200};
    frame.bits = {5, 6, 5};
    frame.image = oracle::Image::filled(5, 3, 10, 20, 30);
    // 7 shares no factor with 256, so the 60 bytes of a 5x3 RGBA image all differ. The last is 59
    // * 7 = 413, stored as 157.
    for (std::size_t i = 0; i < frame.image.rgba.size(); ++i)
        frame.image.rgba[i] = static_cast<unsigned char>(i * 7);
    return frame;
}

TEST(FrameFile, ReadsBackWhatWasWritten)
{
    harness::TempDir dir;
    const Frame frame = sample();
    writeFrame(dir.path() + "/f.bin", frame);
    const auto back = readFrame(dir.path() + "/f.bin");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index, frame.index);
    EXPECT_EQ(back->viewport, frame.viewport);
    EXPECT_EQ(back->bits, frame.bits);
    EXPECT_EQ(back->image.width, 5);
    EXPECT_EQ(back->image.height, 3);
    EXPECT_EQ(oracle::differingBytes(back->image, frame.image), 0u);
}

TEST(FrameFile, RefusesWhatIsNotAWholeFrame)
{
    harness::TempDir dir;
    const std::string path = dir.path() + "/f.bin";
    writeFrame(path, sample());
    const auto written = harness::readFile(path);
    ASSERT_TRUE(written) << "cannot read back " << path;
    const std::string bytes = *written;
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"header only", bytes.substr(0, 48)},
        {"a pixel short", bytes.substr(0, bytes.size() - 4)},
        {"a byte too many", bytes + "x"},
        {"other magic", "SQFX" + bytes.substr(4)},
    };
    for (const auto& c : cases)
    {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before readFrame opens it. Truncating leaves no tail of a longer earlier case.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_FALSE(readFrame(path)) << c.name;
    }
    EXPECT_FALSE(readFrame(dir.path() + "/missing.bin"));
}

TEST(FrameList, ReadsBackItsOwnListAndRefusesAnythingElse)
{
    // UINT64_MAX is 18446744073709551615, the largest number a list can hold; the refused list
    // below ends with the number one above it.
    const std::vector<std::uint64_t> frames = {0, 1, 100, UINT64_MAX};
    EXPECT_EQ(parseFrameList(frameList(frames)), frames);
    EXPECT_EQ(parseFrameList(""), std::vector<std::uint64_t>{});
    for (const char* bad :
         {",", "1,", ",1", "1,,2", "x", "1,x", "-1", " 1", "1.5", "18446744073709551616"})
        EXPECT_EQ(parseFrameList(bad), std::nullopt) << '"' << bad << '"';
}

} // namespace
