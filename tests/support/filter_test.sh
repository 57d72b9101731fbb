#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# filter_test.sh SOURCE_TREE TEST-BINARY FLAGS-FILE...
#
# Selections of tests by name (--gtest_filter) cannot pass on nothing: a pattern that selects no
# test stops the test binary with a non-zero status, naming the pattern, and each selection the
# build writes for a run by hand (the installed program's, each platform row's, in FLAGS-FILE)
# selects tests that exist.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
binary=$2
shift 2

"$binary" --gtest_list_tests '--gtest_filter=WindowTitle.*:NoSuchSuite.*' >"$work/out" 2>&1
status=$?
if [ "$status" -eq 0 ]; then
    failed "a pattern that selects nothing: the run succeeded" "$work/out"
elif ! grep -q "the filter's pattern NoSuchSuite\.\* selects no test" "$work/out"; then
    failed "a pattern that selects nothing: status $status, but the pattern is not named" "$work/out"
else
    passed "a pattern that selects nothing: status $status, $(grep -o "the filter's.*" "$work/out")"
fi

for flags in "$@"; do
    listed() {
        "$binary" --gtest_list_tests "@$flags" >"$work/list" 2>&1 && grep -q '^  ' "$work/list" &&
            echo "$(grep -c '^  ' "$work/list") tests"
    }
    check "$(basename "$flags") selects tests that exist" listed
done
finish
