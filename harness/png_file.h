// SPDX-License-Identifier: MIT
// Pictures saved as PNG files, for a person to look at.
#pragma once

#include "picture.h"

#include <string>

namespace harness
{

// Writes the picture (RGB, top row first as PNG has it); throws std::runtime_error saying why if
// the file cannot be written.
void writePng(const std::string& path, const oracle::Image& image);

} // namespace harness
