# SPDX-License-Identifier: MIT
# The Linux platform's steps, loaded by scripts/lib.sh: its Debian packages, its builds (the
# program on freeglut and Mesa, the platform table's rows, the arm64 cross build, the sanitizer
# build) and its releases (the Debian packages for amd64 and arm64). The other platforms' tests
# run from its build too (the harness, frame-check), so they name its groups as well.
# shellcheck shell=bash

# Building the program and running it headless: freeglut, Mesa, and for the headless-run
# tool Xlib, XTest, XInput, X-Resource, libpng and a virtual X server.
add_packages program "cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev
    libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libxi-dev libxres-dev libpng-dev xvfb"
# The Linux tests: GoogleTest, a GL call tracer, valgrind and an XML reader for its reports,
# Weston with Xwayland for the platform table's Wayland row, the scripts' linter, and a compiler
# cache for the test builds, which compile much of the same source (scripts/test).
add_packages tests "libgtest-dev apitrace valgrind libpugixml-dev weston xwayland shellcheck ccache"
# The arm64 build, cross-built here against arm64 libraries installed beside this machine's
# own through multiarch; for the package's Wayland program, its arm64 libraries too.
add_packages arm64-build "g++-aarch64-linux-gnu libglut-dev:arm64 libgl-dev:arm64
    libx11-dev:arm64 libxtst-dev:arm64 libxi-dev:arm64 libxres-dev:arm64 libpng-dev:arm64
    libwayland-dev:arm64 libegl-dev:arm64 libopengl-dev:arm64 libxkbcommon-dev:arm64"
# Running it: qemu's user-mode emulator (called by name, no binfmt registration) and arm64's
# Mesa.
add_packages arm64-run "qemu-user libgl1-mesa-dri:arm64 libglx-mesa0:arm64"
# The Debian packages: dpkg-shlibdeps and file for CPack.
add_packages deb "dpkg-dev file"
# Checking them as a user gets them: lintian, a menu entry checker, man.
add_packages deb-checks "lintian desktop-file-utils man-db"
# The benchmark: callgrind (and its header, for the frame counter), and glxgears for scale.
add_packages bench "valgrind mesa-utils"

test_linux() {
    build_preset tests
    step "testing build/linux-tests …"
    run_ctest linux
    step "scripts/check, as a user runs it (no DISPLAY: on a private Xvfb) …"
    env -u DISPLAY scripts/check
}

# scripts/run: the program built into build/linux, on the display there is, or on a private
# virtual X server for three seconds, with a picture of its window saved.
run_program() {
    need_groups program
    build_preset linux
    if [ -n "${DISPLAY:-}" ]; then
        exec build/linux/spinning-square
    fi
    step "no display: running the program on a private virtual X server …"
    build/linux/tools/headless-run build/linux/spinning-square \
        "$PWD/build/linux/spinning-square.png" 3
}
add_command run linux run_program "" "the program on freeglut and Mesa, built into build/linux"

# scripts/check: spin-check on the program as built, its pictures in build/check.
check_program() {
    need_groups program
    build_preset linux spin-check
    exec build/linux/tools/spin-check --program="$PWD/build/linux/spinning-square" \
        --probe="$PWD/build/linux/harness/libframe-probe.so" \
        --shader-cache="$PWD/build/linux/mesa-shader-cache" --output="$PWD/build/check"
}
add_command check linux check_program "" "spin-check on the program built into build/linux"

# scripts/soak MINUTES: the soak of the reliability tests, that long.
soak_program() {
    need_groups program tests
    build_preset tests
    build/linux-tests/tests/reliability-tests @build/linux-tests/tests/run.flags \
        --gtest_filter='Soak.*' --soak-seconds=$(($1 * 60))
}
add_command soak linux soak_program "[MINUTES]" "the reliability tests' soak of build/linux-tests"

# scripts/bench [--quick] [--program PATH]: the program against a hand-written Xlib + GLX
# program drawing the same frames, on a private virtual X server.
bench_program() {
    local arguments=("$@")
    while [ $# -gt 0 ]; do
        case "$1" in
        --quick) shift ;;
        --program)
            if [ $# -lt 2 ] || [ ! -x "$2" ]; then refuse "--program needs the path of a program"; fi
            shift 2
            ;;
        *) refuse "it does not take $1" ;;
        esac
    done
    need_groups program bench
    build_preset bench spin-bench
    exec build/bench/bench/spin-bench "${arguments[@]}"
}
add_command bench linux bench_program "[--quick] [--program PATH]" "the program against a
    hand-written Xlib + GLX program drawing the same frames, on a private virtual X server (a few
    minutes; --quick: fewer and shorter runs; --program: another build of the program in its
    place, to compare)"
add_build linux test_linux "program tests" "the Linux build: the real program on freeglut and
    Mesa under Xvfb, and its live tests again on the platform table's rows"

# build/arm64, and build/linux-tests with its arm64 row (the tests run from there, on its
# harness).
build_arm64_tests() {
    build_preset arm64
    build_preset tests-arm64
}

test_platforms() {
    build_arm64_tests
    step "testing build/linux-tests on the platform table's rows, build/arm64 under qemu …"
    run_ctest platforms
}
add_build platforms test_platforms "program tests arm64-build arm64-run" "the platform table's
    rows alone: Mesa's softpipe, Xwayland under Weston, and the arm64 build under qemu" \
    --part-of-others

test_arm64() {
    build_arm64_tests
    step "testing build/arm64 under qemu, on build/linux-tests's harness …"
    run_ctest arm64
    release_clones
    # shellcheck disable=SC2154 # clones, first and second: release_clones and package_twice's
    package_twice "$clones" build/dist-arm64 arm64
    step "checking the arm64 package as a user of an arm64 machine gets it …"
    # shellcheck disable=SC2154
    platforms/linux/tests/check-arm64-deb "$first" "$second/build/dist-arm64"
}
add_build arm64 test_arm64 "program tests arm64-build arm64-run deb deb-checks" "the arm64
    build, cross-built here: its live tests under qemu, and its Debian package as a user of an
    arm64 machine gets it"

test_sanitize() {
    build_preset asan
    # The live tests on its checking program, and the leak check on its leaking twin.
    step "testing build/asan …"
    run_ctest asan
}
add_build sanitize test_sanitize "program tests" "the live tests on an AddressSanitizer +
    UndefinedBehaviorSanitizer build of the program (LeakSanitizer included)"

# What a Debian package may weigh: the command (the Wayland program) and the X11 program, the
# check and its two probes (X's and EGL's), the manual pages, the menu entry and its icons, in
# 80 KiB.
DEB_MOST=81920

# Builds a package preset's Debian package into DIST (further arguments go to its configure).
#   debian_package DIST VERSION ARCHITECTURE PRESET [CONFIGURE-ARGUMENT ...]
debian_package() {
    local dist=$1 version=$2 architecture=$3 preset=$4 folder=build/$4
    shift 4
    build_preset "$preset" -- "$@"
    quietly "build-$preset" cpack --config "$folder/CPackConfig.cmake" -B "$folder/cpack"
    cp "$folder/cpack/spinning-square_${version}_$architecture.deb" "$dist/"
    released+=("spinning-square_${version}_$architecture.deb")
    weighs "spinning-square_${version}_$architecture.deb" \
        "$(stat -c %s "$dist/spinning-square_${version}_$architecture.deb")" "$DEB_MOST" || true
}

# The package's command is the Wayland build's program (wayland-package), which becomes this
# build's X11 program where the session is not Wayland; its check has that build's EGL probe.
release_deb() {
    step "building the Debian package …"
    build_preset wayland-package spinning-square egl-probe
    debian_package "$1" "$2" amd64 package -DSPIN_WAYLAND_PACKAGE="$PWD/build/wayland-package"
}
add_release linux default release_deb "program deb wayland-build"
# Checked installed, run through the live tests and purged (check-release): the Linux build's
# tests run it, and the Wayland build's one-command tests its command.
ready_to_check_deb() {
    build_preset tests
    build_preset wayland-tests wayland-tests
}
add_release_check linux ready_to_check_deb "program tests deb-checks wayland-build wayland-tests"

# Its icons are drawn by this machine's renderer, from the native package build.
release_arm64_deb() {
    step "building the arm64 Debian package …"
    build_preset package render-icon
    build_preset wayland-package-arm64 spinning-square egl-probe
    debian_package "$1" "$2" arm64 package-arm64 \
        -DSPIN_ICON_RENDERER="$PWD/build/package/packaging/render-icon" \
        -DSPIN_WAYLAND_PACKAGE="$PWD/build/wayland-package-arm64"
}
add_release linux arm64 release_arm64_deb "program deb arm64-build wayland-build"

# The package the oldest Debian release's root built, on a newer release's fresh root: installed
# before anything else there and purged again, then after the tests installed, run, read and
# purged as its user would (scripts/test fresh).
add_release_elsewhere linux package 'spinning-square_*_amd64.deb' platforms/linux/tests/older-package \
    platforms/linux/tests/check-deb
