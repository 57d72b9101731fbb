// SPDX-License-Identifier: MIT
#include "screen.h"

#include "window.h"

#include <X11/Xutil.h>

using namespace std::chrono_literals;

namespace harness
{

// One channel of a pixel, scaled to 8 bits.
static unsigned char channel(unsigned long pixel, unsigned long mask)
{
    // Shifts the mask down to its lowest set bit. For a green mask of 0x7e0 the shift is 5 and the
    // mask becomes 63, so a field value of 32 gives 32 * 255 / 63 = 129. A zero mask yields 0,
    // with the divisor set to 1.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
}

std::optional<oracle::Image> screenshot(Display* display, Window window)
{
    Geometry g = geometry(display, window);
    if (g.x < 0 || g.y < 0)
    {
        // XSync only gets the request to the server; a window manager may carry it out later,
        // hence the polling. The geometry is read afresh each time, so the size used below is the
        // latest one.
        XMoveWindow(display, window, 0, 0);
        XSync(display, False);
        waitUntil(
            [&]
            {
                g = geometry(display, window);
                return g.x >= 0 && g.y >= 0;
            },
            5s);
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    oracle::Image picture = oracle::Image::filled(g.width, g.height, 0, 0, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // X rows run top-down; pictures keep GL's bottom-up order.
            unsigned char* out = picture.at(x, g.height - 1 - y);
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    // Frees the pixel data along with the structure.
    XDestroyImage(image);
    return picture;
}

} // namespace harness
