// SPDX-License-Identifier: MIT
#include "frame.h"
#include "frame_list.h"

#include <cstring>

namespace frames
{

std::string frameHeader(std::uint64_t index, const oracle::Viewport& viewport,
                        const oracle::ChannelBits& bits, int width, int height)
{
    unsigned char header[frameHeaderSize];
    // Fills all 48 bytes (4 of magic, 8 of index, 9 numbers of 4), so the array needs no
    // initialiser.
    putFrameHeader(header, index, viewport, bits, width, height);
    // The length is passed because the header holds zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

std::optional<Frame> parseFrame(const std::string& bytes)
{
    FrameHeader header;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Passes only when the size is exactly the header plus its pixels, so the range copied below
    // is neither short nor reversed.
    if (!readFrameHeader(data, bytes.size(), header))
        return std::nullopt;
    Frame frame;
    frame.index = header.index;
    frame.viewport = header.viewport;
    frame.bits = header.bits;
    frame.image.width = header.width;
    frame.image.height = header.height;
    frame.image.rgba.assign(data + frameHeaderSize, data + bytes.size());
    return frame;
}

std::string frameList(const std::vector<std::uint64_t>& frames)
{
    std::string list;
    for (auto k : frames)
        list += (list.empty() ? "" : ",") + std::to_string(static_cast<unsigned long long>(k));
    return list;
}

std::optional<std::vector<std::uint64_t>> parseFrameList(const std::string& text)
{
    std::vector<std::uint64_t> frames;
    // readFrameList stops at the first NUL, so "1,360" followed by a NUL and more text would pass
    // as a good list unless refused here. Numbers gathered before a bad item are dropped with the
    // vector.
    if (text.find('\0') != std::string::npos ||
        !readFrameList(text.c_str(), [&](std::uint64_t k) { frames.push_back(k); }))
        return std::nullopt;
    return frames;
}

} // namespace frames
