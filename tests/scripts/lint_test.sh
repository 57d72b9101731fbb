#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lint_test.sh SOURCE_TREE SHELLCHECK
#
# Every shell script of the project, shellcheck clean: the files git tracks that are bash by
# their first line or their name, each read with the files it sources. With no shellcheck given
# it says so and exits 77, which CTest reports as skipped.
set -uo pipefail
cd "$1" || exit 2
shellcheck=${2:-}
if [ -z "$shellcheck" ]; then
    echo "no shellcheck was found when the build was configured"
    exit 77
fi
scripts=()
while IFS= read -r file; do
    if [[ "$file" == *.sh ]] || head -n 1 "$file" | grep -q '^#!.*bash'; then scripts+=("$file"); fi
done < <(git ls-files)
if [ ${#scripts[@]} -eq 0 ]; then
    echo "no shell scripts found among the files git tracks in $1"
    exit 1
fi
echo "shellcheck $("$shellcheck" --version | sed -n 's/^version: //p') on ${#scripts[@]} scripts"
"$shellcheck" -x "${scripts[@]}"
