// SPDX-License-Identifier: MIT
// bare-compositor SOCKET no-shell|no-egl|bad-keymap|other-keymap
//
// A Wayland compositor that offers a client too little, or something wrong, for the program's
// fault tests: a socket named SOCKET in $XDG_RUNTIME_DIR with
//   no-shell      wl_compositor alone (no xdg-shell window);
//   no-egl        wl_compositor and xdg_wm_base but no wl_shm, dmabuf or DRM, on which Mesa's
//                 EGL has nothing to hand frames over with;
//   bad-keymap    wl_compositor, xdg_wm_base, wl_shm (so that EGL starts) and a seat whose
//                 keyboard's keymap is text that is no keymap;
//   other-keymap  the same, its keymap in a format other than XKB's (none).
// It runs until it is ended. Every request is taken and nothing is answered (no configure, no
// frame), but for the seat's capabilities and its keyboard's keymap.
#include "xdg-shell-server-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstring>

namespace
{

bool otherKeymap = false;

int takeRequest(const void*, void* target, uint32_t opcode, const wl_message* message,
                wl_argument* arguments);

// A new object of the kind the request makes, taking every request of its own in turn.
void made(wl_client* client, const wl_interface* kind, uint32_t version, uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, kind, static_cast<int>(version), id);
    if (resource == nullptr)
        return wl_client_post_no_memory(client);
    wl_resource_set_dispatcher(resource, takeRequest, nullptr, nullptr, nullptr);
    if (kind == &wl_seat_interface)
        wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_KEYBOARD);
    else if (kind == &wl_keyboard_interface)
    {
        const char text[] = "this is not a keymap";
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, text, sizeof text) != static_cast<ssize_t>(sizeof text))
            return wl_client_post_no_memory(client);
        wl_keyboard_send_keymap(resource,
                                otherKeymap ? WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP
                                            : WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                fd, sizeof text);
        close(fd);
    }
}

// Any request: the objects it makes are made (a new_id argument is "n" in its signature, its
// kind in the message's types); nothing else is done.
int takeRequest(const void*, void* target, uint32_t, const wl_message* message,
                wl_argument* arguments)
{
    auto* resource = static_cast<wl_resource*>(target);
    int argument = 0;
    for (const char* at = message->signature; *at != '\0'; ++at)
    {
        if (*at == '?' || (*at >= '0' && *at <= '9'))
            continue;
        if (*at == 'n' && message->types[argument] != nullptr)
            made(wl_resource_get_client(resource), message->types[argument],
                 static_cast<uint32_t>(wl_resource_get_version(resource)), arguments[argument].n);
        ++argument;
    }
    return 0;
}

void bound(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    made(client, static_cast<const wl_interface*>(data), version, id);
}

void offer(wl_display* display, const wl_interface& kind, int version)
{
    wl_global_create(display, &kind, version, const_cast<wl_interface*>(&kind), bound);
}

} // namespace

int main(int argc, char** argv)
{
    const char* modes[] = {"no-shell", "no-egl", "bad-keymap", "other-keymap"};
    const char* mode = argc == 3 ? argv[2] : "";
    bool known = false;
    for (const char* m : modes)
        known = known || std::strcmp(mode, m) == 0;
    if (!known)
    {
        std::fprintf(stderr, "usage: bare-compositor SOCKET no-shell|no-egl|bad-keymap|"
                             "other-keymap\n");
        return 2;
    }
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, argv[1]) != 0)
    {
        std::fprintf(stderr, "bare-compositor: cannot listen at %s\n", argv[1]);
        return 2;
    }
    const bool badKeymap = std::strcmp(mode, "bad-keymap") == 0;
    otherKeymap = std::strcmp(mode, "other-keymap") == 0;
    offer(display, wl_compositor_interface, 4);
    if (std::strcmp(mode, "no-shell") != 0)
        offer(display, xdg_wm_base_interface, 1);
    if (badKeymap || otherKeymap)
    {
        wl_display_init_shm(display);
        offer(display, wl_seat_interface, 5);
    }
    wl_display_run(display);
    return 0;
}
