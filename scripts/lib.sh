# SPDX-License-Identifier: MIT
# Shared by the scripts in this folder: installing what is missing, running timed steps that stop
# at their first error, the builds, and quiet output (one line per step on the terminal, each
# command's own output in a log). The lists they use are in lists.sh.
# shellcheck shell=bash

# Every script runs under set -euo pipefail; command substitutions stop at their first error too.
shopt -s inherit_errexit

# shellcheck source=scripts/lists.sh
. "$(dirname "${BASH_SOURCE[0]}")/lists.sh"

# Each command's own output goes to a log here; the terminal shows what is being done.
LOG_DIR=${LOG_DIR:-$PWD/build/logs}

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

# Timed steps. `timed NAME COMMAND...` runs a step with its output on the terminal and in a log
# of its own, and notes how long it took. A step runs under errexit like the rest of the script,
# so its first failing command ends the script there: call timed as a command of its own, never
# on the left of || or && or as an if's condition, where bash would turn errexit off inside it.
# A script that runs steps calls report_steps from its EXIT trap: it names the step that failed
# and its log, and gives every step's time.
timings=()
current_step=
step_log=
step_tee=
timed() {
    current_step=$1
    step_started=$SECONDS
    mkdir -p "$LOG_DIR/steps"
    step_log=$LOG_DIR/steps/$(printf '%02d' $((${#timings[@]} + 1)))-$(tr -cs 'A-Za-z0-9' '-' <<<"$1" |
        sed 's/^-//; s/-$//' | cut -c1-60).log
    step "== $1"
    shift
    exec {terminal_out}>&1 {terminal_err}>&2 > >(tee "$step_log") 2>&1
    step_tee=$!
    "$@"
    end_step_log
    timings+=("$(printf '%-64s %5d s' "$current_step" $((SECONDS - step_started)))")
    current_step=
}

# Output back to the terminal, once the step's log has all of it.
end_step_log() {
    [ -n "$step_tee" ] || return 0
    exec >&"$terminal_out" 2>&"$terminal_err" {terminal_out}>&- {terminal_err}>&-
    wait "$step_tee" || true
    step_tee=
}

# The steps' times, a line each, and the step that did not end, if one did not: call it from the
# EXIT trap with the script's status.
report_steps() {
    local status=$1
    end_step_log
    if [ -n "$current_step" ]; then
        timings+=("$(printf '%-64s %5d s, FAILED (status %d)' "$current_step" \
            $((SECONDS - step_started)) "$status")")
    fi
    [ ${#timings[@]} -eq 0 ] || printf '  %s\n' "${timings[@]}"
    if [ -n "$current_step" ]; then
        printf 'failed in step "%s" (status %d); its log: %s\n' "$current_step" "$status" "$step_log"
    fi
}

# Packages. A name may give alternatives, a|b (lists.sh).
installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# Whether the archive apt knows has a version of this package to install.
in_archive() {
    local candidate
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Whether one of a name's alternatives is installed.
name_installed() {
    local package
    for package in ${1//|/ }; do
        if installed "$package"; then return 0; fi
    done
    return 1
}

# The packages of these groups of PACKAGES (brackets, which mark a group only some checks need,
# taken off), a name a line.
group_packages() {
    local group
    for group in "$@"; do
        group=${group#[}
        group=${group%]}
        [ -n "${PACKAGES[$group]+set}" ] || { echo "no package group named $group" >&2; return 1; }
        # The names, split at their spaces and line ends.
        # shellcheck disable=SC2086
        printf '%s\n' ${PACKAGES[$group]}
    done
}

# Whether every package of these groups is installed.
groups_installed() {
    local name
    while IFS= read -r name; do
        if ! name_installed "$name"; then return 1; fi
    done < <(group_packages "$@")
}

# apt's lists, brought up to date once per run (and again after an architecture is added).
apt_lists_fresh=
update_apt_lists() {
    [ -z "$apt_lists_fresh" ] || return 0
    quietly apt as_root apt-get update
    apt_lists_fresh=1
}

# Adds the foreign architectures these package names name (wine32:i386, libgl-dev:arm64) to dpkg,
# for apt to learn of them when it next updates its lists.
need_architectures() {
    local architecture
    while IFS= read -r architecture; do
        dpkg --print-foreign-architectures | grep -qx "$architecture" && continue
        step "adding the $architecture architecture to dpkg …"
        as_root dpkg --add-architecture "$architecture"
        apt_lists_fresh=
    done < <(printf '%s\n' "$@" | tr '|' '\n' | sed -n 's/.*://p' | sort -u)
}

# Sets lacking to those of these names (each maybe a|b) that are neither installed nor in the
# archive. The names of this machine's own architecture are looked up first: when one of them is
# lacking, that is the answer, and no foreign architecture is added to dpkg to find out more.
# Otherwise the foreign architectures the names give are added and the rest looked up too.
lacking=()
find_lacking() {
    local missing=() native=() name
    lacking=()
    for name in "$@"; do
        name_installed "$name" || missing+=("$name")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    for name in "${missing[@]}"; do
        [[ "$name" == *:* ]] || native+=("$name")
    done
    update_apt_lists
    lacking_in_archive "${native[@]}"
    [ ${#lacking[@]} -eq 0 ] || return 0
    need_architectures "${missing[@]}"
    update_apt_lists
    lacking_in_archive "${missing[@]}"
}

# Adds to lacking those of these names whose every alternative the archive lacks.
lacking_in_archive() {
    local name package found
    for name in "$@"; do
        found=
        for package in ${name//|/ }; do
            if in_archive "$package"; then
                found=1
                break
            fi
        done
        [ -n "$found" ] || lacking+=("$name")
    done
}

# Installs whichever of the named packages are missing (of alternatives a|b, the first the
# archive has); through sudo when not run as root. Nothing is asked for when everything is
# already there. A package the archive does not have fails the call with one line naming it.
need_packages() {
    local missing=() name
    for name in "$@"; do
        name_installed "$name" || missing+=("$name")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    find_lacking "${missing[@]}"
    if [ ${#lacking[@]} -gt 0 ]; then
        echo "this machine's Debian archive (apt's sources) has no ${lacking[*]}, which is needed here" >&2
        return 1
    fi
    local chosen=() package
    for name in "${missing[@]}"; do
        for package in ${name//|/ }; do
            if in_archive "$package"; then
                chosen+=("$package")
                break
            fi
        done
    done
    local noun=packages
    [ ${#chosen[@]} -ne 1 ] || noun=package
    step "installing ${#chosen[@]} $noun: ${chosen[*]} …"
    quietly apt as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${chosen[@]}"
}

# Installs what these groups of PACKAGES hold (all of it, or the call fails).
need_groups() {
    local names
    mapfile -t names < <(group_packages "$@")
    need_packages "${names[@]}"
}

# The Debian archive this machine's apt uses, as "URI suite component" lines.
host_debian_archive() {
    # apt's own $(NAME) fields, not the shell's.
    # shellcheck disable=SC2016
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' 2>/dev/null | sort -u
}

# The archive's main mirror (not its security one); Debian's own if this machine has none.
debian_mirror() {
    host_debian_archive | awk '$2 !~ /-security$/ { print $1; found = 1; exit }
        END { if (!found) print "http://deb.debian.org/debian/" }'
}

# Configures and builds build/linux with one of its configure presets: linux (the program and the
# tools), tests (with the tests: their harness, the leaking build and frame-check) or tests-arm64
# (with the arm64 build's row as well). The plain linux preset keeps an existing configuration,
# so that a run after the tests does not drop them. Further arguments are the targets to build.
build_linux() {
    local preset=$1
    shift
    if [ "$preset" != linux ] || [ ! -f build/linux/CMakeCache.txt ]; then
        quietly build-linux cmake --preset "$preset"
    fi
    step "building build/linux …"
    if [ $# -gt 0 ]; then
        quietly build-linux cmake --build --preset "$preset" --target "$@"
    else
        quietly build-linux cmake --build --preset "$preset"
    fi
}

# Builds build/arm64: the program and the tools, cross-built for arm64 (the arm64-build packages
# must be installed).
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
        fetch_freeglut_source "$folder" >&2
    fi
    echo "$folder/freeglut-$FREEGLUT_VERSION"
}

# Builds build/windows: glut32.dll from freeglut's source, then spinning-square.exe.
build_windows() {
    local out=$PWD/build/windows freeglut
    freeglut=$(freeglut_source)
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
        WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all DISPLAY='' quietly build-windows wineboot -i
        WINEPREFIX="$prefix" quietly build-windows wineserver -w
    done
}

# Node's package manager: Debian's npm, unless the installed Node.js brings its own.
need_npm() {
    if ! command -v npm >/dev/null; then need_packages npm; fi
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
