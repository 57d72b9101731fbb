// SPDX-License-Identifier: MIT
// Reading a frame list ("1,360,1440") without the C++ library, for frame.cpp and frame_bytes.cpp.
#pragma once

#include <cstdint>

namespace frames
{

// Calls `each` with every number of the list in turn; false, part way through, where the list is
// not one.
template <typename Each> bool readFrameList(const char* text, Each each)
{
    if (*text == '\0')
        return true;
    std::uint64_t number = 0;
    bool digits = false;
    for (const char* at = text;; ++at)
    {
        if (*at == '\0' || *at == ',')
        {
            if (!digits)
                return false;
            each(number);
            number = 0;
            digits = false;
            if (*at == '\0')
                return true;
            continue;
        }
        if (*at < '0' || *at > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(*at - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
        digits = true;
    }
}

} // namespace frames
