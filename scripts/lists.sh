# SPDX-License-Identifier: MIT
# The project's lists, each written once and read by every script that needs it (scripts/test,
# scripts/test fresh, .ci/run, the run, check, package, serve and bench commands): the Debian
# releases it runs on, the builds scripts/test knows, and the Debian packages each one needs.
# The platform table's rows are CTest's (tests/CMakeLists.txt), and the scripts choose them by
# CTest label.
# shellcheck shell=bash disable=SC2034

# The Debian releases a fresh machine may have, oldest first, as the archive names their suites.
# testing is whatever the archive serves as testing today; its codename is read from the archive.
RELEASES=(bookworm trixie testing)
declare -A RELEASE_TITLE=([bookworm]="Debian 12" [trixie]="Debian 13" [testing]="Debian testing")
# CI (`scripts/test fresh --ci`) runs every build in every release's root, but for these, left
# out of a root for CI's time on two cores (docs/ci.md has the times). The oldest release runs
# them all; the newer ones build and test the program, the Windows build and the page with their
# own tools, and install and check the oldest release's Debian package.
declare -A CI_LEAVES_OUT=([trixie]="arm64 sanitize package" [testing]="arm64 sanitize package")

# The Debian packages, by what they are for. A name may give alternatives, a|b: the first of them
# that is installed or that the archive has (a package's name can change between releases).
declare -A PACKAGES=(
    # Building the program and running it headless: freeglut, Mesa, and for the headless-run
    # tool Xlib, XTest, XInput, X-Resource, libpng and a virtual X server.
    [program]="cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
        libglx-mesa0 libx11-dev libxtst-dev libxi-dev libxres-dev libpng-dev xvfb"
    # The Linux tests: GoogleTest, a GL call tracer, valgrind and an XML reader for its reports,
    # Weston with Xwayland for the platform table's Wayland row, and the scripts' linter.
    [tests]="libgtest-dev apitrace valgrind libpugixml-dev weston xwayland shellcheck"
    # The arm64 build, cross-built here against arm64 libraries installed beside this machine's
    # own through multiarch.
    [arm64-build]="g++-aarch64-linux-gnu libglut-dev:arm64 libgl-dev:arm64 libx11-dev:arm64
        libxtst-dev:arm64 libxi-dev:arm64 libxres-dev:arm64 libpng-dev:arm64"
    # Running it: qemu's user-mode emulator (called by name, no binfmt registration) and arm64's
    # Mesa.
    [arm64-run]="qemu-user libgl1-mesa-dri:arm64 libglx-mesa0:arm64"
    # The Windows build: the mingw-w64 cross compiler.
    [windows-build]="g++-mingw-w64-i686"
    # Running it: Wine, 32-bit with 32-bit Mesa, and 64-bit for the WoW64 prefix.
    [wine]="wine wine32:i386 wine64 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386"
    # The web build: Emscripten, on Node.js.
    [web-build]="emscripten nodejs"
    # The browsers the page is tested in: Chromium, Firefox, and WebKitGTK's WebDriver server with
    # the MiniBrowser it drives (its package's name changed in Debian testing).
    [browsers]="chromium firefox-esr webkitgtk-webdriver|webkit2gtk-driver"
    # The releases: dpkg-shlibdeps and file for CPack's Debian packages, zip for the Windows one.
    [deb]="dpkg-dev file"
    [zip]="zip"
    # Checking the releases as a user gets them: lintian, a menu entry checker, man, unzip.
    [release-checks]="lintian desktop-file-utils man-db unzip"
    # The benchmark: callgrind, and glxgears for scale.
    [bench]="valgrind mesa-utils"
)

# The builds scripts/test knows, in the order `scripts/test all` runs them.
BUILDS=(linux arm64 sanitize windows web package)
# What each one is, for the usage text; platforms is a part of linux and arm64, not in `all`.
declare -A BUILD_ABOUT=(
    [linux]="the Linux build: the real program on freeglut and Mesa under Xvfb, and its live
        tests again on the platform table's rows"
    [platforms]="the platform table's rows alone: Mesa's softpipe, Xwayland under Weston, and
        the arm64 build under qemu"
    [arm64]="the arm64 build, cross-built here: its live tests under qemu, and its Debian
        package as a user of an arm64 machine gets it"
    [sanitize]="the live tests on an AddressSanitizer + UndefinedBehaviorSanitizer build of the
        program (LeakSanitizer included)"
    [windows]="the 32-bit Windows build, cross-built here: its image, and the exe under Wine"
    [web]="the web build in Chromium, Firefox and WebKit"
    [package]="the releases (scripts/package) as a user gets them: built twice the same,
        lintian, installed and purged, unpacked and run"
)
# The groups of PACKAGES each build needs. A group in brackets is needed by some of its checks
# only: asked for by name, the build needs it all the same; as a part of `all` on a release
# whose archive lacks it, those checks are named as not run and the rest run.
declare -A BUILD_NEEDS=(
    [linux]="program tests"
    [platforms]="program tests arm64-build arm64-run"
    [arm64]="program tests arm64-build arm64-run deb release-checks"
    [sanitize]="program tests"
    [windows]="program tests windows-build [wine]"
    [web]="program tests web-build browsers"
    [package]="program tests deb zip windows-build web-build release-checks browsers [wine]"
)
