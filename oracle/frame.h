// SPDX-License-Identifier: MIT
// A frame as a check takes it from inside the program's process: what a frame probe writes just
// before the frame is shown, and the bytes of the file it writes it in.
//
//   bytes 0-3    "SQFR"
//   bytes 4-11   the frame's number, counted from 0 (unsigned, 64 bits)
//   bytes 12-27  the GL viewport it was drawn with: x, y, width, height (signed, 32 bits each)
//   bytes 28-35  the window's size: width, height (signed, 32 bits each)
//   bytes 36-47  the bits the framebuffer keeps of red, green and blue (signed, 32 bits each)
//   then         width x height pixels as RGBA, bottom row first, as GL reads them back
//
// Numbers are in the byte order of the machine that wrote them, which is the reader's. A probe
// writes a file whole under another name and then renames it, so that a reader never sees half
// a frame. A probe is told which frames to capture as a list of numbers: "1,360,1440".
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

// The file's first bytes, up to the pixels; the pixels (4 x width x height bytes) follow them.
inline constexpr std::size_t frameHeaderSize = 48;
void putFrameHeader(unsigned char (&header)[frameHeaderSize], std::uint64_t index,
                    const oracle::Viewport& viewport, const oracle::ChannelBits& bits, int width,
                    int height);
std::string frameHeader(std::uint64_t index, const oracle::Viewport& viewport,
                        const oracle::ChannelBits& bits, int width, int height);
// What a frame file's header says of its frame.
struct FrameHeader
{
    std::uint64_t index = 0;
    oracle::Viewport viewport;
    int width = 0, height = 0;
    oracle::ChannelBits bits;
};
// Whether these bytes are a frame file whole (its header, then exactly the pixels it promises):
// if so, its header, the pixels at bytes + frameHeaderSize.
bool readFrameHeader(const unsigned char* bytes, std::size_t size, FrameHeader& header);
// The frame in these bytes, if they are one, whole.
std::optional<Frame> parseFrame(const std::string& bytes);

// Frame numbers as a probe is given them: "0,1,100". An empty text asks for none.
std::string frameList(const std::vector<std::uint64_t>& frames);
// The numbers in such a list; nothing if any item is not a number (an empty item included) or
// is more than 64 bits hold.
std::optional<std::vector<std::uint64_t>> parseFrameList(const std::string& text);
// Whether the list names this frame (read as parseFrameList reads it; a list it would refuse
// names none). For a probe that keeps no list of its own.
bool frameListed(const char* list, std::uint64_t frame);

} // namespace frames
