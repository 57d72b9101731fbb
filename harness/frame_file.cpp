// SPDX-License-Identifier: MIT
#include "frame_file.h"

#include "files.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace frames
{

static const char magic[4] = {'S', 'Q', 'F', 'R'};

void writeFrameFile(const std::string& path, std::uint64_t index, const oracle::Viewport& viewport,
                    const oracle::ChannelBits& bits, int width, int height,
                    const unsigned char* rgba)
{
    const std::int32_t numbers[9] = {viewport.x, viewport.y, viewport.width, viewport.height, width,
                                     height,     bits.red,   bits.green,     bits.blue};
    harness::writeWhole(path, {{magic, sizeof magic},
                               {reinterpret_cast<const char*>(&index), sizeof index},
                               {reinterpret_cast<const char*>(numbers), sizeof numbers},
                               {reinterpret_cast<const char*>(rgba),
                                std::size_t{4} * static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height)}});
}

void writeFrame(const std::string& path, const Frame& frame)
{
    writeFrameFile(path, frame.index, frame.viewport, frame.bits, frame.image.width,
                   frame.image.height, frame.image.rgba.data());
}

std::optional<Frame> readFrame(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char seen[4] = {};
    std::int32_t numbers[9] = {};
    Frame frame;
    in.read(seen, sizeof seen);
    in.read(reinterpret_cast<char*>(&frame.index), sizeof frame.index);
    in.read(reinterpret_cast<char*>(numbers), sizeof numbers);
    if (!in || std::memcmp(seen, magic, sizeof magic) != 0 || numbers[4] < 0 || numbers[5] < 0 ||
        numbers[6] < 1 || numbers[7] < 1 || numbers[8] < 1)
        return std::nullopt;
    frame.viewport = {numbers[0], numbers[1], numbers[2], numbers[3]};
    frame.bits = {numbers[6], numbers[7], numbers[8]};
    frame.image.width = numbers[4];
    frame.image.height = numbers[5];
    frame.image.rgba.resize(static_cast<std::size_t>(numbers[4]) *
                            static_cast<std::size_t>(numbers[5]) * 4);
    in.read(reinterpret_cast<char*>(frame.image.rgba.data()),
            static_cast<std::streamsize>(frame.image.rgba.size()));
    if (!in || in.peek() != std::ifstream::traits_type::eof())
        return std::nullopt;
    return frame;
}

std::string frameList(const std::vector<std::uint64_t>& frames)
{
    std::string list;
    for (auto k : frames)
        list += (list.empty() ? "" : ",") + std::to_string(k);
    return list;
}

std::optional<std::vector<std::uint64_t>> parseFrameList(const std::string& text)
{
    std::vector<std::uint64_t> frames;
    if (text.empty())
        return frames;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        try
        {
            frames.push_back(std::stoull(item));
        }
        catch (const std::out_of_range&)
        {
            return std::nullopt;
        }
        if (end == text.size())
            return frames;
        start = end + 1;
    }
}

} // namespace frames
