# SPDX-License-Identifier: MIT
# The Windows platform's steps, loaded by scripts/lib.sh: the 32-bit exe cross-built with
# mingw-w64 and freeglut's glut32.dll built from its source, tested under Wine in both prefixes
# (wine-prefixes), and released as a zip.
# shellcheck shell=bash

# The Windows build: the mingw-w64 cross compiler.
add_packages windows-build "g++-mingw-w64-i686"
# Running it: Wine, 32-bit with 32-bit Mesa, and 64-bit for the WoW64 prefix.
add_packages wine "wine wine32:i386 wine64 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386"
# Its release, and checking it as a user gets it.
add_packages zip "zip"
add_packages unzip "unzip"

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
    local folder=$1 mirror log=$LOG_DIR/freeglut-source.log work
    mirror=$(debian_mirror)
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
    local said=$work/apt.out failed='' seen
    complaint() { grep -E '^(E|W): ' "$said" | head -n 1 | sed 's/^/: /'; }
    # apt-get update only warns when an index cannot be fetched, so its warnings count too.
    if ! "${apt[@]}" update >"$said" 2>&1 || grep -q '^[WE]: ' "$said"; then
        failed="cannot read the $FREEGLUT_SUITE source index at $mirror$(complaint)"
    elif ! (cd "$work/files" && "${apt[@]}" source --download-only "$FREEGLUT_PACKAGE") \
        >>"$said" 2>&1; then
        failed="apt could not fetch $FREEGLUT_PACKAGE's source from $mirror$(complaint)"
    elif [ ! -f "$work/files/$FREEGLUT_TARBALL" ]; then
        failed="$FREEGLUT_PACKAGE's source from $mirror has no $FREEGLUT_TARBALL"
    elif ! seen=$(sha256sum <"$work/files/$FREEGLUT_TARBALL" 2>>"$said" | cut -d' ' -f1) ||
        [ -z "$seen" ]; then
        failed="the SHA-256 of $FREEGLUT_TARBALL from $mirror could not be taken: refused"
    elif [ "$seen" != "$FREEGLUT_SHA256" ]; then
        failed="$FREEGLUT_TARBALL from $mirror has SHA-256 $seen, not the $FREEGLUT_SHA256"
        failed+=" that Debian publishes for it: refused"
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

# Sets freeglut to the folder of freeglut's source for the Windows build, fetched the first time
# it is needed.
freeglut=
need_freeglut_source() {
    local folder=$PWD/build/windows/sources
    if [ ! -f "$folder/freeglut-$FREEGLUT_VERSION/CMakeLists.txt" ]; then
        fetch_freeglut_source "$folder"
    fi
    freeglut=$folder/freeglut-$FREEGLUT_VERSION
}

# Builds build/windows: glut32.dll from freeglut's source, then spinning-square.exe,
# spinning-square-check.exe and its probe.
build_windows() {
    local out=$PWD/build/windows
    # What ships in the zip is compiled without the test builds' compiler cache (scripts/test):
    # CMake reads these from the environment.
    # shellcheck disable=SC2034
    local CMAKE_C_COMPILER_LAUNCHER='' CMAKE_CXX_COMPILER_LAUNCHER=''
    need_freeglut_source
    step "building glut32.dll …"
    quietly build-glut32 cmake -S platforms/windows/glut32 -B "$out/glut32" -G Ninja \
        --toolchain "$PWD/platforms/windows/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DFREEGLUT_SOURCE_DIR="$freeglut" -DGLUT32_OUTPUT_DIR="$out"
    quietly build-glut32 cmake --build "$out/glut32"
    build_preset windows -- -DGLUT_INCLUDE_DIR="$freeglut/include"
}

# The Wine prefixes the Windows build runs in (wine-prefixes: their folders in build/windows and
# their kinds), each made the first time it is needed, side by side: making one is mostly Wine
# waiting on itself (the 64-bit one, here: 20 s, 11 s of it on a processor).
need_wine_prefixes() {
    local folder arch prefix making=() pid
    while read -r folder arch _; do
        prefix=$PWD/build/windows/$folder
        [ -f "$prefix/system.reg" ] && continue
        step "creating a ${arch#win}-bit Wine prefix in $prefix …"
        make_wine_prefix "$prefix" "$arch" "$folder" &
        making+=("$!")
    done < <(grep -v '^#' platforms/windows/wine-prefixes)
    for pid in "${making[@]}"; do wait "$pid"; done
}

make_wine_prefix() {
    WINEPREFIX="$1" WINEARCH=$2 WINEDEBUG=-all DISPLAY='' quietly "build-windows-$3" wineboot -i
    WINEPREFIX="$1" quietly "build-windows-$3" wineserver -w
}

# Whether Wine is here: every package of the wine group installed and its loader on PATH. Sets
# wine to the loader (empty when Wine is not here). The one answer the steps, the CMake of the
# Windows build's tests (SPIN_WINE, which they give it) and the release check go by.
wine=
wine_here() {
    wine=
    groups_installed wine || return 1
    wine=$(command -v wine) || {
        wine=
        return 1
    }
}

# The Windows build, its Wine prefixes where Wine is here, and build/wine: the Linux build of its
# tests (they run from there, with its harness), told where Wine is.
build_windows_tests() {
    build_windows
    local prefixes=
    # The prefixes are made while the tests build.
    if wine_here; then
        need_wine_prefixes &
        prefixes=$!
    fi
    build_preset wine -- -DSPIN_WINE="$wine"
    [ -z "$prefixes" ] || wait "$prefixes"
}

# What is not run where Wine is not here, and why, for the summary: the packages this machine's
# Debian archive lacks when scripts/test has looked.
no_wine() {
    local why="Wine is not installed here"
    [ -z "${lacking_of[wine]:-}" ] || why="${lacking_of[wine]} not in this machine's Debian archive"
    not_run+=("$1 ($why)")
}

test_windows() {
    build_windows_tests
    ls -l build/windows/spinning-square.exe build/windows/glut32.dll \
        build/windows/spinning-square-check.exe build/windows/spinning-square-probe.dll
    local under=
    [ -z "$wine" ] || under=", and under Wine"
    step "testing build/windows (its image$under) …"
    run_ctest wine
    [ -n "$wine" ] || no_wine "windows: the exe under Wine, in both prefixes"
}
add_build windows test_windows "program tests windows-build [wine]" "the 32-bit Windows build,
    cross-built here: its image, and the exe under Wine"

# What the zip may weigh, and the check in it: beside the 4 KiB program, no more than a few times
# its toolkit's weight.
ZIP_MOST=200000
CHECK_EXE_MOST=98304

# The zip: the exe, glut32.dll, the check and its probe, both licences and a README, with
# Windows line ends.
release_zip() {
    local dist=$1 version=$2
    build_windows
    step "making the Windows zip …"
    local win=spinning-square-$version-win32 stage=build/package/stage
    mkdir -p "$stage/$win"
    cp build/windows/spinning-square.exe build/windows/glut32.dll \
        build/windows/spinning-square-check.exe build/windows/spinning-square-probe.dll \
        "$stage/$win/"
    cp "$freeglut/COPYING" "$stage/$win/COPYING-freeglut.txt"
    sed 's/$/\r/' LICENSE >"$stage/$win/LICENSE.txt"
    grep -v '^#' oracle/picture.txt >"$stage/picture.txt"
    sed -e "s/@PROJECT_VERSION@/$version/" -e "/^@PICTURE@\$/{r $stage/picture.txt" -e 'd;}' \
        platforms/windows/README.txt.in | sed 's/$/\r/' >"$stage/$win/README.txt"
    stamp "$stage/$win"
    (cd "$stage" && find "$win" -type f | LC_ALL=C sort |
        TZ=UTC quietly package zip -X -D -9 -q "$dist/$win.zip" -@)
    released+=("$win.zip")
    weighs "$win.zip" "$(stat -c %s "$dist/$win.zip")" "$ZIP_MOST" || true
    weighs spinning-square-check.exe "$(stat -c %s build/windows/spinning-square-check.exe)" \
        "$CHECK_EXE_MOST" || true
}
add_release windows default release_zip "windows-build zip"
# Unpacked and run under Wine (check-release), through the Windows build's tests.
ready_to_check_zip() {
    build_windows_tests
    [ -n "$wine" ] || no_wine "package: the Windows zip under Wine"
}
add_release_check windows ready_to_check_zip "program tests windows-build unzip [wine]"
