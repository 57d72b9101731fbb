#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fresh_test.sh SOURCE_TREE
#
# scripts/test fresh before it makes anything: a release the Debian archive does not serve, and
# an archive that cannot be reached, each stop it with one line saying which and where and a
# non-zero status, with no root made (so nothing mounted or running in one); a name that is
# neither a release nor a build is refused as such. Needs root, or sudo (the script asks it).
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh

# The roots this machine has made and not deleted, and what is mounted in them.
roots() {
    find /var/tmp -maxdepth 1 -name 'spinning-square-fresh.*' 2>/dev/null | sort
    grep 'spinning-square-fresh\.' /proc/self/mounts
}

# CASE NAME, the line it must print (a pattern), then the command's arguments after
# `scripts/test fresh`, with SPIN_DEBIAN_MIRROR set to MIRROR (when not empty).
stops_plainly() {
    local name=$1 mirror=$2 expected=$3
    shift 3
    local before out=$work/$name.out status
    before=$(roots)
    # The project's scripts/test, which shellcheck takes for test(1).
    # shellcheck disable=SC2065
    SPIN_DEBIAN_MIRROR=$mirror SPIN_FRESH_RESULTS=$work/results scripts/test fresh "$@" \
        >"$out" 2>&1
    status=$?
    local lines
    lines=$(grep -c -- "$expected" "$out")
    if [ "$status" -eq 0 ]; then
        failed "$name: it succeeded" "$out"
    elif [ "$lines" -ne 1 ]; then
        failed "$name: expected one line like \"$expected\", saw $lines" "$out"
    elif [ "$(roots)" != "$before" ]; then
        failed "$name: a root was made, or is left mounted: $(roots)" "$out"
    else
        echo "ok      $name (status $status): $(grep -- "$expected" "$out")"
    fi
}

stops_plainly out-of-reach http://127.0.0.1:9/debian \
    '^the Debian archive at http://127.0.0.1:9/debian does not serve testing, or cannot be reached: .*127.0.0.1' \
    testing linux
mkdir -p "$work/archive/dists/bookworm"
stops_plainly not-served "file://$work/archive" \
    "^the Debian archive at file://$work/archive does not serve trixie, or cannot be reached: .*trixie/Release" \
    trixie
stops_plainly not-a-release "" \
    "^scripts/test fresh: 'sarge' is neither a Debian release this project runs on (bookworm trixie testing) nor a build" \
    sarge

finish
