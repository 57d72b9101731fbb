# Shared by the scripts in this folder: package lists, installing what is missing, the builds.

# What building the program and its headless tool needs, on Debian 12.
LINUX_BUILD_PACKAGES=(cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev
    libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libpng-dev)
# What the Linux tests need on top: GoogleTest, a virtual X server, a GL call tracer, valgrind.
LINUX_TEST_PACKAGES=(libgtest-dev xvfb apitrace valgrind)

# The Windows build: the mingw-w64 cross compiler, and Wine (32-bit, with 32-bit Mesa) to run it.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libglx-mesa0:i386
    libgl1-mesa-dri:i386)

# The web build: Emscripten, and Debian's Chromium for the browser tests.
WEB_PACKAGES=(emscripten chromium nodejs)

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
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# Wine's 32-bit half comes from the i386 architecture.
need_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    echo "Adding the i386 architecture for 32-bit Wine"
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
}

# apt-get source needs deb-src entries: add them for the Debian archive already in use.
need_deb_src() {
    apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources && return 0
    local list=/etc/apt/sources.list.d/spinning-square-deb-src
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            as_root tee "$list.sources" >/dev/null
    else
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            as_root tee "$list.list" >/dev/null
    fi
    as_root apt-get update -qq
}

# Configures and builds build/linux. With ON the tests are built too; otherwise an existing
# configuration is kept as it is (so a run after the tests does not drop them).
build_linux() {
    if [ "${1:-}" = ON ]; then
        cmake --preset linux -DBUILD_TESTING=ON >/dev/null
    elif [ ! -f build/linux/CMakeCache.txt ]; then
        cmake --preset linux -DBUILD_TESTING=OFF >/dev/null
    fi
    cmake --build --preset linux
}

# Builds build/windows: glut32.dll from Debian's freeglut source (the unmodified upstream
# tarball of the source package), then spinning-square.exe, then a 32-bit Wine prefix to run
# them in.
build_windows() {
    local out=$PWD/build/windows
    mkdir -p "$out/sources"
    local source
    source=$(find "$out/sources" -maxdepth 2 -name CMakeLists.txt -path '*freeglut-*' | head -n 1)
    if [ -z "$source" ]; then
        need_deb_src
        (cd "$out/sources" && apt-get source --download-only freeglut &&
            tar xzf freeglut_*.orig.tar.gz)
        source=$(find "$out/sources" -maxdepth 2 -name CMakeLists.txt -path '*freeglut-*' | head -n 1)
    fi
    source=$(dirname "$source")
    cmake -S windows/glut32 -B "$out/glut32" -G Ninja --toolchain "$PWD/windows/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DFREEGLUT_SOURCE_DIR="$source" -DGLUT32_OUTPUT_DIR="$out" \
        >/dev/null
    cmake --build "$out/glut32"
    cmake --preset windows -DGLUT_INCLUDE_DIR="$source/include" >/dev/null
    cmake --build --preset windows
    if [ ! -f "$out/wine-prefix/system.reg" ]; then
        echo "Creating a 32-bit Wine prefix in $out/wine-prefix"
        WINEPREFIX="$out/wine-prefix" WINEARCH=win32 WINEDEBUG=-all DISPLAY= wineboot -i
        WINEPREFIX="$out/wine-prefix" wineserver -w
    fi
}

# Node's package manager: Debian's npm, unless the installed Node.js brings its own.
need_npm() {
    command -v npm >/dev/null || need_packages npm
}

# Builds build/web: the page, spinning-square.js and spinning-square.wasm. Emscripten's tools
# run on the machine's Node.js, which must be told where Debian keeps their modules.
build_web() {
    export NODE_PATH=/usr/share/nodejs
    cmake --preset web >/dev/null
    cmake --build --preset web
}
