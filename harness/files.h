// SPDX-License-Identifier: MIT
// Reading a whole file.
#pragma once

#include <optional>
#include <string>

namespace harness
{

// The file's bytes, or nothing if it cannot be read.
std::optional<std::string> readFile(const std::string& path);

} // namespace harness
