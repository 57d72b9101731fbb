#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# shared_folders_test.sh SOURCE_TREE
#
# What is every platform's stays out of any one platform's way: no file of the shared folders
# (src, oracle, harness, tools, tests, bench, scripts) names a platform's tools or build folders
# or a platform's folder itself, and no platform's file names another's folder, so that a
# platform is all in platforms/NAME. Each mention found
# is a line naming the file, the line and the word. The mentions allowed, written here: the
# READMEs and pages that say how things are (Markdown), and the presets' include, which is
# CMakePresets.json (outside these folders). The rule is shown to catch a mention planted in a
# scratch copy of the tree.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
. scripts/lib.sh

shared=(src oracle harness tools tests bench scripts)
# The platforms' tools and build folders, and the platforms' own folders (from the registry).
words='mingw|wine|glut32|emcc|emscripten|webkit|firefox|chromium|build/linux|build/windows|build/web'
for platform in "${PLATFORMS[@]}"; do words+="|platforms/$platform/"; done

# The mentions allowed: the pages (Markdown), and this test, which holds the rule's words.
allowed() {
    [[ "$1" == *.md ]] || [ "$1" = tests/scripts/shared_folders_test.sh ]
}

# Every mention in the shared folders of the tree at TREE, but for those allowed, as
# FILE:LINE: WORD, one a line.
mentions() {
    local file
    (cd "$1" && find "${shared[@]}" -type f -not -path '*/node_modules/*' | LC_ALL=C sort) |
        while IFS= read -r file; do
            allowed "$file" || grep -noiIE "$words" "$1/$file" | sed "s|^\([0-9]*\):|$file:\1: |"
        done
}

# The tree as git has it (its files, tracked or new, not what builds leave in it).
tree=$work/tree
copy_tree "$tree" "${shared[@]}"

# none WHAT FOUND FAILURE: the case passes where nothing was found, else fails listing each.
none() {
    if [ -z "$2" ]; then
        passed "$1"
    else
        failed "$3:"
        while IFS= read -r line; do echo "        $line"; done <<<"$2"
    fi
}
none "no shared folder names a platform's tools or folders (${shared[*]})" "$(mentions "$tree")" \
    "shared folders name a platform's tools or folders"

# A mention planted: found, with its file and word.
printf '// runs it under Wine\n' >>"$tree/harness/process.cpp"
planted=$(mentions "$tree")
echo "$planted"
expect "a mention planted in harness/process.cpp is found, naming the file and the word" \
    grep -qE '^harness/process\.cpp:[0-9]+: Wine$' <<<"$planted"

# Nor does a platform reach into another's folder: what two share is in the shared folders. Each
# mention, but in the pages, as FILE:LINE: WORD.
reaches() {
    local platform other file others
    for platform in "${PLATFORMS[@]}"; do
        others=
        for other in "${PLATFORMS[@]}"; do
            [ "$other" = "$platform" ] || others+="${others:+|}platforms/$other/"
        done
        [ -n "$others" ] || continue
        (cd "$1" && find "platforms/$platform" -type f | LC_ALL=C sort) |
            while IFS= read -r file; do
                [[ "$file" == *.md ]] || grep -noIE "$others" "$1/$file" | sed "s|^\([0-9]*\):|$file:\1: |"
            done
    done
}
copy_tree "$tree" platforms
none "no platform names another's folder (${PLATFORMS[*]})" "$(reaches "$tree")" \
    "platforms name another's folder"
first=${PLATFORMS[0]} second=${PLATFORMS[1]}
printf '# built from platforms/%s/x.cpp\n' "$first" >>"$tree/platforms/$second/steps.sh"
planted=$(reaches "$tree")
echo "$planted"
expect "a reach planted in platforms/$second/steps.sh is found, naming the file and the folder" \
    grep -qE "^platforms/$second/steps\.sh:[0-9]+: platforms/$first/\$" <<<"$planted"
finish
