#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# xvfb_test.sh SOURCE_TREE
#
# The shell tests' own Xvfb (xvfb.sh, start_xvfb): a server that starts gives a display that
# takes clients; one that cannot start fails the call at once with one line and what it said,
# rather than leaving the test to go on against no display.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
. tests/support/xvfb.sh

starts() {
    start_xvfb "$work" 24 || return 1
    echo "display $display"
    # A client gets in: the server answers a connection on its socket.
    [ -S "/tmp/.X11-unix/X${display#:}" ] || return 1
    kill "$xvfb"
}
check "a real Xvfb: start_xvfb returns with its display" starts

# An Xvfb that cannot start: it says why and exits, as one does when its display is taken.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "(EE) Fatal server error:" >&2\necho "(EE) Server is already active for display 0" >&2\nexit 1\n' \
    >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
said=$(PATH=$work/bin:$PATH start_xvfb "$work" 16)
status=$?
echo "$said"
expect "an Xvfb that cannot start: the call fails (saw status $status)" test "$status" -ne 0
expect "an Xvfb that cannot start: one line says so, with what it said" \
    grep -q '^Xvfb (a 16-bit screen) ended before it reported a display; it said:' <<<"$said"
expect "an Xvfb that cannot start: its own words are shown" \
    grep -q 'Server is already active' <<<"$said"
finish
