// SPDX-License-Identifier: MIT
#include "frame_file.h"

#include "files.h"

namespace frames
{

void writeFrameFile(const std::string& path, std::uint64_t index, const oracle::Viewport& viewport,
                    const oracle::ChannelBits& bits, int width, int height,
                    const unsigned char* rgba)
{
    // Four bytes a pixel, multiplied as size_t so that a large frame cannot overflow int: 640 x
    // 480 gives 1,228,800 bytes after the header.
    harness::writeWhole(path, {frameHeader(index, viewport, bits, width, height),
                               {reinterpret_cast<const char*>(rgba),
                                std::size_t{4} * static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height)}});
}

void writeFrame(const std::string& path, const Frame& frame)
{
    // The byte count written comes from width and height, not from the size of rgba, so the image
    // must hold that many.
    writeFrameFile(path, frame.index, frame.viewport, frame.bits, frame.image.width,
                   frame.image.height, frame.image.rgba.data());
}

std::optional<Frame> readFrame(const std::string& path)
{
    const auto bytes = harness::readFile(path);
    if (!bytes)
        return std::nullopt;
    return parseFrame(*bytes);
}

} // namespace frames
