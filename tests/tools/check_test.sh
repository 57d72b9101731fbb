#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The check users run (spin-check), on a private Xvfb since DISPLAY is taken away:
#   check_test.sh SOURCE_TREE SPIN-CHECK PROGRAM PROBE TILTED-ROTATION OUTPUT-DIR
# The program as built: exit 0, GL's renderer named, the one verdict line. With a fault
# preloaded into it (every rotation a quarter degree further than asked): exit 1, the first
# frame that differs named, and both its pictures left as PNG files. A wrong command line: 2.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
check=$2 program=$3 probe=$4 tilted=$5 out=$6
rm -rf "$out"

said=$(env -u DISPLAY "$check" --program="$program" --probe="$probe" --output="$out/as-built")
status=$?
echo "$said"
expect "the program as built: exit 0 (saw $status)" test "$status" = 0
expect "it names GL's renderer" grep -q '^GL renderer: .' <<<"$said"
expect "its verdict: all drawn exactly" grep -qx \
    'frames 1, 360, 1440 and a resize to 500x200 drawn exactly; Escape ended it with status 0' \
    <<<"$said"

said=$(env -u DISPLAY "$check" --program="$program" --probe="$probe" --preload="$tilted" \
    --output="$out/tilted")
status=$?
echo "$said"
expect "a tilted program: exit 1 (saw $status)" test "$status" = 1
expect "it names the first frame that differs" grep -q '^frame 1 is not drawn exactly: ' <<<"$said"
expect "it saves what was drawn" test -s "$out/tilted/frame-1-seen.png"
expect "it saves the exact picture" test -s "$out/tilted/frame-1-expected.png"

"$check" --program="$program" --no-such-flag >/dev/null 2>&1
status=$?
expect "a wrong command line: exit 2 (saw $status)" test "$status" = 2
finish
