// SPDX-License-Identifier: MIT
// x-connects DISPLAY: whether an X client with this process's environment (its XAUTHORITY, or
// none) is let in: exit 0 if it connects, 1 if it is refused.
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr)
        return 1;
    XCloseDisplay(display);
    return 0;
}
