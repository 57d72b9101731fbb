# SPDX-License-Identifier: MIT
# The native Wayland platform's steps, loaded by scripts/lib.sh: its Debian packages, its build
# and its tests.
# shellcheck shell=bash

# Building the program: wayland-client and its scanner with xdg-shell's description, EGL with
# libOpenGL, libxkbcommon, and Mesa's EGL and drivers to run it.
add_packages wayland-build "cmake ninja-build g++ pkgconf libwayland-dev libwayland-bin
    wayland-protocols libegl-dev libopengl-dev libxkbcommon-dev libegl-mesa0 libgl1-mesa-dri"
# Its tests: sway, headless, as the compositor with no X server (its swaymsg comes with it), the
# keyboard data its keymaps are compiled from, and GoogleTest. They build on the Linux build's
# harness, and so need its packages too.
add_packages wayland-tests "sway xkb-data libgtest-dev"

test_wayland() {
    build_preset wayland
    build_preset wayland-tests
    step "testing build/wayland on a private sway with no X server …"
    run_ctest wayland
}
add_build wayland test_wayland "wayland-build wayland-tests program" "the native Wayland
    build: the program on our GLUT layer over wayland-client, EGL and Mesa, on a private sway
    with no X server"
