// SPDX-License-Identifier: MIT
// render-icon SIZE OUTPUT.png
//
// Draws the program's icon: one frame of the square (frame 120, a twelfth of a turn) as the
// program draws it into a SIZE x SIZE window, computed exactly rather than read off a running
// driver, so that every build of the icon is the same to the last byte.
#include "oracle.h"
#include "picture.h"
#include "png_file.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1)
    {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    try
    {
        const double angle = static_cast<double>(oracle::angleOfFrame(120));
        harness::writePng(argv[2], oracle::expectedImage(size, size, {0, 0, size, size}, angle,
                                                         oracle::Split::firstToThird));
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
