// SPDX-License-Identifier: MIT
// The frame file: one frame captured from the real program, as the frame probe writes it and
// the tests and frame-check read it back.
//
//   bytes 0-3    "SQFR"
//   bytes 4-11   the frame's number, counted from 0 (unsigned, 64 bits)
//   bytes 12-27  the GL viewport it was drawn with: x, y, width, height (signed, 32 bits each)
//   bytes 28-35  the window's size: width, height (signed, 32 bits each)
//   bytes 36-47  the bits the framebuffer keeps of red, green and blue (signed, 32 bits each)
//   then         width x height pixels as RGBA, bottom row first, as GL reads them back
//
// Numbers are in this machine's byte order. A file is written whole under another name and
// then renamed, so that a reader never sees half a frame.
#pragma once

#include "picture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frames
{

struct Frame
{
    std::uint64_t index = 0;
    oracle::Viewport viewport;
    oracle::Image image;      // the window's pixels, as GL read them back
    oracle::ChannelBits bits; // what the framebuffer they were read from keeps of each channel
};

// Writes a frame file; throws std::runtime_error if it cannot. `rgba` holds width x height
// pixels.
void writeFrameFile(const std::string& path, std::uint64_t index, const oracle::Viewport& viewport,
                    const oracle::ChannelBits& bits, int width, int height,
                    const unsigned char* rgba);
void writeFrame(const std::string& path, const Frame& frame);

// The frame in the file, if it is one.
std::optional<Frame> readFrame(const std::string& path);

// Frame numbers as the probe is given them: "0,1,100". An empty text asks for none.
std::string frameList(const std::vector<std::uint64_t>& frames);
// The numbers in such a list; nothing if any item is not a number (an empty item included).
std::optional<std::vector<std::uint64_t>> parseFrameList(const std::string& text);

} // namespace frames
