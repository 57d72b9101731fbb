// SPDX-License-Identifier: MIT
// The Windows build's files, in the folder the test binary was told of (--windows-build).
#pragma once

#include "options.h"

#include <string>

namespace support
{

inline std::string windowsBuildFile(const std::string& name)
{
    return options().windowsBuild + "/" + name;
}

} // namespace support
