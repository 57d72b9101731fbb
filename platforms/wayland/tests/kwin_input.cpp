// SPDX-License-Identifier: MIT
// kwin-input FD
//
// KWin's pointer and keys for the tests, through its fake input, as KDE's own tools drive them:
// a Wayland client of the compositor WAYLAND_DISPLAY names, run as the user KWin runs as (KWin
// offers fake input to no other). Reads commands on FD, one a line, and answers each on FD with
// "ok" once KWin has taken it, or "error: WHY" (and ends, status 2):
//   move X Y        the pointer to X, Y on the screen
//   button 1|0      button 1 (the left) down or up
//   key CODE 1|0    the key of this evdev code down or up
// Ends with status 0 at the end of the commands.
#include "fake-input-client-protocol.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{

org_kde_kwin_fake_input* input = nullptr;
uint32_t offered = 0;
int channel = -1;

void say(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(channel, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::exit(3);
}

[[noreturn]] void fail(const std::string& why)
{
    say("error: " + why);
    std::exit(2);
}

void announced(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0)
        return;
    offered = version;
    if (version >= 4)
        input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void withdrawn(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {announced, withdrawn};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kwin-input FD\n");
        return 2;
    }
    channel = std::atoi(argv[1]);
    // KWin's socket may be there a moment before it listens on it.
    wl_display* display = wl_display_connect(nullptr);
    for (int tries = 0; tries < 200 && display == nullptr; ++tries)
    {
        usleep(50000);
        display = wl_display_connect(nullptr);
    }
    if (display == nullptr)
    {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        fail(std::string("no Wayland compositor at ") + (runtime != nullptr ? runtime : "") + "/" +
             (name != nullptr ? name : "") + ": " + std::strerror(errno));
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
    // KWin makes its socket before it has loaded all it offers.
    for (int tries = 0; tries < 200 && offered == 0; ++tries)
    {
        if (wl_display_roundtrip(display) < 0)
            fail("lost the compositor");
        if (offered == 0)
            usleep(50000);
    }
    if (input == nullptr)
        fail(offered == 0 ? "the compositor offers no fake input"
                          : "the compositor's fake input is version " + std::to_string(offered) +
                                ", without keys (4)");
    org_kde_kwin_fake_input_authenticate(input, "spinning-square's tests",
                                         "to click and type as a user does");
    if (wl_display_roundtrip(display) < 0)
        fail("lost the compositor");
    say("ok");

    std::string pending;
    char buffer[256];
    for (ssize_t n; (n = read(channel, buffer, sizeof buffer)) > 0;)
    {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1))
        {
            std::istringstream command(pending.substr(0, end));
            std::string what;
            command >> what;
            int a = 0, b = 0;
            if (what == "move" && command >> a >> b)
                org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(a),
                                                                wl_fixed_from_int(b));
            else if (what == "button" && command >> a)
                org_kde_kwin_fake_input_button(input, 0x110 /* BTN_LEFT */,
                                               a != 0 ? WL_POINTER_BUTTON_STATE_PRESSED
                                                      : WL_POINTER_BUTTON_STATE_RELEASED);
            else if (what == "key" && command >> a >> b && a >= 0)
                org_kde_kwin_fake_input_keyboard_key(input, static_cast<uint32_t>(a),
                                                     b != 0 ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                            : WL_KEYBOARD_KEY_STATE_RELEASED);
            else
                fail("not a command: " + pending.substr(0, end));
            if (wl_display_roundtrip(display) < 0)
                fail("lost the compositor");
            say("ok");
        }
    }
    return 0;
}
