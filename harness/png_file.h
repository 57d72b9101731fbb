// SPDX-License-Identifier: MIT
// Pictures saved as PNG files, for a person to look at, and read back.
#pragma once

#include "picture.h"

#include <optional>
#include <string>

namespace harness
{

// Writes the picture (RGB, top row first as PNG has it); throws std::runtime_error saying why if
// the file cannot be written.
void writePng(const std::string& path, const oracle::Image& image);
// Reads one back (RGBA, bottom row first); nothing, and why in `why`, if it is not a PNG file.
std::optional<oracle::Image> readPng(const std::string& path, std::string& why);

} // namespace harness
