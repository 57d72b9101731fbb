# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts' own tests, from the source tree: a scratch folder ($work) and the count
# of the cases that failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# failed WHAT OUTPUT: one case failed, and what it printed.
failed() {
    echo "FAILED  $1"
    sed 's/^/        | /' "$2"
    failures=$((failures + 1))
}

# The end of the test: non-zero when any case failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures cases failed"
        exit 1
    fi
}
