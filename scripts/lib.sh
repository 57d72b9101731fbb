# SPDX-License-Identifier: MIT
# Shared by the scripts in this folder: package lists, installing what is missing, the builds,
# and quiet output (one line per step on the terminal, each command's own output in a log).

# What building the program and running it headless needs, on Debian 12: the program itself
# (freeglut, Mesa) and the headless-run tool (Xlib, XTest, libpng, a virtual X server).
LINUX_RUN_PACKAGES=(cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev
    libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libxi-dev libxres-dev libpng-dev xvfb)
# What the Linux tests need on top: GoogleTest, a GL call tracer, valgrind and an XML reader for
# its reports, and Weston with Xwayland for the platform table's Wayland row.
LINUX_TEST_PACKAGES=(libgtest-dev apitrace valgrind libpugixml-dev weston xwayland)

# The Windows build: the mingw-w64 cross compiler, and Wine (32-bit, with 32-bit Mesa, and 64-bit
# for the WoW64 prefix) to run it.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386 wine64 libgl1:i386 libglx-mesa0:i386
    libgl1-mesa-dri:i386)

# The arm64 build, cross-built here: Debian's cross compiler and the arm64 libraries it builds
# against, installed beside this machine's own through multiarch (the arm64 architecture added).
ARM64_PACKAGES=(g++-aarch64-linux-gnu libglut-dev:arm64 libgl-dev:arm64 libx11-dev:arm64
    libxtst-dev:arm64 libxi-dev:arm64 libxres-dev:arm64 libpng-dev:arm64)
# Running it: qemu's user-mode emulator (/usr/bin/qemu-aarch64, called by name: no binfmt
# registration is needed) and arm64's Mesa.
ARM64_RUN_PACKAGES=(qemu-user libgl1-mesa-dri:arm64 libglx-mesa0:arm64)

# The web build: Emscripten, and Debian's Chromium and Firefox for the browser tests.
WEB_PACKAGES=(emscripten chromium firefox-esr nodejs)

# Making the releases (scripts/package): dpkg-shlibdeps and file for CPack's Debian packages, zip
# for the Windows one, the cross compiler and Emscripten for what goes in them.
DEB_PACKAGES=(dpkg-dev file)
PACKAGE_PACKAGES=("${DEB_PACKAGES[@]}" zip g++-mingw-w64-i686 emscripten nodejs)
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

# Adds a foreign architecture to dpkg, for the packages of that architecture named later (apt
# learns of them when need_packages updates its lists):
#   need_architecture ARCH WHY
need_architecture() {
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    step "adding the $1 architecture $2 …"
    as_root dpkg --add-architecture "$1"
}

# Wine's 32-bit half comes from the i386 architecture.
need_i386() {
    need_architecture i386 "for 32-bit Wine"
}

# The arm64 build's libraries come from the arm64 architecture.
need_arm64() {
    need_architecture arm64 "for the arm64 build"
}

# The Debian archive this machine's apt uses, as "URI suite component" lines.
host_debian_archive() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' 2>/dev/null | sort -u
}

# The archive's main mirror (not its security one); Debian's own if this machine has none.
debian_mirror() {
    host_debian_archive | awk '$2 !~ /-security$/ { print $1; found = 1; exit }
        END { if (!found) print "http://deb.debian.org/debian/" }'
}

# Configures and builds build/linux. With ON the tests (their harness, the leaking build and
# frame-check) are built too; otherwise an existing configuration is kept as it is, so that a
# run after the tests does not drop them. Further arguments are targets to build. The tests of
# the arm64 build are among them only while ARM64_UNDER_TEST names that build's folder.
build_linux() {
    local tests=${1:-}
    shift || true
    if [ "$tests" = ON ]; then
        quietly build-linux cmake --preset linux -DBUILD_TESTING=ON \
            -DSPIN_ARM64_BUILD="${ARM64_UNDER_TEST:-}"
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

# Builds build/arm64: the program and the tools, cross-built for arm64 (ARM64_PACKAGES must be
# installed).
build_arm64() {
    step "building build/arm64 …"
    quietly build-arm64 cmake --preset arm64
    quietly build-arm64 cmake --build --preset arm64
}

# freeglut for the Windows build: its upstream release 3.4.0, as Debian's source package
# freeglut 3.4.0-1 (Debian 12's, in the bookworm suite) carries it unmodified. The same on every
# machine whatever its own release: apt fetches that package by name and version from the Debian
# archive in use (SPIN_DEBIAN_MIRROR names another), and the tarball must have the SHA-256 that
# Debian's source packages of freeglut 3.4.0 publish for it.
FREEGLUT_VERSION=3.4.0
FREEGLUT_PACKAGE=freeglut=3.4.0-1
FREEGLUT_SUITE=bookworm
FREEGLUT_TARBALL=freeglut_3.4.0.orig.tar.gz
FREEGLUT_SHA256=3c0bcb915d9b180a97edaebd011b7a1de54583a838644dcd42bb0ea0c6f3eaec

# Fetches freeglut's source into FOLDER/freeglut-<version>, through a private apt configuration
# of its own (the machine's own sources are not touched, and no root is needed). On any failure
# it says what and where in one line, keeps apt's output in its log and leaves nothing in FOLDER.
fetch_freeglut_source() {
    local folder=$1 mirror=${SPIN_DEBIAN_MIRROR:-$(debian_mirror)}
    local log=$LOG_DIR/freeglut-source.log work
    mkdir -p "$folder" "$LOG_DIR"
    work=$(mktemp -d "$folder/fetching.XXXXXX")
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/files"
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
        "$mirror" "$FREEGLUT_SUITE" >"$work/sources.list"
    : >"$work/status"
    local apt=(apt-get -q -o Dir::Etc::SourceList="$work/sources.list"
        -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/lists"
        -o Dir::State::Status="$work/status" -o Dir::Cache="$work/cache")
    [ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
    step "fetching freeglut's source ($FREEGLUT_PACKAGE, $FREEGLUT_SUITE) from $mirror …"
    # apt's own last complaint, for the one line that says why.
    local said=$work/apt.out failed= seen
    complaint() { grep -E '^(E|W): ' "$said" | head -n 1 | sed 's/^/: /'; }
    # apt-get update only warns when an index cannot be fetched, so its warnings count too.
    if ! "${apt[@]}" update >"$said" 2>&1 || grep -q '^[WE]: ' "$said"; then
        failed="cannot read the $FREEGLUT_SUITE source index at $mirror$(complaint)"
    elif ! (cd "$work/files" && "${apt[@]}" source --download-only "$FREEGLUT_PACKAGE") \
        >>"$said" 2>&1; then
        failed="apt could not fetch $FREEGLUT_PACKAGE's source from $mirror$(complaint)"
    elif [ ! -f "$work/files/$FREEGLUT_TARBALL" ]; then
        failed="$FREEGLUT_PACKAGE's source from $mirror has no $FREEGLUT_TARBALL"
    elif seen=$(sha256sum <"$work/files/$FREEGLUT_TARBALL" | cut -d' ' -f1) &&
        [ "$seen" != "$FREEGLUT_SHA256" ]; then
        failed="$FREEGLUT_TARBALL from $mirror has SHA-256 $seen, not the $FREEGLUT_SHA256 that Debian publishes for it: refused"
    elif ! tar -xzf "$work/files/$FREEGLUT_TARBALL" -C "$work" 2>>"$said" ||
        [ ! -f "$work/freeglut-$FREEGLUT_VERSION/CMakeLists.txt" ]; then
        failed="$FREEGLUT_TARBALL from $mirror does not unpack to freeglut-$FREEGLUT_VERSION"
    fi
    cat "$said" >>"$log"
    if [ -n "$failed" ]; then
        rm -rf "$work"
        echo "no freeglut source for the Windows build: $failed (apt's output: $log)" >&2
        return 1
    fi
    mv "$work/freeglut-$FREEGLUT_VERSION" "$folder/"
    rm -rf "$work"
}

# The folder of freeglut's source for the Windows build, fetched the first time it is needed.
freeglut_source() {
    local folder=$PWD/build/windows/sources
    if [ ! -f "$folder/freeglut-$FREEGLUT_VERSION/CMakeLists.txt" ]; then
        fetch_freeglut_source "$folder" >&2 || return 1
    fi
    echo "$folder/freeglut-$FREEGLUT_VERSION"
}

# Builds build/windows: glut32.dll from freeglut's source, then spinning-square.exe.
build_windows() {
    local out=$PWD/build/windows freeglut
    freeglut=$(freeglut_source) || return 1
    step "building build/windows …"
    quietly build-windows cmake -S windows/glut32 -B "$out/glut32" -G Ninja \
        --toolchain "$PWD/windows/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DFREEGLUT_SOURCE_DIR="$freeglut" -DGLUT32_OUTPUT_DIR="$out"
    quietly build-windows cmake --build "$out/glut32"
    quietly build-windows cmake --preset windows -DGLUT_INCLUDE_DIR="$freeglut/include"
    quietly build-windows cmake --build --preset windows
}

# The Wine prefixes the Windows build runs in: build/windows/wine-prefix, 32-bit, as 32-bit
# Windows is; and build/windows/wine-prefix-64, 64-bit, where the 32-bit program runs through
# WoW64, as on 64-bit Windows 10 and 11.
need_wine_prefix() {
    local arch folder prefix
    for arch in win32:wine-prefix win64:wine-prefix-64; do
        folder=${arch#*:} arch=${arch%%:*}
        prefix=$PWD/build/windows/$folder
        [ -f "$prefix/system.reg" ] && continue
        step "creating a ${arch#win}-bit Wine prefix in $prefix …"
        WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all DISPLAY= quietly build-windows wineboot -i
        WINEPREFIX="$prefix" quietly build-windows wineserver -w
    done
}

# Node's package manager: Debian's npm, unless the installed Node.js brings its own.
need_npm() {
    command -v npm >/dev/null || need_packages npm
}

# The npm packages that drive Chromium and Firefox (the browser tests, the web benchmark), as
# harness/web's lock file pins them.
need_browser_harness() {
    need_npm
    step "installing the browser harness's npm packages …"
    (cd harness/web && quietly npm npm ci --no-audit --no-fund)
}

# The Emscripten release installed here, as its compiler reports it (3.1.6 on Debian 12); nothing
# if that cannot be read.
emscripten_version() {
    emcc --version 2>/dev/null | sed -n '1s/^emcc (.*) \([0-9][0-9.]*\).*/\1/p'
}

# Closure Compiler for the web build's advanced pass. Each Emscripten release works with the
# Closure release of its own time only, so CLOSURE_PINS holds one lock file per Emscripten
# release, in a folder named after it.
CLOSURE_PINS=${CLOSURE_PINS:-web/closure}

# Chooses the Closure Compiler for the Emscripten installed here and installs it (npm ci, again
# only when the lock file has changed since). Sets closure_pin to the release whose pin it is
# (empty: no Closure at all), and closure_notice, when that pin is not the release's own, to why: an Emscripten with none pinned takes the pin of the newest
# release older than itself (the oldest pin when it is older than all of them), and one whose
# version cannot be read takes none.
need_closure_compiler() {
    local version pins=() pin
    version=$(emscripten_version)
    mapfile -t pins < <(find "$CLOSURE_PINS" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort -V)
    closure_pin='' closure_notice=
    if [ -z "$version" ]; then
        closure_notice="Emscripten's version cannot be read (emcc --version)"
    elif [ -f "$CLOSURE_PINS/$version/package-lock.json" ]; then
        closure_pin=$version
    else
        closure_pin=${pins[0]}
        for pin in "${pins[@]}"; do
            if [ "$(printf '%s\n' "$pin" "$version" | sort -V | tail -n 1)" = "$version" ]; then
                closure_pin=$pin
            fi
        done
        closure_notice="no Closure Compiler is pinned for Emscripten $version in $CLOSURE_PINS (there are: ${pins[*]})"
    fi
    [ -n "$closure_pin" ] || return 0
    local folder=$CLOSURE_PINS/$closure_pin
    [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ] && return 0
    need_npm
    step "installing Closure Compiler for Emscripten $closure_pin …"
    (cd "$folder" && quietly npm npm ci --no-audit --no-fund)
}

# Builds the web page into WEB_BUILD (build/web): index.html, spinning-square.js and
# spinning-square.wasm. Emscripten's tools run on the machine's Node.js, which must be told where
# Debian keeps their modules. With a Closure Compiler pinned for another Emscripten release, a
# link that fails with it is made again without Closure; either way one line says which and what
# the page weighs.
WEB_BUILD=${WEB_BUILD:-build/web}
build_web() {
    export NODE_PATH=/usr/share/nodejs
    need_npm
    need_closure_compiler
    local compiler=
    [ -z "$closure_pin" ] ||
        compiler=$(realpath -m "$CLOSURE_PINS/$closure_pin/node_modules/.bin/google-closure-compiler")
    step "building $WEB_BUILD …"
    quietly build-web cmake --preset web -B "$WEB_BUILD" -DSPIN_CLOSURE_COMPILER="$compiler"
    if [ -z "$closure_notice" ]; then
        quietly build-web cmake --build "$WEB_BUILD"
        return
    fi
    local how
    if [ -z "$compiler" ]; then
        quietly build-web cmake --build "$WEB_BUILD"
        how="without Closure Compiler"
    elif quietly build-web cmake --build "$WEB_BUILD"; then
        how="with the Closure Compiler pinned for $closure_pin"
    else
        how="without Closure Compiler, as the one pinned for $closure_pin did not compile it"
        step "building $WEB_BUILD again without Closure Compiler …"
        quietly build-web cmake --preset web -B "$WEB_BUILD" -DSPIN_CLOSURE_COMPILER=
        quietly build-web cmake --build "$WEB_BUILD"
    fi
    local bytes
    bytes=$(cat "$WEB_BUILD"/index.html "$WEB_BUILD"/spinning-square.js \
        "$WEB_BUILD"/spinning-square.wasm | wc -c)
    step "notice: $closure_notice: the page is built $how, $bytes bytes"
}
