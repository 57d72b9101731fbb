#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# description_test.sh SOURCE_TREE
#
# What the program shows is put in words once, in oracle/picture.txt: the manual page, the
# Debian package's description and the Windows zip's README are made from it when they are
# built, and the README, which is not built, must say the same words (its lines wrapped as they
# may be). A word changed in one and not the other fails here.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh

# A text's words on one line.
unwrapped() {
    tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}
picture=$(grep -v '^#' oracle/picture.txt | unwrapped)
expect "oracle/picture.txt says something" test -n "$picture"
expect "the README says what oracle/picture.txt says: \"${picture:0:60} …\"" \
    grep -qF -- "$picture" <(unwrapped <README.md)
finish
