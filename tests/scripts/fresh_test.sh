#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fresh_test.sh SOURCE_TREE
#
# scripts/test fresh before it makes anything: a release the Debian archive does not serve, and
# an archive that cannot be reached, each stop it with one line saying which and where and a
# non-zero status, with no root made (so nothing mounted or running in one); a name that is
# neither a release nor a build is refused as such; a commit git cannot bundle for the root stops
# it in that step, whose log holds git's complaint. Needs root, or sudo (the script asks it).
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

# A copy of this tree in a repository of its own whose commit lacks an object (LICENSE's), so
# that git cannot bundle it; the archive serves bookworm (a Release file and nothing else).
bundle_fails() {
    local tree=$work/corrupt out=$work/corrupt.out log
    mkdir -p "$tree" "$work/served/dists/bookworm"
    printf 'Codename: bookworm\nDate: today\n' >"$work/served/dists/bookworm/Release"
    git ls-files -z | xargs -0 cp --parents -t "$tree"
    (cd "$tree" && git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -qm t &&
        rm -f ".git/objects/$(git rev-parse HEAD:LICENSE | sed 's|^..|&/|')") || return 1
    local before
    before=$(roots)
    (cd "$tree" && SPIN_DEBIAN_MIRROR=file://$work/served SPIN_FRESH_RESULTS=$work/results \
        bash scripts/test fresh bookworm) >"$out" 2>&1
    local status=$?
    log=$(sed -n 's/^failed in step "bundle commit [0-9a-f]*" (status [0-9]*); its log: //p' "$out")
    if [ "$status" -eq 0 ] || [ -z "$log" ]; then
        failed "a commit git cannot bundle: not stopped in the bundle step (status $status)" "$out"
    elif ! grep -qiE '^(error|fatal):' "$log"; then
        failed "a commit git cannot bundle: the step's log $log lacks git's complaint" "$out"
    elif [ "$(roots)" != "$before" ]; then
        failed "a commit git cannot bundle: a root was made, or is left mounted: $(roots)" "$out"
    else
        passed "a commit git cannot bundle: stopped in its step, whose log says $(grep -m1 -iE '^(error|fatal):' "$log")"
    fi
}
bundle_fails
finish
