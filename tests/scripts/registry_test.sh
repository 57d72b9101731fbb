#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# registry_test.sh SOURCE_TREE
#
# The platforms are the folders the top-level "include" of CMakePresets.json names, read by one
# reader (platforms/registry.cmake), which CMake's configure includes and the scripts run with
# `cmake -P`. The platforms as the scripts have them are those of the file as it is and of the
# same file written another way (on one line, its members in another order, with an "include"
# nested elsewhere that is not the top level's). A file that is not JSON (a comma before a list's
# end too), or whose include is missing, empty, not a list of platforms' presets, or names a
# platform twice, stops every command before it does anything, and CMake's configure, each with
# the same one line, naming CMakePresets.json.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
tree=$work/tree
copy_tree "$tree"

# The platforms as the scripts have them, in the tree at $1, one a line.
by_the_scripts() {
    (cd "$1" && bash -c '. scripts/lib.sh; printf "%s\n" "${PLATFORMS[@]}"')
}

as_is=$(by_the_scripts "$PWD")
echo "the scripts read: $(tr '\n' ' ' <<<"$as_is")"
has_presets() {
    local platform
    [ -n "$as_is" ] || return 1
    for platform in $as_is; do [ -f "platforms/$platform/presets.json" ] || return 1; done
}
expect "the scripts read the platforms, each a folder with its presets" has_presets
expect "in the order CMakePresets.json includes them" \
    test "$(tr '\n' ' ' <<<"$as_is")" = \
    "$(sed -n 's|^ *"platforms/\([^/]*\)/presets.json".*|\1|p' CMakePresets.json | tr '\n' ' ')"

# The same JSON written another way: one line, its members in another order, an include of
# another object that is not the top level's.
{
    printf '{"cmakeMinimumRequired":{"major":3,"minor":25,"patch":0,"include":["x"]},'
    printf '"include":['
    sed -n 's/^ *\("platforms\/[^"]*"\).*/\1/p' CMakePresets.json | paste -sd, | tr -d '\n'
    printf '],"version":6}'
} >"$tree/CMakePresets.json"
expect "on one line, in another order: the same platforms" \
    test "$(by_the_scripts "$tree")" = "$as_is"

# CASE NAME, then the text of CMakePresets.json: every command stops with status 2 and one line,
# and CMake's configure stops with that same line.
refused() {
    local name=$1 text=$2 command said status line
    printf '%s' "$text" >"$tree/CMakePresets.json"
    for command in "scripts/test --help" "scripts/run --help" "scripts/package --help"; do
        # shellcheck disable=SC2086
        said=$(cd "$tree" && $command 2>&1)
        status=$?
        if [ "$status" -ne 2 ] || [ "$(wc -l <<<"$said")" -ne 1 ] ||
            ! grep -q 'CMakePresets.json: ' <<<"$said"; then
            failed "$name: $command: status $status, expected 2 and one line naming CMakePresets.json" \
                <(printf '%s\n' "$said")
            return
        fi
    done
    line=$said
    rm -rf "$work/build"
    if (cd "$tree" && cmake -S . -B "$work/build" -G Ninja) >"$work/cmake.out" 2>&1; then
        failed "$name: CMake's configure went on" "$work/cmake.out"
    elif ! grep -qF "$line" <<<"$(tr -s ' \n' ' ' <"$work/cmake.out")"; then
        failed "$name: CMake's configure stopped, but not with the scripts' line: $line" \
            "$work/cmake.out"
    else
        passed "$name: every command and CMake's configure stop: $line"
    fi
}
refused "not JSON (a comma before the list's end)" \
    '{"version": 6, "include": ["platforms/some/presets.json",]}'
refused "cut short" '{"version": 6, "include": ["platforms/some/presets.json"'
refused "no include" '{"version": 6}'
refused "an empty include" '{"version": 6, "include": []}'
refused "an include that is not a list" '{"version": 6, "include": "platforms/some/presets.json"}'
refused "an include of what is not a platform's presets" \
    '{"version": 6, "include": ["other/presets.json"]}'
refused "a platform named twice" \
    '{"version": 6, "include": ["platforms/some/presets.json", "platforms/some/presets.json"]}'
finish
