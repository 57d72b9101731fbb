#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine_here_test.sh SOURCE_TREE
#
# Whether Wine is here, the one answer the Windows steps, the CMake of their tests and the
# release check go by (steps.sh, wine_here): not where the wine group's packages are not
# installed, however the machine's PATH looks; and what is not run without it, said for the
# summary whether or not scripts/test has looked at the archive (no_wine, under set -u).
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh

mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "wine was run"\n' >"$work/bin/wine"
chmod +x "$work/bin/dpkg-query" "$work/bin/wine"
said=$(PATH=$work/bin:$PATH bash -c 'set -euo pipefail; . scripts/lib.sh
    if wine_here; then echo "here: $wine"; else echo "not here: [$wine]"; fi')
expect "its packages not installed, a wine on PATH: not here (said: $said)" \
    test "$said" = "not here: []"

said=$(bash -c 'set -euo pipefail; . scripts/lib.sh; no_wine "the exe under Wine"
    printf "%s\n" "${not_run[@]}"' 2>&1)
expect "no_wine outside scripts/test: says why and goes on (said: $said)" \
    test "$said" = "the exe under Wine (Wine is not installed here)"
said=$(bash -c 'set -euo pipefail; . scripts/lib.sh; lacking_of[wine]="wine wine64"
    no_wine "the exe under Wine"; printf "%s\n" "${not_run[@]}"' 2>&1)
expect "no_wine after scripts/test looked: names what the archive lacks (said: $said)" \
    test "$said" = "the exe under Wine (wine wine64 not in this machine's Debian archive)"
finish
