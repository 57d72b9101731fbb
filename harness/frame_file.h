// SPDX-License-Identifier: MIT
// Frame files (oracle/frame.h has their format) as the frame probe writes them inside the
// program and the tests and frame-check read them back.
#pragma once

#include "frame.h"

#include <optional>
#include <string>

namespace frames
{

// Writes a frame file; throws std::runtime_error if it cannot. `rgba` holds width x height
// pixels.
void writeFrameFile(const std::string& path, std::uint64_t index, const oracle::Viewport& viewport,
                    const oracle::ChannelBits& bits, int width, int height,
                    const unsigned char* rgba);
void writeFrame(const std::string& path, const Frame& frame);

// The frame in the file, if it is one.
std::optional<Frame> readFrame(const std::string& path);

} // namespace frames
