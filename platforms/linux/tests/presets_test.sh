#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# presets_test.sh SOURCE_TREE
#
# What one command configures never changes what another builds: each configure preset builds
# into a folder of its own, or shares one only with presets that state every setting they differ
# in, so configuring one preset after another (or after a setting given by hand) leaves it as the
# preset says. In a copy of the source tree: the benchmark's and the tests' presets, then the
# plain Linux one, whose build must have neither the benchmark nor the tests; and the plain one
# configured by hand with both, then as its preset says.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
tree=$work/tree
copy_tree "$tree"

configure() {
    (cd "$tree" && cmake --preset "$@") >>"$work/configure.log" 2>&1 ||
        { echo "cmake --preset $* failed:"; tail -n 20 "$work/configure.log"; return 1; }
}

# The settings of a build folder's cache that decide what it builds, as NAME=VALUE lines.
settings() {
    sed -n 's/^\(BUILD_TESTING\|SPIN_BUILD_BENCH\|SPIN_PACKAGING\):[A-Z]*=/\1=/p' \
        "$tree/$1/CMakeCache.txt" | sort | tr '\n' ' '
}
plain='BUILD_TESTING=OFF SPIN_BUILD_BENCH=OFF SPIN_PACKAGING=OFF '

after_the_others() {
    configure bench && configure tests && configure linux || return 1
    echo "build/linux: $(settings build/linux)"
    [ "$(settings build/linux)" = "$plain" ] &&
        [ "$(settings build/bench)" != "$(settings build/linux)" ] &&
        [ "$(settings build/linux-tests)" != "$(settings build/linux)" ]
}
check "the linux preset after the bench and tests presets: no benchmark, no tests" after_the_others

after_settings_by_hand() {
    configure linux -DSPIN_BUILD_BENCH=ON -DBUILD_TESTING=ON && configure linux || return 1
    echo "build/linux: $(settings build/linux)"
    [ "$(settings build/linux)" = "$plain" ]
}
check "the linux preset after the benchmark and the tests asked for by hand: neither" \
    after_settings_by_hand
finish
