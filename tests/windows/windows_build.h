// SPDX-License-Identifier: MIT
// The Windows build's files, in the folder the test binary was told of (--windows-build).
#pragma once

#include "told.h"

#include <string>

namespace support
{

inline std::string windowsBuildFile(const std::string& name)
{
    return harness::told().windowsBuild + "/" + name;
}

} // namespace support
