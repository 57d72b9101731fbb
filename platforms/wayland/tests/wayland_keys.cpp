// SPDX-License-Identifier: MIT
// wayland-keys KEY...
//
// Types keys into the focused window of a Wayland compositor that offers virtual keyboards
// (sway), as a real keyboard would: each KEY is an XKB key name ("Escape", "a",
// "bracketleft"), with "Control+" before it to hold Control while it is pressed. Exits 0 once
// the compositor has taken every key, 2 with one line if it cannot.
#include "virtual-keyboard-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "wayland-keys: %s\n", why.c_str());
    std::exit(2);
}

void globalAdded(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {globalAdded, globalRemoved};

// The key (an evdev code, as the protocol counts them) whose first level types this key name.
uint32_t keyNamed(xkb_keymap* keymap, const std::string& name)
{
    const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol)
        fail("no key is named " + name);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key)
    {
        const xkb_keysym_t* symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &symbols) > 0 &&
            symbols[0] == wanted)
            return key - 8;
    }
    fail("the keymap has no key for " + name);
}

} // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        fail("cannot connect to a Wayland compositor");
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (seat == nullptr || manager == nullptr)
        fail("the compositor offers no seat with virtual keyboards");

    // The keymap the keys are typed in: XKB's default one (evdev rules, a US layout).
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        context != nullptr ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                           : nullptr;
    if (keymap == nullptr)
        fail("cannot compile the default keymap");
    const std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size))
        fail("cannot hand the keymap over");
    const uint32_t control = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);

    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(size));
    // The compositor makes this the seat's keyboard at its first event and sends the focused
    // window its keymap then: a first event that presses nothing, so that every key after it
    // arrives as a key, not as one already held when the keyboard came.
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    if (wl_display_roundtrip(display) < 0)
        fail("the compositor refused the virtual keyboard");
    // A keyboard newly plugged in reaches a client only once it has been told of it and asked
    // for it, which we cannot see from here: keys typed before then would go nowhere. Half a
    // second is that exchange many times over.
    usleep(500000);
    // --hold: a keyboard plugged in and left there, until the process is ended.
    if (argc == 2 && std::strcmp(argv[1], "--hold") == 0)
        while (wl_display_dispatch(display) >= 0)
        {
        }

    uint32_t time = 1;
    for (int i = 1; i < argc; ++i)
    {
        std::string name = argv[i];
        uint32_t held = 0;
        if (name.rfind("Control+", 0) == 0)
        {
            held = control;
            name.erase(0, std::strlen("Control+"));
        }
        const uint32_t key = keyNamed(keymap, name);
        zwp_virtual_keyboard_v1_modifiers(keyboard, held, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, time++, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, time++, key, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    }
    if (wl_display_roundtrip(display) < 0)
        fail("the compositor closed the connection while keys were typed");
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
