#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# registry_test.sh SOURCE_TREE
#
# The platforms are the folders the top-level "include" of CMakePresets.json names, read as JSON
# by the scripts (scripts/lib/presets-include.awk) and by CMake (string(JSON)): the two readers
# agree on the file as it is and on the same file written another way (on one line, its members
# in another order, with an "include" nested elsewhere that is not the top level's). A file that
# is not JSON, or whose include is missing, empty, or names what is not a platform's presets,
# stops every command before it does anything, with one line naming CMakePresets.json, and
# stops CMake's configure too (but for a comma before a list's end, which CMake's own JSON
# reader takes).
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
tree=$work/tree
copy_tree "$tree"
presets=$PWD/CMakePresets.json

# The platforms as each reader reads a presets file, one a line.
by_the_scripts() {
    awk -f scripts/lib/presets-include.awk "$1"
}
cat >"$work/read.cmake" <<'CMAKE'
file(READ ${FILE} presets)
string(JSON count LENGTH "${presets}" include)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON path GET "${presets}" include ${i})
    string(REGEX REPLACE "^platforms/(.*)/presets\\.json$" "\\1" platform "${path}")
    message(NOTICE "${platform}")
endforeach()
CMAKE
by_cmake() {
    cmake -DFILE="$1" -P "$work/read.cmake"
}

as_is=$(by_the_scripts "$presets")
echo "the scripts read: $(tr '\n' ' ' <<<"$as_is")"
has_presets() {
    local platform
    [ -n "$as_is" ] || return 1
    for platform in $as_is; do [ -f "platforms/$platform/presets.json" ] || return 1; done
}
expect "the scripts read the platforms, each a folder with its presets" has_presets
expect "CMake reads the same platforms, in the same order" \
    test "$(by_cmake "$presets" 2>&1)" = "$as_is"

# The same JSON written another way: one line, its members in another order, an include of
# another object that is not the top level's.
{
    printf '{"cmakeMinimumRequired":{"major":3,"minor":25,"patch":0,"include":["x"]},'
    printf '"include":['
    sed -n 's/^ *\("platforms\/[^"]*"\).*/\1/p' "$presets" | paste -sd, | tr -d '\n'
    printf '],"version":6}'
} >"$work/one-line.json"
expect "on one line, in another order: the same platforms" \
    test "$(by_the_scripts "$work/one-line.json")" = "$as_is"

# CASE NAME, then the text of CMakePresets.json; every command must stop with one line.
refused() {
    local name=$1 text=$2 cmake=${3:-cmake-too} command said status
    printf '%s' "$text" >"$tree/CMakePresets.json"
    for command in "scripts/test --help" "scripts/run --help" "scripts/package --help"; do
        # shellcheck disable=SC2086
        said=$(cd "$tree" && $command 2>&1)
        status=$?
        if [ "$status" -ne 2 ] || ! grep -q 'CMakePresets.json' <<<"$said" || grep -q '^usage' <<<"$said"; then
            failed "$name: $command: status $status, expected 2 and a line naming CMakePresets.json" \
                <(printf '%s\n' "$said")
            return
        fi
    done
    passed "$name: every command stops: $(head -n 1 <<<"$said")"
    # CMake's JSON reader takes a comma before a list's end, as its reader of the presets does.
    [ "$cmake" = cmake-too ] || return 0
    if (cd "$tree" && cmake -S . -B "$work/build-$name" -G Ninja) >"$work/cmake.out" 2>&1; then
        failed "$name: CMake's configure went on" "$work/cmake.out"
    else
        passed "$name: CMake's configure stops: $(grep -m 1 'CMakePresets' "$work/cmake.out")"
    fi
}
refused "not JSON (a comma before the list's end)" \
    '{"version": 6, "include": ["platforms/some/presets.json",]}' scripts-only
refused "cut short" '{"version": 6, "include": ["platforms/some/presets.json"'
refused "no include" '{"version": 6}'
refused "an empty include" '{"version": 6, "include": []}'
refused "an include of what is not a platform's presets" \
    '{"version": 6, "include": ["other/presets.json"]}'
finish
