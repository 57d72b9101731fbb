#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# new_platform_test.sh SOURCE_TREE
#
# Adding a platform is a folder of its own and its line in the registry, nothing else: in a
# scratch copy of the tree (a git repository of its own), a small platform folder, extra, with
# its presets, its platform.cmake and its steps.sh registering a build that runs one trivial
# check, and its presets in the include of CMakePresets.json. Then scripts/test --help lists its
# build, scripts/test extra runs it and says so in its summary, CMake lists its preset, and git
# sees nothing changed but that folder and that line.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
tree=$work/tree
copy_tree "$tree"
git_here() {
    git -C "$tree" -c user.name=test -c user.email=test@localhost "$@"
}
if ! { git_here init --quiet && git_here add --all && git_here commit --quiet -m tree; }; then
    failed "a git repository of the tree's copy"
    finish
fi

mkdir -p "$tree/platforms/extra"
cat >"$tree/platforms/extra/presets.json" <<'JSON'
{
  "version": 6,
  "configurePresets": [
    {
      "name": "extra",
      "displayName": "A platform added for a test",
      "generator": "Ninja",
      "binaryDir": "${sourceDir}/build/extra",
      "cacheVariables": { "SPIN_PLATFORM": "extra" }
    }
  ]
}
JSON
cat >"$tree/platforms/extra/platform.cmake" <<'CMAKE'
add_library(toolkit-headers INTERFACE)
add_library(toolkit-libraries INTERFACE)
add_library(kernel-services INTERFACE)
add_library(program-options INTERFACE)
add_library(check-options INTERFACE)
CMAKE
cat >"$tree/platforms/extra/steps.sh" <<'STEPS'
# shellcheck shell=bash
test_extra() {
    step "the extra platform's one check …"
    mkdir -p build
    echo "checked" >build/extra-checked
}
add_build extra test_extra "" "a platform added for a test: one trivial check"
STEPS
# Its presets in the registry: after the last platform's line, the one line that adds it.
sed -i 's|^\( *"platforms/[^"]*/presets\.json"\)$|\1,\n    "platforms/extra/presets.json"|' \
    "$tree/CMakePresets.json"

changed=$(git_here status --porcelain --untracked-files=all | LC_ALL=C sort)
echo "$changed"
expect "git sees the platform's folder and CMakePresets.json, nothing else" test "$changed" = \
    "$(printf '%s\n' ' M CMakePresets.json' '?? platforms/extra/platform.cmake' \
        '?? platforms/extra/presets.json' '?? platforms/extra/steps.sh')"

listed=$(cd "$tree" && scripts/test --help)
expect "scripts/test --help lists its build" grep -qE '^  extra +a platform added for a test' \
    <<<"$listed"
(cd "$tree" && LOG_DIR=$work/logs scripts/test extra) >"$work/run.out" 2>&1
status=$?
cat "$work/run.out"
expect "scripts/test extra: status 0 (saw $status)" test "$status" -eq 0
expect "scripts/test extra: its check ran" test -f "$tree/build/extra-checked"
expect "scripts/test extra: the summary times its build" grep -qE '^  extra +[0-9]+ s$' "$work/run.out"
expect "CMake lists its preset" grep -q '"extra"' <(cd "$tree" && cmake --list-presets 2>&1)
finish
