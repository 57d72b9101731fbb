#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The check users run (spin-check), against the one definition of the check (oracle/check.h):
#   check_test.sh SOURCE_TREE SPIN-CHECK PROGRAM PROBE FAULTS OUTPUT-DIR X-CONNECTS FRAME-CHECK
# The program as built, on a private Xvfb (DISPLAY taken away): exit 0, GL's renderer named, the
# one verdict line, at 8-8-8 bits, and no client without its cookie let onto that display while
# it runs (nor the user's own ~/.Xauthority read or changed). On a 16-bit display of the test's
# own: exact at 5-6-5 bits. Each fault the check exists to catch (FAULTS, preloaded as the user's
# LD_PRELOAD or through --preload), a row: its status and its line. Exit 2, with one line saying
# why, for a wrong command line, no display and no Xvfb, a folder the pictures cannot go to, a
# program that shows no window, no program, no frame probe (it never judges without), and a
# display that closes during the check (and nothing of the check is left running then).
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
. tests/support/xvfb.sh
check=$2 program=$3 probe=$4 faults=$5 out=$6 connects=$7 frame_check=$8
rm -rf "$out"
# The line every check says of an exact run at 8-8-8 bits, from the one definition of the check.
exact=$("$frame_check" --window | sed -n 's/.*"exactLine": "\([^"]*\)".*/\1/p')
require "the exact line, from the check's one definition: $exact" test -n "$exact"

# The user's home, with an ~/.Xauthority of their own that the check must leave alone.
home=$work/home
mkdir -p "$home"
printf 'their own cookies\n' >"$home/.Xauthority"
before=$(sha256sum <"$home/.Xauthority")

# The program as built, slowed a little so that the test can knock on its display meanwhile.
env -u DISPLAY -u XAUTHORITY HOME="$home" LD_PRELOAD="$faults" SPIN_FAULT=slow "$check" \
    --program="$program" --probe="$probe" --output="$out/as-built" >"$work/as-built.out" &
checking=$!
for _ in $(seq 100); do grep -q '^display: ' "$work/as-built.out" && break; sleep 0.1; done
private=$(sed -n 's/^display: \(:[0-9]*\) (a private Xvfb)$/\1/p' "$work/as-built.out")
expect "it runs on a private Xvfb (saw: $(head -n 1 "$work/as-built.out"))" test -n "$private"
# Refused while the server is there (its socket) and the check still runs.
refused() {
    [ -S "/tmp/.X11-unix/X${private#:}" ] &&
        ! env -u XAUTHORITY HOME="$work/nobody" "$connects" "$private" 2>/dev/null &&
        kill -0 "$checking"
}
expect "a client without its cookie is refused by $private while the check runs" refused
wait "$checking"
status=$?
said=$(cat "$work/as-built.out")
echo "$said"
expect "the program as built: exit 0 (saw $status)" test "$status" = 0
expect "it names GL's renderer" grep -q '^GL renderer: .' <<<"$said"
expect "its verdict: all drawn exactly, at 8-8-8 bits" grep -qxF "$exact" <<<"$said"
expect "the user's own ~/.Xauthority is as it was" test "$(sha256sum <"$home/.Xauthority")" = "$before"

# A display of 16 bits a pixel, 5-6-5, of the test's own.
require "an Xvfb of 16 bits a pixel of the test's own" start_xvfb "$work" 16
said=$(DISPLAY=$display "$check" --program="$program" --probe="$probe" --output="$out/depth16")
status=$?
echo "$said"
expect "on a 16-bit display: exit 0 (saw $status)" test "$status" = 0
expect "on a 16-bit display: drawn exactly at 5-6-5 bits" \
    grep -q 'drawn exactly at 5-6-5 bits; Escape ended it with status 0$' <<<"$said"
sixteen=$display

# The faults, a row each: its name, the fault, how it is given (the user's preload, or the
# check's --preload), the status and the line the check must end with (a pattern), and whether
# it saves the two pictures of the frame it names.
while IFS='|' read -r name fault given status line pictures; do
    case "$given" in
    users) run=(env -u DISPLAY LD_PRELOAD="$faults" SPIN_FAULT="$fault" "$check") ;;
    flag) run=(env -u DISPLAY SPIN_FAULT="$fault" "$check" --preload="$faults") ;;
    16bit) run=(env DISPLAY="$sixteen" LD_PRELOAD="$faults" SPIN_FAULT="$fault" "$check") ;;
    esac
    said=$("${run[@]}" --program="$program" --probe="$probe" --output="$out/$name")
    seen=$?
    echo "$said"
    expect "$name: exit $status (saw $seen)" test "$seen" = "$status"
    expect "$name: its line: $line" grep -qE "^$line\$" <<<"$said"
    if [ -n "$pictures" ]; then
        expect "$name: it saves what was drawn and the exact picture of frame $pictures" \
            test -s "$out/$name/frame-$pictures-seen.png" -a -s "$out/$name/frame-$pictures-expected.png"
    fi
done <<'ROWS'
tilted, by the user's preload|tilted|users|1|frame 1 is not drawn exactly: .*against the square at 0\.25 degrees.*|1
tilted, by --preload|tilted|flag|1|frame 1 is not drawn exactly: .*|1
tilted, on a 16-bit display|tilted|16bit|1|frame 1 is not drawn exactly: .* at 5-6-5 bits.*|1
a square that does not turn|still|users|1|frame 1 is not drawn exactly: .*against the square at 0\.25 degrees.*|1
a square that turns clockwise|clockwise|users|1|frame 1 is not drawn exactly: .*against the square at 0\.25 degrees.*|1
a wrong colour|colour|users|1|frame 1 is not drawn exactly: .*[1-9][0-9]* square pixels off by more than 2 steps.*|1
a frame never drawn|stops|users|1|frame 360 was never drawn: the program exited with status 0|
the program crashing|crash|users|1|frame 360 was never drawn: the program was killed by signal Segmentation fault.*|
Escape ignored|escape|users|1|Escape did not end it with status 0: it was still running after 5 s|
a frame file the probe cannot write|unwritable|users|2|could not check: the frame probe failed: cannot rename .*frame-360\.bin\.partial: No space left on device|
ROWS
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
cannot_check "no window: a program that shows none" '^could not check: no window titled' \
    -u DISPLAY "$check" --program=/bin/true --probe="$probe" --output="$out/true"
cannot_check "no program" '^could not check: cannot start .*/no-such-program' \
    -u DISPLAY "$check" --program="$work/no-such-program" --probe="$probe" --output="$out/none"
cannot_check "no probe: it never judges without" '^could not check: there is no frame probe at ' \
    -u DISPLAY "$check" --program="$program" --probe="$work/no-probe.so" --output="$out/none"

# A display that closes while the check runs (its program slowed to 200 frames a second or fewer,
# so that the check is waiting for its frames then): the check says it could not check, and neither it
# nor the program is left running (a copy of the program, so that no other test's run of it is
# taken for this one's).
cp "$program" "$work/program-on-a-closing-display"
require "an Xvfb of the test's own, to close" start_xvfb "$work" 24
DISPLAY=$display SPIN_FAULT=slow "$check" --program="$work/program-on-a-closing-display" \
    --probe="$probe" --preload="$faults" --output="$out/closing" >"$work/closing.out" 2>&1 &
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
