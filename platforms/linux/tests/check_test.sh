#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The check users run (spin-check):
#   check_test.sh SOURCE_TREE SPIN-CHECK PROGRAM PROBE TILTED-ROTATION OUTPUT-DIR SLOW-SWAP
# The program as built, on a private Xvfb (DISPLAY taken away): exit 0, GL's renderer named, the
# one verdict line, at 8-8-8 bits. On a 16-bit display of the test's own: exact at 5-6-5 bits. A
# fault preloaded into it (every rotation a quarter degree further than asked), whether through
# --preload or through the user's own LD_PRELOAD, at either depth: exit 1, the first frame that
# differs named, and both its pictures left as PNG files. Exit 2, with one line saying why, for a
# wrong command line, no display and no Xvfb, a folder the pictures cannot go to, a program that
# shows no window, and a display that closes during the check (and nothing of the check is left
# running then).
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
. tests/support/xvfb.sh
check=$2 program=$3 probe=$4 tilted=$5 out=$6 slow=$7
rm -rf "$out"

said=$(env -u DISPLAY "$check" --program="$program" --probe="$probe" --output="$out/as-built")
status=$?
echo "$said"
expect "the program as built: exit 0 (saw $status)" test "$status" = 0
expect "it names GL's renderer" grep -q '^GL renderer: .' <<<"$said"
expect "its verdict: all drawn exactly, at 8-8-8 bits" grep -qx \
    'frames 1, 360, 1440 and a resize to 500x200 drawn exactly at 8-8-8 bits; Escape ended it with status 0' \
    <<<"$said"

# CASE NAME, then the environment and arguments of a run that must find a tilted program.
finds_the_tilt() {
    local name=$1
    shift
    said=$(env "$@" --program="$program" --probe="$probe" --output="$out/$name")
    status=$?
    echo "$said"
    expect "$name: exit 1 (saw $status)" test "$status" = 1
    expect "$name: it names the first frame that differs" \
        grep -q '^frame 1 is not drawn exactly: ' <<<"$said"
    expect "$name: it saves what was drawn and the exact picture" \
        test -s "$out/$name/frame-1-seen.png" -a -s "$out/$name/frame-1-expected.png"
}
finds_the_tilt tilted -u DISPLAY "$check" --preload="$tilted"
finds_the_tilt tilted-by-the-users-preload -u DISPLAY LD_PRELOAD="$tilted" "$check"

# A display of 16 bits a pixel, 5-6-5, of the test's own.
require "an Xvfb of 16 bits a pixel of the test's own" start_xvfb "$work" 16
said=$(DISPLAY=$display "$check" --program="$program" --probe="$probe" --output="$out/depth16")
status=$?
echo "$said"
expect "on a 16-bit display: exit 0 (saw $status)" test "$status" = 0
expect "on a 16-bit display: drawn exactly at 5-6-5 bits" \
    grep -q 'drawn exactly at 5-6-5 bits; Escape ended it with status 0$' <<<"$said"
finds_the_tilt tilted-on-a-16-bit-display DISPLAY="$display" LD_PRELOAD="$tilted" "$check"
kill "$xvfb"

# CASE NAME, the line it must print (a pattern), then the environment and arguments of the run.
cannot_check() {
    local name=$1 line=$2
    shift 2
    said=$(env "$@" 2>&1)
    status=$?
    expect "$name: exit 2 (saw $status)" test "$status" = 2
    expect "$name: one line says why: $(grep -m1 "$line" <<<"$said")" grep -q "$line" <<<"$said"
}
cannot_check "a wrong command line" '^usage: ' "$check" --program="$program" --no-such-flag
cannot_check "no display and no Xvfb" '^could not check: there is no display .* and no Xvfb' \
    -u DISPLAY "$check" --program="$program" --probe="$probe" --xvfb="$work/no-xvfb" \
    --output="$out/none"
cannot_check "a folder the pictures cannot go to" '^could not check: cannot write the pictures' \
    -u DISPLAY "$check" --program="$program" --probe="$probe" --output=/proc/no-such-folder
cannot_check "a program that shows no window" '^could not check: no window titled' \
    -u DISPLAY "$check" --program=/bin/true --probe="$probe" --output="$out/true"

# A display that closes while the check runs (its program slowed to 50 frames a second, so that
# the check is waiting for its frames then): the check says it could not check, and neither it
# nor the program is left running (a copy of the program, so that no other test's run of it is
# taken for this one's).
cp "$program" "$work/program-on-a-closing-display"
require "an Xvfb of the test's own, to close" start_xvfb "$work" 24
DISPLAY=$display "$check" --program="$work/program-on-a-closing-display" \
    --probe="$probe" --preload="$slow" --output="$out/closing" >"$work/closing.out" 2>&1 &
checking=$!
sleep 2
kill "$xvfb"
wait "$checking"
status=$?
expect "a display that closes: exit 2 (saw $status)" test "$status" = 2
expect "a display that closes: one line says it could not check" \
    grep -q '^could not check: ' "$work/closing.out"
gone() {
    for _ in $(seq 50); do
        [ -n "$(pgrep -f -x "$work/program-on-a-closing-display")" ] || return 0
        sleep 0.1
    done
    return 1
}
expect "a display that closes: the program is not left running" gone
finish
