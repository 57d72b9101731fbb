# SPDX-License-Identifier: MIT
# Shared by the scripts in this folder: package lists, installing what is missing, the builds,
# and quiet output (one line per step on the terminal, each command's own output in a log).

# What building the program and running it headless needs, on Debian 12: the program itself
# (freeglut, Mesa) and the headless-run tool (Xlib, XTest, libpng, a virtual X server).
LINUX_RUN_PACKAGES=(cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev
    libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libpng-dev xvfb)
# What the Linux tests need on top: GoogleTest, a GL call tracer, valgrind and an XML reader for
# its reports.
LINUX_TEST_PACKAGES=(libgtest-dev apitrace valgrind libpugixml-dev)

# The Windows build: the mingw-w64 cross compiler, and Wine (32-bit, with 32-bit Mesa) to run it.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libglx-mesa0:i386
    libgl1-mesa-dri:i386)

# The web build: Emscripten, and Debian's Chromium and Firefox for the browser tests.
WEB_PACKAGES=(emscripten chromium firefox-esr nodejs)

# Making the releases (scripts/package): dpkg-shlibdeps and file for CPack's Debian package, zip
# for the Windows one, the cross compiler and Emscripten for what goes in them.
PACKAGE_PACKAGES=(dpkg-dev file zip g++-mingw-w64-i686 emscripten nodejs)
# Checking them as a user gets them: lintian, a menu entry checker, man, unzip.
PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils man-db unzip)

# Each command's own output goes to a log here; the terminal shows what is being done.
LOG_DIR=$PWD/build/logs

# Prints what is being done, as one line.
step() {
    printf '%s\n' "$*"
}

# Runs a command with its output appended to $LOG_DIR/NAME.log. On failure, says so, shows the
# end of that log and where the whole of it is, and gives the command's status back.
quietly() {
    local name=$1 status=0
    shift
    mkdir -p "$LOG_DIR"
    local log=$LOG_DIR/$name.log
    printf '\n$ %s\n' "$*" >>"$log"
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        printf 'failed (status %d): %s\n--- last lines of %s ---\n' "$status" "$*" "$log" >&2
        tail -n 40 "$log" >&2
        printf -- '--- the whole log: %s ---\n' "$log" >&2
    fi
    return "$status"
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the named Debian packages are not installed yet; through sudo when not
# run as root. Nothing is asked for when everything is already there.
need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local noun=packages
    [ ${#missing[@]} -eq 1 ] && noun=package
    step "installing ${#missing[@]} $noun: ${missing[*]} …"
    quietly apt as_root apt-get update
    quietly apt as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# Wine's 32-bit half comes from the i386 architecture.
need_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    step "adding the i386 architecture for 32-bit Wine …"
    as_root dpkg --add-architecture i386
    quietly apt as_root apt-get update
}

# apt-get source needs deb-src entries: add them for the Debian archive already in use.
need_deb_src() {
    apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources && return 0
    step "adding deb-src entries for the Debian archive in use …"
    local list=/etc/apt/sources.list.d/spinning-square-deb-src
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            as_root tee "$list.sources" >/dev/null
    else
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            as_root tee "$list.list" >/dev/null
    fi
    quietly apt as_root apt-get update
}

# Configures and builds build/linux. With ON the tests (their harness, the leaking build and
# frame-check) are built too; otherwise an existing configuration is kept as it is, so that a
# run after the tests does not drop them. Further arguments are targets to build.
build_linux() {
    local tests=${1:-}
    shift || true
    if [ "$tests" = ON ]; then
        quietly build-linux cmake --preset linux -DBUILD_TESTING=ON
    elif [ ! -f build/linux/CMakeCache.txt ]; then
        quietly build-linux cmake --preset linux
    fi
    step "building build/linux …"
    if [ $# -gt 0 ]; then
        quietly build-linux cmake --build --preset linux --target "$@"
    else
        quietly build-linux cmake --build --preset linux
    fi
}

# Builds build/windows: glut32.dll from Debian's freeglut source (the unmodified upstream
# tarball of the source package), then spinning-square.exe. Sets FREEGLUT_SOURCE to the source.
build_windows() {
    local out=$PWD/build/windows
    mkdir -p "$out/sources"
    FREEGLUT_SOURCE=$(find "$out/sources" -maxdepth 2 -name CMakeLists.txt -path '*freeglut-*' |
        head -n 1)
    if [ -z "$FREEGLUT_SOURCE" ]; then
        need_deb_src
        step "fetching freeglut's source package …"
        (cd "$out/sources" && quietly build-windows apt-get source --download-only freeglut &&
            tar xzf freeglut_*.orig.tar.gz)
        FREEGLUT_SOURCE=$(find "$out/sources" -maxdepth 2 -name CMakeLists.txt \
            -path '*freeglut-*' | head -n 1)
    fi
    FREEGLUT_SOURCE=$(dirname "$FREEGLUT_SOURCE")
    step "building build/windows …"
    quietly build-windows cmake -S windows/glut32 -B "$out/glut32" -G Ninja \
        --toolchain "$PWD/windows/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DFREEGLUT_SOURCE_DIR="$FREEGLUT_SOURCE" -DGLUT32_OUTPUT_DIR="$out"
    quietly build-windows cmake --build "$out/glut32"
    quietly build-windows cmake --preset windows -DGLUT_INCLUDE_DIR="$FREEGLUT_SOURCE/include"
    quietly build-windows cmake --build --preset windows
}

# A 32-bit Wine prefix to run the Windows build in: build/windows/wine-prefix.
need_wine_prefix() {
    local prefix=$PWD/build/windows/wine-prefix
    [ -f "$prefix/system.reg" ] && return 0
    step "creating a 32-bit Wine prefix in $prefix …"
    WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all DISPLAY= quietly build-windows wineboot -i
    WINEPREFIX="$prefix" quietly build-windows wineserver -w
}

# Node's package manager: Debian's npm, unless the installed Node.js brings its own.
need_npm() {
    command -v npm >/dev/null || need_packages npm
}

# Builds build/web: the page, spinning-square.js and spinning-square.wasm. Emscripten's tools
# run on the machine's Node.js, which must be told where Debian keeps their modules.
build_web() {
    export NODE_PATH=/usr/share/nodejs
    step "building build/web …"
    quietly build-web cmake --preset web
    quietly build-web cmake --build --preset web
}
