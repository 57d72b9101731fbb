// SPDX-License-Identifier: MIT
#include "oracle.h"

namespace oracle
{

float angleOfFrame(std::uint64_t k)
{
    // Exact: every multiple of 0.25 below 360 is a float.
    return static_cast<float>(k % framesPerTurn) * spinStep;
}

Pixel insideCorner(const Corner& corner, int width, int height)
{
    // Normalised coordinates run from -1 to 1 across the viewport.
    auto at = [](float position, int size)
    { return static_cast<int>((0.9 * static_cast<double>(position) + 1) / 2 * size); };
    return {at(corner.x, width), at(corner.y, height)};
}

} // namespace oracle
