# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the shell tests that need an X display of their own (the check's, the package's).
#   start_xvfb FOLDER DEPTH
# Starts a private Xvfb, an 800x600 screen of DEPTH bits a pixel, its notes in FOLDER, and sets
# display to its name and xvfb to its process. It returns once the server reports the display it
# listens on (-displayfd), that is once it accepts clients. A server that exits first, or that
# does not report within ten seconds, fails the call with one line and the end of what it said,
# rather than leaving the test to fail later against no display.
# shellcheck disable=SC2034 # display and xvfb: the caller's
display=
xvfb=
start_xvfb() {
    local folder=$1 depth=$2 ready
    ready=$(mktemp "$folder/xvfb.XXXXXX")
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "800x600x$depth" 3>"$ready" >"$ready.log" 2>&1 &
    xvfb=$!
    local _
    for _ in $(seq 100); do
        if [ -s "$ready" ]; then
            # shellcheck disable=SC2034 # the caller's
            display=:$(head -n 1 "$ready")
            return 0
        fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    local how="ended before it reported a display"
    if kill -0 "$xvfb" 2>/dev/null; then
        how="reported no display within ten seconds"
        kill "$xvfb" 2>/dev/null
    fi
    wait "$xvfb" 2>/dev/null
    xvfb=
    echo "Xvfb (a ${depth}-bit screen) $how; it said:"
    tail -n 5 "$ready.log" | sed 's/^/    /'
    return 1
}
