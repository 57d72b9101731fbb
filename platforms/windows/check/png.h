// SPDX-License-Identifier: MIT
// Pictures saved as PNG files, for a person to look at: 8-bit RGB, the picture's rows stored
// uncompressed (a check's few pictures need no more), with the checksums PNG asks for. Written as
// it goes, with no C++ library and no copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace check
{

// Where the file's bytes go, in order; false if they could not be written.
using PngSink = bool (*)(void* to, const unsigned char* bytes, std::size_t size);

// RGBA pixels, width x height, bottom row first as GL reads them back, as a PNG file (top row
// first, as PNG has it) into the sink.
bool writePng(const unsigned char* rgba, int width, int height, PngSink sink, void* to);

} // namespace check
