// SPDX-License-Identifier: MIT
// Pictures saved as PNG files, for a person to look at: 8-bit RGB, the picture's rows stored
// uncompressed (a check's few pictures need no more), with the checksums PNG asks for.
#pragma once

#include "picture.h"

#include <string>

namespace check
{

// The picture as a PNG file's bytes, top row first as PNG has it.
std::string pngBytes(const oracle::Image& image);

} // namespace check
