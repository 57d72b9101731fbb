#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# archive_test.sh SOURCE_TREE
#
# What the scripts ask of apt (scripts/lib/archive.sh), and what they do when it cannot answer: a
# failure to ask is never taken as an answer. An apt-cache that errors ends the script with its
# complaint, never "the archive lacks it" (asked as an if's condition, and through
# need_packages); an archive with no Debian mirror readable from apt, or an apt that cannot list
# its indexes, gives no mirror but one line saying so, unless SPIN_DEBIAN_MIRROR names one. And
# asked of the real apt: the archive has cmake and has no package of a made-up name. Stand-ins
# for apt's tools come first on PATH in each case; nothing is installed.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh

# A stand-in for a tool: NAME, then the shell text it runs.
stand_in() {
    mkdir -p "$work/$1"
    printf '#!/bin/sh\n%s\n' "$3" >"$work/$1/$2"
    chmod +x "$work/$1/$2"
}
# The stand-ins' own text, not expanded here.
# shellcheck disable=SC2016
# An apt-cache whose lists cannot be read; a dpkg-query that knows nothing installed; an apt-get
# that updates without a word and lists no index.
stand_in broken-apt-cache apt-cache \
    'echo "E: The package lists or status file could not be parsed or opened." >&2; exit 100'
stand_in broken-apt-cache dpkg-query 'exit 1'
# shellcheck disable=SC2016
stand_in broken-apt-cache apt-get '[ "$1" = update ] && exit 0; echo "apt-get $* was called"; exit 1'
# shellcheck disable=SC2016
stand_in no-archive apt-get '[ "$1" = indextargets ] && exit 0; exit 1'
# shellcheck disable=SC2016
stand_in unlisted-archive apt-get \
    '[ "$1" = indextargets ] && { echo "E: Could not open lock file" >&2; exit 100; }; exit 1'

# CASE NAME, the stand-ins' folder, the line that must be said, then a snippet run after
# sourcing scripts/lib.sh; the script must stop there.
stops() {
    local name=$1 bin=$2 line=$3 snippet=$4 out=$work/$1.out status
    PATH=$work/$bin:$PATH LOG_DIR=$work/logs SPIN_DEBIAN_MIRROR='' bash -c \
        "set -euo pipefail; . scripts/lib.sh; $snippet
        echo 'the script went on'" >"$out" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || grep -q 'the script went on' "$out"; then
        failed "$name: the script went on (status $status)" "$out"
    elif ! grep -q "$line" "$out"; then
        failed "$name: expected a line with \"$line\"" "$out"
    elif grep -q 'was called' "$out"; then
        failed "$name: something was installed" "$out"
    else
        passed "$name: status $status: $(grep -m 1 "$line" "$out")"
    fi
}

stops "in_archive, apt-cache failing, as an if's condition" broken-apt-cache \
    "^apt-cache cannot say whether the archive has cmake: E: The package lists" \
    'if in_archive cmake; then echo "the archive has it"; else echo "taken as lacking"; fi'
stops "need_packages, apt-cache failing" broken-apt-cache \
    "^apt-cache cannot say whether the archive has cmake: E: " 'need_packages cmake'
# The snippets are the script's own text.
# shellcheck disable=SC2016
stops "debian_mirror, apt listing no Debian archive" no-archive \
    "^this machine's apt uses no Debian archive .*: name one in SPIN_DEBIAN_MIRROR" \
    'mirror=$(debian_mirror); echo "the mirror: $mirror"'
# shellcheck disable=SC2016
stops "debian_mirror, apt unable to list its indexes" unlisted-archive \
    "E: Could not open lock file" 'mirror=$(debian_mirror); echo "the mirror: $mirror"'

named=$(PATH=$work/no-archive:$PATH SPIN_DEBIAN_MIRROR=http://127.0.0.1:9/debian/ bash -c \
    '. scripts/lib.sh; debian_mirror')
expect "debian_mirror with SPIN_DEBIAN_MIRROR set: that one (saw $named)" \
    test "$named" = http://127.0.0.1:9/debian/

# The real apt, as this machine has it: its answers.
answers() {
    bash -c '. scripts/lib.sh; in_archive cmake && ! in_archive no-such-package-of-this-name'
}
check "the real apt-cache: the archive has cmake, and no package of a made-up name" answers
finish
