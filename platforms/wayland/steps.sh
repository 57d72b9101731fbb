# SPDX-License-Identifier: MIT
# The native Wayland platform's steps, loaded by scripts/lib.sh: its Debian packages, its build
# and its tests.
# shellcheck shell=bash

# Building the program: wayland-client and its scanner with xdg-shell's description, EGL with
# libOpenGL, libxkbcommon, and Mesa's EGL and drivers to run it.
add_packages wayland-build "cmake ninja-build g++ pkgconf libwayland-dev libwayland-bin
    wayland-protocols libegl-dev libopengl-dev libxkbcommon-dev libegl-mesa0 libgl1-mesa-dri"
# Its tests: sway, headless, as the compositor with no X server (its swaymsg comes with it), and
# grim for sway's screenshots; Weston and mutter (GNOME's), with libdecor and its cairo plugin,
# for the frame drawn where the compositor leaves it to the window; KWin (KDE's), with its breeze
# frame and the description of its fake input; the desktops' session bus, the PipeWire mutter's
# screen cast goes through and GStreamer to read that, and sd-bus (libsystemd) to drive mutter's
# remote desktop and read KWin's screenshots; tesseract to read a title bar, with a font for the compositors to
# draw it in; the keyboard data its keymaps are compiled from, and GoogleTest. They build on the
# Linux build's harness, and so need its packages too.
add_packages wayland-tests "sway grim weston mutter kwin-wayland breeze plasma-wayland-protocols
    libdecor-0-0 libdecor-0-plugin-1-cairo
    dbus-daemon pipewire pipewire-bin gstreamer1.0-pipewire gstreamer1.0-tools
    gstreamer1.0-plugins-base libsystemd-dev tesseract-ocr tesseract-ocr-eng fonts-dejavu-core
    xkb-data libgtest-dev"

test_wayland() {
    # The program is the one command: it becomes the Linux build's X11 program off Wayland.
    build_preset linux spinning-square
    build_preset wayland
    # Its tests and its benchmark's driver (built so that CI compiles it), not the rest of a
    # Linux build, which the linux build tests.
    build_preset wayland-tests wayland-tests spin-wayland-bench spin-wayland-pacing
    step "testing build/wayland on a private sway with no X server …"
    run_ctest wayland
}
add_build wayland test_wayland "wayland-build wayland-tests program" "the native Wayland
    build: the program on our GLUT layer over wayland-client, EGL and Mesa, on a private sway
    with no X server"

# scripts/bench wayland [--quick]: the native Wayland program against a hand-written
# wayland-client + EGL program drawing the same frames, instructions per frame under callgrind,
# on a private sway.
bench_wayland() {
    local arg
    for arg in "$@"; do
        [ "$arg" = --quick ] || refuse "wayland does not take $arg"
    done
    need_groups wayland-build wayland-tests program bench
    build_preset wayland-bench
    build_preset wayland-tests spin-wayland-bench
    exec build/wayland-tests/tests/spin-wayland-bench "$@" \
        --program="$PWD/build/wayland-bench/spinning-square" \
        --reference="$PWD/build/wayland-bench/wayland-reference" \
        --frame-limit="$PWD/build/wayland-bench/libegl-frame-limit.so" \
        --valgrind="$(command -v valgrind)" --sway="$(command -v sway)" \
        --swaymsg="$(command -v swaymsg)" --setpriv="$(command -v setpriv)"
}
add_command bench wayland bench_wayland "wayland [--quick]" "the native Wayland program against a
    hand-written wayland-client + EGL program drawing the same frames: instructions per frame
    under callgrind, on a private sway (3 minutes; --quick: fewer frames)"

# scripts/bench wayland-pacing: whether the native Wayland program keeps pace with sway, Weston,
# mutter and KWin at 60 Hz, quiet, with a screen cast read while it runs, and on one processor, against
# the same hand-written program paced by frame callbacks alone.
bench_wayland_pacing() {
    [ $# -eq 0 ] || refuse "wayland-pacing takes nothing"
    need_groups wayland-build wayland-tests program bench
    build_preset wayland-bench
    build_preset wayland-tests spin-wayland-pacing
    exec build/wayland-tests/tests/spin-wayland-pacing \
        --program="$PWD/build/wayland-bench/spinning-square" \
        --reference="$PWD/build/wayland-bench/wayland-reference" \
        --frame-limit="$PWD/build/wayland-bench/libegl-frame-limit.so" \
        --sway="$(command -v sway)" --swaymsg="$(command -v swaymsg)" \
        --setpriv="$(command -v setpriv)" --weston="$(command -v weston)" \
        --mutter="$(command -v mutter)" --dbus-daemon="$(command -v dbus-daemon)" \
        --pipewire="$(command -v pipewire)" --gst-launch="$(command -v gst-launch-1.0)" \
        --pw-link="$(command -v pw-link)" --kwin="$(command -v kwin_wayland)"
}
add_command bench wayland-pacing bench_wayland_pacing "wayland-pacing" "whether the native
    Wayland program keeps pace with sway, Weston, mutter and KWin at 60 Hz: frames a second and the
    worst gap over 10 s, quiet, with a screen cast read while it runs and on one processor,
    against a hand-written program paced by frame callbacks alone (6 minutes)"
