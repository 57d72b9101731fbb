// SPDX-License-Identifier: MIT
// The parts of the frame format a probe with no C++ library in it uses (the Windows check's):
// they call nothing of the library.
#include "frame.h"
#include "frame_list.h"

#include <cstring>

namespace frames
{

static const char magic[4] = {'S', 'Q', 'F', 'R'};

void putFrameHeader(unsigned char (&header)[frameHeaderSize], std::uint64_t index,
                    const oracle::Viewport& viewport, const oracle::ChannelBits& bits, int width,
                    int height)
{
    // readFrameHeader picks these out by position: 0-3 the viewport, 4-5 the window's size, 6-8
    // the bits. Change the order in both or neither.
    const std::int32_t numbers[9] = {viewport.x, viewport.y, viewport.width, viewport.height, width,
                                     height,     bits.red,   bits.green,     bits.blue};
    std::memcpy(header, magic, sizeof magic);
    std::memcpy(header + 4, &index, sizeof index);
    std::memcpy(header + 12, numbers, sizeof numbers);
}

bool readFrameHeader(const unsigned char* bytes, std::size_t size, FrameHeader& header)
{
    std::int32_t numbers[9] = {};
    // The size is tested first, so a short buffer is never read past its end.
    if (size < frameHeaderSize || std::memcmp(bytes, magic, sizeof magic) != 0)
        return false;
    // header is written before the last checks are made, so after a false return its contents mean
    // nothing.
    std::memcpy(&header.index, bytes + 4, sizeof header.index);
    std::memcpy(numbers, bytes + 12, sizeof numbers);
    // A width or height of zero is accepted, and the file is then the 48 header bytes alone; each
    // channel needs at least one bit.
    if (numbers[4] < 0 || numbers[5] < 0 || numbers[6] < 1 || numbers[7] < 1 || numbers[8] < 1)
        return false;
    header.viewport = {numbers[0], numbers[1], numbers[2], numbers[3]};
    header.width = numbers[4];
    header.height = numbers[5];
    header.bits = {numbers[6], numbers[7], numbers[8]};
    // Widened before multiplying, so the product is not worked out in int. A 352x288 frame has
    // 405504 bytes of pixels, a file of 405552.
    const std::size_t pixels =
        static_cast<std::size_t>(numbers[4]) * static_cast<std::size_t>(numbers[5]) * 4;
    return size == frameHeaderSize + pixels;
}

bool frameListed(const char* list, std::uint64_t frame)
{
    bool listed = false;
    // The whole list is read even after a match, and only then is listed consulted: "360,x" does
    // not name frame 360, because its second item is refused.
    return readFrameList(list, [&](std::uint64_t k) { listed = listed || k == frame; }) && listed;
}

} // namespace frames
