#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packages_test.sh SOURCE_TREE
#
# The Debian packages the scripts install, in groups the platforms' steps name (scripts/lib.sh):
# a group no platform has is a mistake, never a group with nothing in it, so none is ever taken
# as installed or installs nothing: asking whether it is installed, installing it, or listing it
# ends the script with one line naming it, even as an if's condition; a group a platform has
# lists its packages. Nothing is installed: a stand-in apt-get says so if it is called.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
mkdir -p "$work/bin"
for tool in apt-get sudo; do
    printf '#!/bin/sh\necho "%s was called: $*"\nexit 1\n' "$tool" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done

# CASE NAME, then a snippet run after sourcing scripts/lib.sh.
unknown_group() {
    local name=$1 snippet=$2 out=$work/$1.out
    PATH=$work/bin:$PATH LOG_DIR=$work/logs bash -c "set -euo pipefail; . scripts/lib.sh; $snippet
        echo 'the script went on'" >"$out" 2>&1
    local status=$?
    if [ "$status" -eq 0 ] || grep -q 'the script went on' "$out"; then
        failed "$name: the script went on (status $status)" "$out"
    elif [ "$(grep -c 'no package group named no-such-group' "$out")" -ne 1 ]; then
        failed "$name: not one line naming the group" "$out"
    elif grep -q 'was called' "$out"; then
        failed "$name: something was installed" "$out"
    else
        passed "$name: status $status, $(grep -o 'no package group named no-such-group' "$out")"
    fi
}

unknown_group "asked whether it is installed, as an if's condition" \
    'if groups_installed no-such-group; then echo "taken as installed"; fi'
unknown_group "installed" 'need_groups program no-such-group'
unknown_group "listed, in brackets as a build names it" 'group_packages [no-such-group]'

listed=$(bash -c '. scripts/lib.sh; group_packages program "[tests]"; printf "%s\n" "${packages[@]}"')
expect "a group a platform has lists its packages (program and [tests]: cmake, libgtest-dev)" \
    test "$(grep -cx -e cmake -e libgtest-dev <<<"$listed")" -eq 2
finish
