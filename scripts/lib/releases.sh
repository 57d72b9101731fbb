# SPDX-License-Identifier: MIT
# The releases: each platform's (add_release), made by scripts/package the same to the byte
# wherever it is built, and checked as a user gets them (add_release_check, scripts/test
# package).
# shellcheck shell=bash

# The releases scripts/package makes, each a platform's: in build/dist, every platform's
# (the default set), or in build/dist-SET a set of its own (arm64: the arm64 Debian package).
#   add_release PLATFORM SET FUNCTION NEEDS
# FUNCTION DIST VERSION makes the release's files in DIST and adds their names to released; NEEDS
# are the groups of PACKAGES it takes.
RELEASE_ORDER=()
declare -A RELEASE_MAKES=() RELEASE_NEEDS=() RELEASE_CHECK_NEEDS=() RELEASE_CHECK_SETUP=()
# shellcheck disable=SC2034 # the registry, read by scripts/package
add_release() {
    RELEASE_ORDER+=("$2 $1")
    RELEASE_MAKES["$2 $1"]=$3
    RELEASE_NEEDS["$2 $1"]=$4
}

# A platform's check of its release in build/dist as a user gets it,
# platforms/PLATFORM/check-release DIST OTHER_CLONE (scripts/test package runs it):
#   add_release_check PLATFORM SETUP NEEDS
# SETUP builds what the check runs with; NEEDS are the groups of PACKAGES both take.
add_release_check() {
    RELEASE_CHECK_SETUP[$1]=$2
    RELEASE_CHECK_NEEDS[$1]=$3
}
# shellcheck disable=SC2034 # read by scripts/package
released=()

# A release of the oldest Debian release's root that a fresh root of a newer release checks
# too (scripts/test fresh, with the releases):
#   add_release_elsewhere PLATFORM NAME PATTERN BEFORE AFTER
# NAME is what the steps call it; PATTERN is its file's name in build/dist (a shell pattern);
# BEFORE, run as root in the new
# root with the file's path before anything else is installed there, must leave the machine as
# it found it; AFTER, run as the newcomer from the clone once the tests have passed, checks it
# as a user gets it. Both are paths from the top of the source tree.
RELEASES_ELSEWHERE=()
declare -A ELSEWHERE_NAME=() ELSEWHERE_PATTERN=() ELSEWHERE_BEFORE=() ELSEWHERE_AFTER=()
# shellcheck disable=SC2034 # the registry, read by scripts/fresh-machine.sh
add_release_elsewhere() {
    RELEASES_ELSEWHERE+=("$1")
    ELSEWHERE_NAME[$1]=$2
    ELSEWHERE_PATTERN[$1]=$3
    ELSEWHERE_BEFORE[$1]=$4
    ELSEWHERE_AFTER[$1]=$5
}

# What a release weighs against what it may: "NAME: 57,204 bytes (at most 65,536)", for the
# release step's output; and, as a check of it, whether it is within that.
#   weighs NAME BYTES LIMIT
weighs() {
    printf '%s: %s bytes (at most %s)\n' "$1" "$(printf "%'d" "$2" 2>/dev/null || echo "$2")" \
        "$(printf "%'d" "$3" 2>/dev/null || echo "$3")"
    [ "$2" -le "$3" ]
}

# The version of the releases: the one project() gives in CMakeLists.txt.
project_version() {
    sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' \
        "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}

# For a release's archive: the same time (SOURCE_DATE_EPOCH) on every file under a folder.
stamp() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Packages the current commit in a clone at this folder; its releases end up in FOLDER/build/dist
# (further arguments go to scripts/package).
package_clone() {
    local folder=$1
    shift
    git -c advice.detachedHead=false -c init.defaultBranch=main clone --quiet . "$folder"
    (cd "$folder" && scripts/package "$@" >/dev/null)
}

# The same commit packaged twice (scripts/package with these arguments): here, and in a clone in
# a folder of another name, under CLONES. With changes not yet committed here, from two clones
# instead, so that both are that commit. Sets first to the folder the first run's releases went
# to (OUT, in the tree it ran in), and second to the second clone.
#   package_twice CLONES OUT [ARGUMENT...]
first=
second=
package_twice() {
    local clones=$1 out=$2
    shift 2
    if [ -z "$(git status --porcelain)" ]; then
        scripts/package "$@"
        first=$PWD/$out
    else
        step "uncommitted changes here: packaging commit $(git rev-parse --short HEAD) from a clone"
        package_clone "$clones/first" "$@"
        first=$clones/first/$out
    fi
    step "packaging the same commit again, from a clone in another folder …"
    second=$clones/a-second-clone-somewhere-else
    package_clone "$second" "$@"
}

# A new folder for a release check's clones, in clones; each is removed when scripts/test ends.
clones=
clone_folders=()
release_clones() {
    clones=$(mktemp -d "${TMPDIR:-/tmp}/spinning-square-release-check.XXXXXX")
    clone_folders+=("$clones")
}

# The releases as a user gets them (scripts/test package): every platform's release made twice,
# from two clones of one commit, then each checked by its platform's check-release.
test_package() {
    release_clones
    package_twice "$clones" build/dist
    local platform
    for platform in "${PLATFORMS[@]}"; do
        [ -z "${RELEASE_CHECK_SETUP[$platform]:-}" ] || "${RELEASE_CHECK_SETUP[$platform]}"
    done
    step "checking the releases as a user gets them …"
    tests/package/check-packages "$first" "$second"
}

# The releases' build, once the platforms have registered theirs: what making and checking
# every platform's release needs.
add_releases_build() {
    local release groups=()
    for release in "${RELEASE_ORDER[@]}"; do
        [ "${release%% *}" = default ] || continue
        # shellcheck disable=SC2206
        groups+=(${RELEASE_NEEDS[$release]} ${RELEASE_CHECK_NEEDS[${release#* }]:-})
    done
    add_build package test_package "$(printf '%s\n' "${groups[@]}" | awk '!seen[$0]++' |
        tr '\n' ' ')" "the releases (scripts/package) as a user gets them: built twice the same,
        then each checked by its platform's check-release (installed, unpacked, run)"
}
