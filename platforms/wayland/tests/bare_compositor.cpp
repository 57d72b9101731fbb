// SPDX-License-Identifier: MIT
// bare-compositor SOCKET no-shell|no-egl
//
// A Wayland compositor that offers a client too little, for the program's fault tests: a
// socket named SOCKET in $XDG_RUNTIME_DIR with, for no-shell, wl_compositor alone (no
// xdg-shell window); for no-egl, wl_compositor and xdg_wm_base but no wl_shm, dmabuf or DRM,
// on which Mesa's EGL has nothing to hand frames over with. It runs until it is ended. Its
// globals' requests are not served: a client that gets that far is told so by a protocol error.
#include "xdg-shell-server-protocol.h"

#include <wayland-server.h>

#include <cstdio>
#include <cstring>

namespace
{

void bound(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    const auto* kind = static_cast<const wl_interface*>(data);
    if (wl_resource_create(client, kind, static_cast<int>(version), id) == nullptr)
        wl_client_post_no_memory(client);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "no-shell") != 0 && std::strcmp(argv[2], "no-egl") != 0))
    {
        std::fprintf(stderr, "usage: bare-compositor SOCKET no-shell|no-egl\n");
        return 2;
    }
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, argv[1]) != 0)
    {
        std::fprintf(stderr, "bare-compositor: cannot listen at %s\n", argv[1]);
        return 2;
    }
    wl_global_create(display, &wl_compositor_interface, 4,
                     const_cast<wl_interface*>(&wl_compositor_interface), bound);
    if (std::strcmp(argv[2], "no-egl") == 0)
        wl_global_create(display, &xdg_wm_base_interface, 1,
                         const_cast<wl_interface*>(&xdg_wm_base_interface), bound);
    wl_display_run(display);
    return 0;
}
