# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the shell tests (the scripts', the tools', the releases'): a scratch folder, $work,
# removed when the test ends, and the verdict on each case, a line that starts "ok      " or
# "FAILED  " (with what the case printed), counted; finish ends the test, non-zero when any case
# failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# passed WHAT
passed() {
    echo "ok      $1"
}

# failed WHAT [OUTPUT]: the case failed, and what it printed (the end of the file OUTPUT).
failed() {
    echo "FAILED  $1"
    [ -z "${2:-}" ] || tail -n 40 "$2" | sed 's/^/        | /'
    failures=$((failures + 1))
}

# check WHAT COMMAND...: the case passes when COMMAND succeeds; its output is shown only if not.
check() {
    local what=$1 log=$work/check.log
    shift
    if "$@" >"$log" 2>&1; then passed "$what"; else failed "$what" "$log"; fi
}

# expect WHAT CONDITION...: the case passes when the condition (a command) holds.
expect() {
    local what=$1
    shift
    if "$@"; then passed "$what"; else failed "$what"; fi
}

# require WHAT CONDITION...: as expect, but the cases after it need it: the test ends at once
# when it fails.
require() {
    local before=$failures
    expect "$@"
    [ "$failures" -eq "$before" ] || finish
}

# copy_tree FOLDER [PATH ...]: the source tree as git has it (its files, tracked or new, not what
# builds leave in it), or what of it is under these paths, copied into FOLDER; run from the top
# of the tree.
copy_tree() {
    local to=$1 file
    shift
    mkdir -p "$to"
    # Not a file git still lists that the work tree no longer has.
    git ls-files -co --exclude-standard -z -- "$@" | while IFS= read -r -d '' file; do
        if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done | xargs -0 cp --parents -t "$to"
}

# The end of the test: non-zero when any case failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures cases failed"
        exit 1
    fi
    exit 0
}
