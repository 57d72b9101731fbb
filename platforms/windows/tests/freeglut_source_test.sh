#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# freeglut_source_test.sh SOURCE_TREE
#
# Fetching freeglut's source for the Windows build (platforms/windows/steps.sh): the pinned
# release arrives whole from the Debian archive in use; an archive that cannot be reached, a
# version it does not have, a tarball whose SHA-256 is not the published one and one whose SHA-256
# cannot be taken each fail with one line that says what and where, and leave nothing behind.
set -uo pipefail
cd "$1" || exit 2
. scripts/lib.sh
. tests/support/checks.sh
LOG_DIR=$work/logs

# CASE NAME, then the text its one line must hold, then the settings it runs with (NAME=value ...).
fails_plainly() {
    local name=$1 expected=$2
    shift 2
    local folder=$work/$name
    local err=$work/$name.err
    # The case's settings, NAME=value each, for this one fetch.
    # shellcheck disable=SC2163
    if (export "$@" && fetch_freeglut_source "$folder") >/dev/null 2>"$err"; then
        failed "$name: the fetch succeeded"
        return
    fi
    local lines
    lines=$(grep -c '' "$err")
    if [ "$lines" -ne 1 ] || ! grep -q "^no freeglut source for the Windows build: .*$expected" "$err"; then
        failed "$name: expected one line with \"$expected\", saw $lines" "$err"
    elif [ -n "$(ls -A "$folder")" ]; then
        failed "$name: left behind in $folder: $(ls -A "$folder")"
    else
        passed "$name: $(cat "$err")"
    fi
}

fails_plainly unreachable-archive "cannot read the bookworm source index at http://127.0.0.1:9/debian" \
    SPIN_DEBIAN_MIRROR=http://127.0.0.1:9/debian
fails_plainly unknown-version "apt could not fetch freeglut=3.4.0-99's source from .*3.4.0-99" \
    FREEGLUT_PACKAGE=freeglut=3.4.0-99
fails_plainly checksum-mismatch "has SHA-256 $FREEGLUT_SHA256, not the 0\{64\} that Debian publishes for it: refused" \
    FREEGLUT_SHA256="$(printf '0%.0s' {1..64})"

# A sha256sum that cannot read the tarball: no checksum is no match.
mkdir -p "$work/failing-sha256sum"
printf '#!/bin/sh\necho "sha256sum: -: Input/output error" >&2\nexit 1\n' \
    >"$work/failing-sha256sum/sha256sum"
chmod +x "$work/failing-sha256sum/sha256sum"
fails_plainly checksum-not-taken "the SHA-256 of $FREEGLUT_TARBALL from .* could not be taken: refused" \
    PATH="$work/failing-sha256sum:$PATH"

fetched_whole() {
    fetch_freeglut_source "$work/good" && ls -A "$work/good" &&
        [ "$(ls -A "$work/good")" = "freeglut-$FREEGLUT_VERSION" ] &&
        [ -f "$work/good/freeglut-$FREEGLUT_VERSION/CMakeLists.txt" ]
}
check "the pinned release: $work/good holds freeglut-$FREEGLUT_VERSION and nothing else" fetched_whole

finish
