# SPDX-License-Identifier: MIT
# The web platform's steps, loaded by scripts/lib.sh: the page built with Debian's Emscripten and
# the Closure Compiler pinned for it, tested in Chromium, Firefox and WebKit, and released as a
# bundle ready to serve.
# shellcheck shell=bash

# The web build: Emscripten, on Node.js, and Node's package manager: Debian's npm, unless the
# installed Node.js brings its own.
if command -v npm >/dev/null; then
    add_packages web-build "emscripten nodejs"
else
    add_packages web-build "emscripten nodejs npm"
fi

# Node's package manager, for a step that runs before the build's packages are installed.
need_npm() {
    if ! command -v npm >/dev/null; then need_packages npm; fi
}
# The browsers the page is tested in: Chromium, Firefox, and WebKitGTK's WebDriver server with
# the MiniBrowser it drives (its package's name changed in Debian testing).
add_packages browsers "chromium firefox-esr webkitgtk-webdriver|webkit2gtk-driver"

# The Emscripten release installed here, as its compiler reports it (3.1.6 on Debian 12); nothing
# if that cannot be read.
emscripten_version() {
    emcc --version 2>/dev/null | sed -n '1s/^emcc (.*) \([0-9][0-9.]*\).*/\1/p'
}

# Closure Compiler for the web build's advanced pass. Each Emscripten release works with the
# Closure release of its own time only, so CLOSURE_PINS holds one lock file per Emscripten
# release, in a folder named after it.
CLOSURE_PINS=${CLOSURE_PINS:-platforms/web/closure}

# Chooses the Closure Compiler for the Emscripten installed here and installs it (npm ci, again
# only when the lock file has changed since). Sets closure_pin to the release whose pin it is
# (empty: no Closure at all), and closure_notice, when that pin is not the release's own, to why:
# an Emscripten with none pinned takes the pin of the newest release older than itself (the
# oldest pin when it is older than all of them), and one whose version cannot be read takes none.
closure_pin=
closure_notice=
need_closure_compiler() {
    local version pins=() pin
    version=$(emscripten_version)
    mapfile -t pins < <(find "$CLOSURE_PINS" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
        sort -V)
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
        closure_notice="no Closure Compiler is pinned for Emscripten $version in $CLOSURE_PINS"
        closure_notice+=" (there are: ${pins[*]})"
    fi
    [ -n "$closure_pin" ] || return 0
    local folder=$CLOSURE_PINS/$closure_pin
    [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ] && return 0
    need_npm
    step "installing Closure Compiler for Emscripten $closure_pin …"
    (cd "$folder" && quietly npm npm ci --no-audit --no-fund)
}

# Where the page is built.
WEB_BUILD=${WEB_BUILD:-build/web}

# Sets page_files to the files the page built in FOLDER is made of (the build lists them in its
# page-files.txt; the files of its check of itself, which it loads only for that, in
# check-files.txt: with --and-check those too), each with FOLDER in front.
page_files=()
read_page_files() {
    local name list
    page_files=()
    for list in page-files.txt ${2:+check-files.txt}; do
        while IFS= read -r name; do
            page_files+=("$1/$name")
        done <"$1/$list"
    done
}

# Builds the page into WEB_BUILD. Emscripten's tools run on the machine's Node.js, which must be
# told where Debian keeps their modules. With a Closure Compiler pinned for another Emscripten
# release, a link that fails with it is made again without Closure; either way one line says
# which and what the page weighs.
build_web() {
    export NODE_PATH=/usr/share/nodejs
    need_npm
    need_closure_compiler
    local compiler='' how="without Closure Compiler"
    if [ -n "$closure_pin" ]; then
        compiler=$CLOSURE_PINS/$closure_pin/node_modules/.bin/google-closure-compiler
        compiler=$(realpath -m "$compiler")
        how="with the Closure Compiler pinned for $closure_pin"
    fi
    step "building $WEB_BUILD …"
    # Emscripten's compilers go without the native builds' compiler cache (scripts/test).
    quietly build-web env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
        cmake --preset web -B "$WEB_BUILD" -DSPIN_CLOSURE_COMPILER="$compiler"
    # A Closure pinned for another release may not compile the page: then it is built without.
    if [ -n "$closure_notice" ] && [ -n "$compiler" ] &&
        ! quietly build-web cmake --build "$WEB_BUILD"; then
        how="without Closure Compiler, as the one pinned for $closure_pin did not compile it"
        step "building $WEB_BUILD again without Closure Compiler …"
        quietly build-web cmake --preset web -B "$WEB_BUILD" -DSPIN_CLOSURE_COMPILER=
    fi
    quietly build-web cmake --build "$WEB_BUILD"
    [ -n "$closure_notice" ] || return 0
    read_page_files "$WEB_BUILD"
    step "notice: $closure_notice: the page is built $how, $(cat "${page_files[@]}" | wc -c) bytes"
}

# The npm packages that drive the browsers (the browser tests, the web benchmark), as
# harness/'s lock file pins them.
need_browser_harness() {
    need_npm
    step "installing the browser harness's npm packages …"
    (cd platforms/web/harness && quietly npm npm ci --no-audit --no-fund)
}

test_web() {
    # frame-check, a tool of the Linux build, judges the captured frames.
    build_preset linux frame-check
    build_web
    read_page_files "$WEB_BUILD" --and-check
    ls -l "${page_files[@]}"
    read_page_files "$WEB_BUILD"
    echo "the page with Emscripten $(emscripten_version): $(cat "${page_files[@]}" | wc -c) bytes," \
        "$(cat "${page_files[@]}" | gzip -9 | wc -c) gzipped"
    need_browser_harness
    step "testing $WEB_BUILD in the browsers, on Node.js $(node --version) …"
    # With -label:other-engines, the battery in Chromium alone.
    local engines=()
    # shellcheck disable=SC2154 # labels_left_out: scripts/lib/platforms.sh's
    if [[ " ${labels_left_out[*]} " == *" other-engines "* ]]; then
        engines=(SPIN_ENGINES=Chromium)
        step "leaving out the battery in Firefox and WebKit (the label other-engines)"
    fi
    (cd platforms/web/tests && env "${engines[@]}" node --test)
}
add_build web test_web "program tests web-build browsers" "the web build in Chromium, Firefox
    and WebKit"

# What the page's check of itself may weigh, gzipped: a few times the page.
CHECK_SCRIPTS_MOST=16384

# The bytes, gzipped at level 9, of the files of the page's check in FOLDER.
check_scripts_weight() {
    local name total=0
    while IFS= read -r name; do
        total=$((total + $(gzip -9 -c "$1/$name" | wc -c)))
    done <"$1/check-files.txt"
    echo "$total"
}

# The bundle: the page's files, its check's, and the licence, in a folder of the release's name.
release_bundle() {
    local dist=$1 version=$2
    build_web
    step "making the web bundle …"
    local web=spinning-square-$version-web stage=build/package/stage
    mkdir -p "$stage/$web"
    read_page_files "$WEB_BUILD" --and-check
    cp "${page_files[@]}" LICENSE "$stage/$web/"
    weighs "the page's check scripts, gzipped" "$(check_scripts_weight "$WEB_BUILD")" \
        "$CHECK_SCRIPTS_MOST" || true
    stamp "$stage/$web"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --mode='u+rwX,go+rX,go-w' -C "$stage" -cf - "$web" | gzip -9n >"$dist/$web.tar.gz"
    released+=("$web.tar.gz")
}
add_release web default release_bundle "web-build"
# Unpacked and put through the browser tests (check-release), judged by frame-check.
ready_to_check_bundle() {
    build_preset linux frame-check
    need_browser_harness
}
add_release_check web ready_to_check_bundle "program tests browsers"

# scripts/serve-web [PORT]: builds the page into WEB_BUILD and serves it at 127.0.0.1:PORT
# (8080 unless given) until stopped.
serve_page() {
    [ $# -le 1 ] || refuse "one port at most"
    local port=${1:-8080}
    if ! [[ "$port" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
        refuse "no port numbered $port"
    fi
    need_groups web-build
    build_web
    exec node platforms/web/serve.mjs "$WEB_BUILD" "$port"
}
add_command serve web serve_page "[PORT]" "builds the page into $WEB_BUILD and serves it at
    http://127.0.0.1:PORT/ (8080 unless given) until stopped"

# scripts/bench web [--quick] [--rounds=N] [--engine=NAME]: the shipped page against a
# plain-WebGL page drawing the same frames (bench/web_reference.cpp here writes it from the oracle),
# each in a folder of its own holding only what it is made of, in Chromium, Firefox and WebKit.
bench_page() {
    local arg
    for arg in "$@"; do
        [[ "$arg" =~ ^(--quick|--rounds=[1-9][0-9]{0,3}|--engine=(Chromium|Firefox|WebKit))$ ]] ||
            refuse "web does not take $arg"
    done
    need_groups program bench web-build browsers
    build_preset bench web-reference-page
    build_web
    need_browser_harness
    rm -rf build/bench-web
    mkdir -p build/bench-web/shipped build/bench-web/reference
    read_page_files "$WEB_BUILD"
    cp "${page_files[@]}" build/bench-web/shipped/
    build/bench/bench/web-reference-page build/bench-web/reference/index.html
    exec node platforms/web/bench/bench.mjs "$@" build/bench-web/shipped build/bench-web/reference
}
add_command bench web bench_page "web [--quick] [--rounds=N] [--engine=Chromium|Firefox|WebKit]" \
    "the shipped page against a plain-WebGL page drawing the same frames, in Chromium, Firefox
    and WebKit (15 rounds unless --rounds gives another number; --engine: one engine alone)"
