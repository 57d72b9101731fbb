// SPDX-License-Identifier: MIT
// A benchmark driver's flags, --NAME=VALUE.
#pragma once

#include <cstring>
#include <string>

namespace bench
{

// Whether `arg` is --NAME=VALUE for this name; its value into `into` if so.
inline bool takeValue(const char* arg, const char* name, std::string& into)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    into = arg + n + 1;
    return true;
}

} // namespace bench
